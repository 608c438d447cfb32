/*
 * Checks that registry reads and the Windows version query answer from the current host::Machine.
 * The fixture fills a copy of the default machine with known values, makes it current and then
 * resets the win32 layer; afterwards it puts the default machine back, so that later tests do not
 * see these values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/api/win32.h"
#include "platform/host/machine.h"
#include "platform/win32/host_hooks.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::Machine m = host::DefaultMachine();
        // The map's key is the registry path, a bar and the value name, without the root key.
        m.registryDwords["System\\CurrentControlSet\\Control\\Windows|CSDVersion"] = 0x0100;
        m.registryStrings["Software\\Microsoft\\DirectX|DXSDK Samples Path"] = "C:\\mssdk\\samples";
        m.windowsMajor = 5;
        m.windowsMinor = 0;
        m.windowsPlatform = VER_PLATFORM_WIN32_NT;
        m.servicePackText = "Service Pack 1";
        host::SetCurrentMachine(m);
        win32host::ResetForTests();
    }
    void TearDown() override { host::SetCurrentMachine(host::DefaultMachine()); }
};

TEST_F(RegistryTest, ValuesReadBackWithKeysMatchedWithoutCase) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\control\\windows", 0, KEY_QUERY_VALUE, &key),
        ERROR_SUCCESS);
    // The size goes both ways: the buffer's capacity on the way in, the bytes of the value on the
    // way out.
    DWORD value = 0, type = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, "CSDVersion", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0x0100u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExA(key, "NoSuchValue", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key), ERROR_SUCCESS);
    char path[512];
    // Four bytes cannot hold the 16 characters and terminator, so the call fails but still reports
    // the 17 bytes needed.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "DXSDK Samples Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, std::strlen("C:\\mssdk\\samples") + 1);  // the terminator counts
    // The failed call left 17 here, so the real capacity is set again before the retry.
    size = sizeof path;
    ASSERT_EQ(RegQueryValueExA(key, "DXSDK Samples Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(path, "C:\\mssdk\\samples");
    RegCloseKey(key);

    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The variable still held the closed key from above, so this shows that a failed open clears
    // it.
    EXPECT_EQ(key, nullptr);
    // The same path opened under HKEY_LOCAL_MACHINE above; the root key is part of the match.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, VersionComesFromTheMachine) {
    OSVERSIONINFOA info{};
    EXPECT_FALSE(GetVersionExA(&info));  // the size must be given
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 1");
}

}  // namespace
