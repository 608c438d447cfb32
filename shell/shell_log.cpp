// The shell's diagnostics, its one scratch text and its message boxes.
#include "shell/shell_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/shell_identity.h"

namespace {
// Sends diagnostics to the debugger and boxes, with one static buffer shared by all formatted
// text, so a result must be used before the next D3DFEFormat.
char messageBuffer[D3DFE_MESSAGE_BUFFER_SIZE];
}

void D3DFELog(const char* text) { OutputDebugStringA(text); }

const char* D3DFEFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args);
    va_end(args);
    return messageBuffer;
}

int D3DFEMessageBox(HWND owner, const char* text, UINT type) {
    return MessageBoxA(owner, text, d3dfeIdentity.caption, type);
}

void D3DFECopyText(char* out, std::size_t size, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    // Leaves room for the terminator: with size 4, "abcdef" is cut to "abc".
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}
