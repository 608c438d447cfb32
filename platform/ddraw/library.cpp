// The library functions (driver enumeration and object creation), live-object bookkeeping and the memory
// pools of the described drivers.
#include <array>
#include <string>
#include <vector>

#include "platform/ddraw/ddraw_control.h"
#include "platform/ddraw/directdraw.h"
#include "platform/host/machine.h"

namespace ddraw {

namespace {

// Keeps process-wide counts behind the DirectDraw objects and hands out the driver list and the
// root object. Memory accounting runs through one table of bytes per driver: a pool is first
// mapped to a slot, then ChargeMemory, RefundMemory and PoolFree work on that slot's count, while
// the limits come from the current machine's description. The enumeration and creation functions
// read the same description, and the position of a driver in it is the index that DirectDraw gets.
long g_liveObjects = 0;
std::uint64_t g_loseGeneration = 0;

// Bytes in use per driver: local video, separate depth, AGP.
std::vector<std::array<size_t, 3>>& Usage() {
    static std::vector<std::array<size_t, 3>> usage;
    return usage;
}

// The pool a surface really draws from: depth buffers share video memory unless the driver has its own.
int PoolSlot(size_t driver, Pool pool) {
    // Video, or a depth pool without its own memory, is slot 0; pools that are not counted give
    // -1, which callers must sort out before Used().
    const auto& drivers = host::CurrentMachine().drivers;
    switch (pool) {
        case Pool::Video: return 0;
        case Pool::Depth: return driver < drivers.size() && drivers[driver].separateDepthMemory ? 1 : 0;
        case Pool::Agp: return 2;
        default: return -1;
    }
}

size_t& Used(size_t driver, int slot) {
    auto& usage = Usage();
    // Growing the table can move it, so a reference returned earlier does not outlive a call with
    // a higher driver index.
    if (usage.size() <= driver) usage.resize(driver + 1, {0, 0, 0});
    return usage[driver][static_cast<size_t>(slot)];
}

}  // namespace

void ObjectCreated() { ++g_liveObjects; }
void ObjectDestroyed() { --g_liveObjects; }
long LiveObjectCount() { return g_liveObjects; }

// Touches no surface: a generation noted before this call simply stops matching LoseGeneration().
void LoseAllSurfaces() { ++g_loseGeneration; }
std::uint64_t LoseGeneration() { return g_loseGeneration; }

DWORD VideoMemoryInUse() {
    size_t total = 0;
    // Sums all three slots of all drivers, AGP included.
    for (const auto& d : Usage()) total += d[0] + d[1] + d[2];
    return static_cast<DWORD>(total);
}

DWORD PoolTotal(size_t driver, Pool pool) {
    const auto& drivers = host::CurrentMachine().drivers;
    if (driver >= drivers.size()) return 0;
    const host::Driver& d = drivers[driver];
    switch (PoolSlot(driver, pool)) {
        case 0: return d.videoMemory;
        case 1: return d.separateDepthMemory;
        case 2: return d.agpMemory;
        default: return 0;
    }
}

DWORD PoolFree(size_t driver, Pool pool) {
    const int slot = PoolSlot(driver, pool);
    if (slot < 0) return 0;
    const size_t total = PoolTotal(driver, pool);
    const size_t used = Used(driver, slot);
    // Without the comparison the unsigned subtraction would wrap to a huge amount of free memory.
    return used >= total ? 0 : static_cast<DWORD>(total - used);
}

bool ChargeMemory(size_t driver, Pool pool, size_t bytes) {
    const int slot = PoolSlot(driver, pool);
    // Uncounted pools accept any size.
    if (slot < 0) return true;
    // With 8 MB of video memory, 6 MB used and no separate depth memory, a 3 MB depth buffer fails
    // here, since both pools share slot 0.
    if (bytes > PoolFree(driver, pool)) return false;
    Used(driver, slot) += bytes;
    return true;
}

void RefundMemory(size_t driver, Pool pool, size_t bytes) {
    const int slot = PoolSlot(driver, pool);
    if (slot < 0) return;
    size_t& used = Used(driver, slot);
    // Stops at zero rather than wrapping; driver and pool must be those of the charge, or another
    // slot shrinks.
    used = bytes > used ? 0 : used - bytes;
}

}  // namespace ddraw

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const auto& drivers = host::CurrentMachine().drivers;
    const bool secondaries =
        (flags & (DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES)) != 0;
    for (const host::Driver& d : drivers) {
        if (d.hasGuid && !secondaries) continue;
        // The callback gets pointers to local copies, valid only during the call, so writing
        // through them leaves the machine's description unchanged.
        GUID guid = d.guid;
        std::string description = d.description;
        std::string name = d.name;
        const BOOL more = callback(d.hasGuid ? &guid : nullptr, description.data(), name.data(), context, nullptr);
        // A callback that stops early still yields DD_OK.
        if (!more) break;
    }
    return DD_OK;
}

HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (outer || iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
    const auto& drivers = host::CurrentMachine().drivers;
    const GUID zero{};
    // One past the end stands for "not found".
    size_t index = drivers.size();
    for (size_t i = 0; i < drivers.size(); ++i) {
        const bool match =
            (!guid || *guid == zero) ? !drivers[i].hasGuid : (drivers[i].hasGuid && drivers[i].guid == *guid);
        if (match) {
            index = i;
            break;
        }
    }
    if (index == drivers.size()) {
        // Only a null or zero GUID may fall back to another driver; an unknown one is an error.
        if (guid && *guid != zero) return DDERR_INVALIDPARAMS;
        if (drivers.empty()) return DDERR_GENERIC;
        index = 0;  // a machine without a GUID-less driver: the first one displays
    }
    *directDraw = static_cast<IDirectDraw7*>(new ddraw::DirectDraw(index));
    return DD_OK;
}
