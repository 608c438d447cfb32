// A window whose procedure records every message, on a freshly reset stand-in.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/api/win32.h"
#include "platform/win32/host_hooks.h"

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class Win32Test : public ::testing::Test {
protected:
    static inline Win32Test* current = nullptr;
    std::vector<Seen> seen;
    std::function<void(HWND, UINT, WPARAM, LPARAM)> onMessage;  // runs before the default handling
    bool callDefault = true;

    static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        current->seen.push_back({m, wp, lp});
        if (current->onMessage) current->onMessage(w, m, wp, lp);
        return current->callDefault ? DefWindowProcA(w, m, wp, lp) : 0;
    }

    void SetUp() override {
        current = this;
        win32host::ResetForTests();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        win32host::ResetForTests();
        current = nullptr;
    }

    // A window like the shell's: 640 x 480 client area at (100, 100) with room for a menu bar.
    HWND MakeWindow(DWORD style = 0x80CE0000) {
        RECT r{100, 100, 740, 580};
        AdjustWindowRect(&r, style, TRUE);
        return CreateWindowExA(0, "TestClass", "Test", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, nullptr, nullptr);
    }

    std::vector<UINT> Messages() const {
        std::vector<UINT> m;
        for (const Seen& s : seen) m.push_back(s.message);
        return m;
    }
    // The messages seen, without the ones a test does not look at.
    std::vector<UINT> Only(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> m;
        for (const Seen& s : seen)
            for (UINT w : wanted)
                if (s.message == w) m.push_back(s.message);
        return m;
    }
};
