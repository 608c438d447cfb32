// The video-memory queries: free or total memory of a kind, as the driver reports it (or, without the
// memory check, a figure large enough that every check passes).
#include "shell/video_memory_queries.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"

namespace {
constexpr DWORD kUncheckedMemory = 0x10000000u;  // what the queries report without the memory check

DWORD QueryVideoMemory(IDirectDraw7* directDraw, DWORD caps, bool total, const char* warning) {
    if (D3DFEPrefers(D3DFE_NO_MEMORY_CHECK)) return kUncheckedMemory;
    DDSCAPS2 query{};
    query.dwCaps = caps;
    DWORD totalBytes = 0, freeBytes = 0;
    if (!directDraw || FAILED(directDraw->GetAvailableVidMem(&query, &totalBytes, &freeBytes))) {
        D3DFELog(warning);
        return 0;
    }
    return total ? totalBytes : freeBytes;
}
}  // namespace

DWORD D3DFEFreeVideoMemoryInfo(IDirectDraw7* directDraw, DWORD caps) {
    return QueryVideoMemory(directDraw, caps, false,
                            "Torlith *WARNING* : GetAvailableVidMem() failed in D3DFEFreeVideoMemoryInfo()\n");
}

DWORD D3DFETotalVideoMemoryInfo(IDirectDraw7* directDraw, DWORD caps) {
    return QueryVideoMemory(directDraw, caps, true,
                            "Torlith *WARNING* : GetAvailableVidMem() failed in D3DFETotalVideoMemoryInfo()\n");
}
