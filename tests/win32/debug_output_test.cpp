/*
 * Checks the debug text hook, the performance counter, and the cursor's show count, shape and clip
 * rectangle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api/win32.h"

namespace {

TEST(DebugOutput, TheHookSeesEveryTextWhole) {
    std::vector<std::string> lines;
    // The lambda captures nothing so that it can be a plain function pointer; the vector travels
    // as the context argument.
    win32host::SetDebugOutputHook(
        [](const char* t, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &lines);
    win32host::SetDebugOutputEcho(false);
    OutputDebugStringA("Torlith : one\n");
    OutputDebugStringA("Torlith : two\n");
    // A null text must not reach the hook, so only two lines are expected.
    OutputDebugStringA(nullptr);
    // The hook holds a pointer to the local vector and must be removed before that goes away.
    win32host::SetDebugOutputHook(nullptr, nullptr);
    win32host::SetDebugOutputEcho(true);
    EXPECT_EQ(lines, (std::vector<std::string>{"Torlith : one\n", "Torlith : two\n"}));
}

TEST(Clock, CounterIsInNanosecondsAndMonotonic) {
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000LL);
    QueryPerformanceCounter(&a);
    Sleep(2);
    QueryPerformanceCounter(&b);
    // Sleep(2) is 2 ms, or 2,000,000 ns.
    EXPECT_GE(b.QuadPart - a.QuadPart, 2000000LL);
}

TEST(Cursor, ShowCursorCountsAndClipIsRemembered) {
    win32host::ResetForTests();
    // The count starts at 0 after the reset, so hiding gives -1 and showing gives 0 again.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    RECT clip{1, 2, 3, 4}, got{};
    ClipCursor(&clip);
    GetClipCursor(&got);
    EXPECT_EQ(got.right, 3);
    ClipCursor(nullptr);
    GetClipCursor(&got);
    EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace
