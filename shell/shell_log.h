// The shell's diagnostics and boxes: a debugger-output line, a line formatted into the shell's one scratch
// text (cut to its size), and a message box titled with the caption.
#pragma once

#include <cstddef>

#include "platform/api/win32.h"

constexpr int D3DFE_MESSAGE_BUFFER_SIZE = 512;

void D3DFELog(const char* text);
// Formats into the scratch text and returns it; the text stays until the next call.
const char* D3DFEFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int D3DFEMessageBox(HWND owner, const char* text, UINT type);
// Copies at most size - 1 characters of `text` (none for a null text) and always terminates.
void D3DFECopyText(char* out, std::size_t size, const char* text);
