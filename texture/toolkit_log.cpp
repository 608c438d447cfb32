/*
 * Sends one printf-style message to the debugger output, measuring it first on a copy of the
 * arguments, since a va_list can be walked only once, then printing into a string of that size.
 */
#include "texture/toolkit_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/api/win32.h"

void ToolkitLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.pop_back();
        OutputDebugStringA(text.c_str());
    }
    va_end(args);
}
