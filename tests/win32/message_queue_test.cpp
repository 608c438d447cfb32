/*
 * Tests the message queue and the window calls that feed it. Sent messages reach the window
 * procedure at once, while posted ones, timers, paints and quit wait until PeekMessageA takes them
 * and DispatchMessageA passes them on. The fixture records what the procedure receives in seen, so
 * a test clears that list just before the step it measures. Timer tests sleep a little longer than
 * the period to be sure that it has passed.
 */
#include <thread>

#include "tests/win32/win32_fixture.h"

namespace {

TEST_F(Win32Test, SentMessagesRunAtOnceAndPostedOnesWaitForTheQueue) {
    HWND w = MakeWindow();
    seen.clear();
    PostMessageA(w, WM_USER + 1, 0, 0);
    // Overtakes the message posted a line earlier, because sending calls the procedure directly.
    EXPECT_EQ(SendMessageA(w, WM_USER + 2, 0, 0), 0);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 2}));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // still there after PM_NOREMOVE
    DispatchMessageA(&msg);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, QuitComesAfterEveryPostedMessageAndCarriesTheCode) {
    HWND w = MakeWindow();
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostQuitMessage(7);
    // Posted after the quit request and still delivered before it: WM_QUIT is held back until no
    // posted message is left.
    PostMessageA(w, WM_USER + 2, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    // PeekMessageA returns true for WM_QUIT too, unlike GetMessage, so the loop runs on until the
    // queue is empty.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 7u);
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT}));
}

