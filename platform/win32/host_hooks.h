// The stand-in's host-side hooks and queries (beyond the extras in win32.h): the main window, broadcasts, the
// message-box hook, what the run met for the exit status, menu look-ups, input scripts, the real window's view
// and events. Not Windows calls: the program's entry point, the stand-in's own files and tests use them.
#pragma once

#include <string>

#include "platform/api/win32.h"
#include "platform/host/presenter_window.h"

namespace win32host {

// The first top-level window still alive (the program's main window), or nullptr.
HWND MainWindow();
// Sends a message to every top-level window (as the system does with WM_DISPLAYCHANGE).
void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Marks every window for repainting (after the whole screen changed).
void InvalidateAllWindows();

// Tests answer message boxes themselves: a hook returning 0 leaves the answer to the policy
// (TORLITH_MESSAGEBOX). The box is written to standard error in every case.
using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type, void* context);
void SetMessageBoxHook(MessageBoxHook hook, void* context);

// What the run met, for the program's exit code: the message boxes shown with MB_ICONERROR, and whether the
// quit message was posted (the program's loop was told to end, as it is on every normal way out).
int ErrorBoxesShown();
bool QuitPosted();

// The host's errno behind the last failed file call of this thread (0 before any), for the messages that
// name a reason where the Windows code would only say "access denied".
int LastFileErrno();

// Finds the item with a command identifier anywhere in a menu tree.
bool FindMenuItem(HMENU root, UINT id, HMENU* owner, int* position);

// Input scripts (format in DESIGN.md). Events fire from PeekMessageA/GetMessageA as presented frames
// reach them; while nothing is presented, every 20 ms of idle polling counts as one frame.
bool LoadInputScript(const std::string& path, std::string& error);
bool LoadInputScriptText(const std::string& text, const std::string& name, std::string& error);
// Loads the script named by TORLITH_INPUT, if any. On a bad script prints the error and returns false.
bool StartInputScriptFromEnvironment();
void StopInputScript();
// The frame count the script goes by (presented frames plus idle frames).
std::uint64_t ScriptFrame();
// Screenshot events that could not write their file (the run then ends as after a failed capture).
int ScriptScreenshotsFailed();

// Lets the program show its main window in a real window when a display is there (presenter_window.h
// says when). Only the program's entry point calls it, so tests stay headless.
void EnableWindowPresenter();

// The main window as a real window shows it: its client area under the menu bar, or the whole desktop while
// the program holds it in full screen; the overlay draws the bar and the open menus.
host::WindowView MainWindowView();
// What a real window's input does to the main window (the window presenter's events; tests drive it
// directly): keys and clicks through the menu bar, the mouse, focus, sizing, minimising and closing.
void DeliverWindowEvent(const host::WindowEvent& event);

// Writes the client area of a window, as the desktop picture shows it, to a 24-bit BMP file.
bool WriteClientScreenshot(HWND window, const char* windowsPath, std::string& error);

}  // namespace win32host
