// The toolkit's diagnostics: one formatted text to the debugger output per call.
#pragma once

#if defined(__GNUC__)
#define TOOLKIT_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define TOOLKIT_PRINTF(a, b)
#endif

void ToolkitLog(const char* format, ...) TOOLKIT_PRINTF(1, 2);