TEST_F(Win32Test, DestroyWindowSendsDestroyThenNcDestroyAndDropsItsMessages) {
    HWND w = MakeWindow();
    PostMessageA(w, WM_USER, 0, 0);
    seen.clear();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(Only({WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(w));
    MSG msg;
    // The WM_USER posted before the destruction must not surface for a window that is gone.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);  // a dead handle is refused, not used
    EXPECT_FALSE(DestroyWindow(w));
}

TEST_F(Win32Test, SetWindowPosSendsPositionMoveAndSizeSynchronously) {
    HWND w = MakeWindow();
    seen.clear();
    ASSERT_TRUE(SetWindowPos(w, nullptr, 10, 20, 400, 300, SWP_NOZORDER | SWP_SHOWWINDOW));
    EXPECT_EQ(Only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
    RECT client;
    GetClientRect(w, &client);
    // Refers into seen, so it is valid only until the list is next cleared or grows. Without a
    // menu the client is 400 - 8 = 392 wide and 300 - 23 - 4 = 273 high.
    const Seen& size = seen.back();
    EXPECT_EQ(size.message, WM_SIZE);
    EXPECT_EQ(LOWORD(size.lParam), client.right);
    EXPECT_EQ(HIWORD(size.lParam), client.bottom);
    // Same place again: nothing changed, so no WM_MOVE or WM_SIZE.
    seen.clear();
    SetWindowPos(w, nullptr, 10, 20, 400, 300, SWP_NOZORDER);
    EXPECT_EQ(Only({WM_MOVE, WM_SIZE}), std::vector<UINT>{});
}

TEST_F(Win32Test, SetMenuTakesTheBarsRoomFromTheClientArea) {
    HWND w = MakeWindow();
    RECT before;
    GetClientRect(w, &before);
    // The outer height is 526; with no bar only the caption and frame come off, 526 - 23 - 4 =
    // 499. Attaching a bar keeps the outer size and takes its 19 pixels from the client.
    EXPECT_EQ(before.bottom, 480 + 19);  // made with room for a bar it does not have yet
    seen.clear();
    ASSERT_TRUE(SetMenu(w, CreateMenu()));
    RECT after;
    GetClientRect(w, &after);
    EXPECT_EQ(after.right, 640);
    EXPECT_EQ(after.bottom, 480);
    EXPECT_EQ(Only({WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(HIWORD(seen.back().lParam), 480);
    // A new bar in place of a destroyed one leaves the frame alone.
    DestroyMenu(GetMenu(w));
    seen.clear();
    SetMenu(w, CreateMenu());
    EXPECT_EQ(Only({WM_SIZE}), std::vector<UINT>{});
}

TEST_F(Win32Test, PaintComesWhenInvalidAndStopsOnceValidated) {
    HWND w = MakeWindow();
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // hidden
    ShowWindow(w, SW_SHOWDEFAULT);
    // While this is off, dispatching WM_PAINT leaves the window invalid, so the next peek produces
    // another one. Turning it on again lets the default handling validate and end the series.
    callDefault = false;  // a procedure that does not validate gets WM_PAINT again
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageA(&msg);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    callDefault = true;
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    seen.clear();
    RedrawWindow(w, nullptr, nullptr, RDW_FRAME);  // the frame only: no client paint
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(w, nullptr, FALSE);
    // Sends WM_PAINT straight to the procedure, so it is recorded without a peek or a dispatch.
    UpdateWindow(w);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));
}

// The timer procedure is a plain function with no access to the fixture, so it counts here; the
// test resets the count first.
int timerCalls = 0;
void CALLBACK_TimerProc(HWND, UINT message, std::uintptr_t id, DWORD) {
    EXPECT_EQ(message, WM_TIMER);
    EXPECT_EQ(id, 99u);
    ++timerCalls;
}

TEST_F(Win32Test, TimersFireThroughTheirProcedureWhenDueAndStopWhenKilled) {
    HWND w = MakeWindow();
    timerCalls = 0;
    ASSERT_NE(SetTimer(w, 99, 30, CALLBACK_TimerProc), 0u);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // not due yet
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    // Taking a timer message starts a new 30 ms wait. The test allows for some other message here
    // and rejects only a second WM_TIMER.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_TIMER);  // re-armed
    seen.clear();
    // Dispatching is what calls the timer procedure; taking the message from the queue did not.
    DispatchMessageA(&msg);
    EXPECT_EQ(timerCalls, 1);
    EXPECT_TRUE(seen.empty());  // the procedure, not the window, gets it
    EXPECT_TRUE(KillTimer(w, 99));
    EXPECT_FALSE(KillTimer(w, 99));
    // Long enough for another 30 ms period to pass, so a timer that was still alive would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, PostedMessagesComeBeforeDueTimers) {
    HWND w = MakeWindow();
    SetTimer(w, 5, 10, nullptr);
    // The timer is due before the message is posted, so the order below comes from priority and
    // not from age.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    PostMessageA(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    seen.clear();
    DispatchMessageA(&msg);  // no procedure: the window gets WM_TIMER
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_TIMER}));
}

TEST_F(Win32Test, KeyStateFollowsTheMessagesTakenAndTranslateAddsCharacters) {
    HWND w = MakeWindow();
    PostMessageA(w, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(GetKeyState('A') & 0x8000, 0);  // not yet taken from the queue
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(GetKeyState('A') & 0x8000, 0);
    // The top two bits mark a key that was down and is now released; the low word is a repeat
    // count of 1.
    PostMessageA(w, WM_KEYUP, 'A', 0xC0000001);
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CHAR);  // ahead of the key-up posted before it
    // Lower case, since Shift is not held.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('a'));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYUP);
    EXPECT_EQ(GetKeyState('A') & 0x8000, 0);
    MSG f1{w, WM_KEYDOWN, VK_F1, 1, 0, {}};
    EXPECT_FALSE(TranslateMessage(&f1));  // no character for a function key
}

TEST_F(Win32Test, CloseRequestBecomesTheSystemCloseCommand) {
    HWND w = MakeWindow();
    // Names no window, so the request has to find its target; the check on msg.hwnd proves that it
    // did.
    win32host::RequestClose();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_CLOSE);
    DispatchMessageA(&msg);  // the default procedure closes the window
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Win32Test, MinimiseAndRestoreGoThroughTheDefaultProcedure) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOWDEFAULT);
    seen.clear();
    SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(w));
    // Stops the test here if nothing was recorded, since back() on an empty list is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, WM_SIZE);
    EXPECT_EQ(seen.back().wParam, SIZE_MINIMIZED);
    seen.clear();
    SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(seen.back().message, WM_SIZE);
    EXPECT_EQ(seen.back().wParam, SIZE_RESTORED);
    // The client is back at its full width from before it was minimised.
    EXPECT_EQ(LOWORD(seen.back().lParam), 640);
}

}  // namespace
