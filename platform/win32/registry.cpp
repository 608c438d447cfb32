// The read-only registry: the described machine's values under HKEY_LOCAL_MACHINE.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/host/machine.h"
#include "platform/win32/win32_state.h"

using namespace win32host::detail;

namespace {

// Answers registry calls from two tables of the current machine, one of strings and one of DWORDs,
// whose entries are named `key|value`. RegOpenKeyExA checks that a path leads to some entry and
// hands out a Win32Key holding that path; RegQueryValueExA joins the path with a value name and
// looks the pair up. Open keys are owned by the shared State, and the address of each one serves
// as its handle until RegCloseKey erases it. Names are compared in lower case throughout.
constexpr LONG kErrorInvalidHandle = 6;
constexpr LONG kErrorInvalidParameter = 87;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(std::string path) {
    while (!path.empty() && path.front() == '\\') path.erase(path.begin());
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// Compares addresses without following `key`, so a closed or made-up handle yields nullptr instead
// of being read.
Win32Key* LiveKey(HKEY key) {
    for (const auto& k : S().keys)
        if (k.get() == key) return k.get();
    return nullptr;
}

// A key exists when a value lies in it or below it.
bool KeyExists(const std::string& path) {
    const std::string p = Lower(path);
    auto under = [&](const std::string& entry) {
        const std::string key = Lower(Trim(entry.substr(0, entry.find('|'))));
        // The backslash test stops partial names from matching: `software\foo` is found above
        // `software\foo\bar` but not in `software\foobar`. An empty path is the root, which exists
        // as soon as there is one entry.
        return key == p || p.empty() ||
               (key.size() > p.size() && key.compare(0, p.size(), p) == 0 && key[p.size()] == '\\');
    };
    const host::Machine& m = host::CurrentMachine();
    for (const auto& e : m.registryStrings)
        if (under(e.first)) return true;
    for (const auto& e : m.registryDwords)
        if (under(e.first)) return true;
    return false;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, HKEY* result) {
    if (!result) return kErrorInvalidParameter;
    *result = nullptr;
    std::string base;
    if (key == HKEY_LOCAL_MACHINE) {
        base = "";
    } else if (Win32Key* k = LiveKey(key)) {
        base = k->path;
    } else if (key == HKEY_CURRENT_USER) {
        return ERROR_FILE_NOT_FOUND;  // the machine describes no user values
    } else {
        return kErrorInvalidHandle;
    }
    std::string path = Trim(subKey ? subKey : "");
    // The new key stores its full path, so it stays usable after the key it was opened from is
    // closed.
    if (!base.empty()) path = path.empty() ? base : base + "\\" + path;
    if (!KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    auto k = std::make_unique<Win32Key>();
    k->path = path;
    *result = k.get();
    S().keys.push_back(std::move(k));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    Win32Key* k = LiveKey(key);
    if (!k) return kErrorInvalidHandle;
    if (data && !size) return kErrorInvalidParameter;
    // An entry without a `|` cannot equal this text, which has one. In the loops below, std::min
    // turns a failed find into the entry's length, so substr returns "" instead of throwing.
    const std::string wanted = Lower(k->path + "|" + (name ? name : ""));
    const host::Machine& m = host::CurrentMachine();
    std::string bytes;
    DWORD valueType = 0;
    for (const auto& [entry, value] : m.registryStrings)
        if (Lower(Trim(entry.substr(0, entry.find('|'))) + entry.substr(std::min(entry.size(), entry.find('|')))) ==
            wanted) {
            bytes.assign(value.c_str(), value.size() + 1);  // the terminator is part of a string value
            valueType = REG_SZ;
        }
    // Searched after the strings, so a DWORD of the same name replaces a string found above.
    for (const auto& [entry, value] : m.registryDwords)
        if (Lower(Trim(entry.substr(0, entry.find('|'))) + entry.substr(std::min(entry.size(), entry.find('|')))) ==
            wanted) {
            bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
            valueType = REG_DWORD;
        }
    if (!valueType) return ERROR_FILE_NOT_FOUND;
    if (type) *type = valueType;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    // Without a buffer the call only reports the size: the string `1.0` needs 4 bytes.
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    // `size` comes in as the buffer's capacity and goes out as the size needed; nothing is copied
    // when it is too small.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    auto& v = S().keys;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == key; });
    if (it == v.end())
        return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER ? ERROR_SUCCESS : kErrorInvalidHandle;
    v.erase(it);
    return ERROR_SUCCESS;
}
