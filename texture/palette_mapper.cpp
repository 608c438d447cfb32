// Maps a 24-bit picture onto a palette with error diffusion. Nearest entries are searched per colour
// cell (the colours sharing the top five bits of each channel): the whole palette once per cell met,
// then only the cell's short list of candidates, which holds a nearest entry for every colour in it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "texture/algorithm_memory.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

constexpr int kCells = 32768;  // 15-bit cell keys: the cache is indexed by key directly
constexpr int kMaxEntries = 256;

struct Cell {
    std::uint32_t first;  // into the candidate pool
    std::uint16_t count;  // 0: not made yet (a made cell has at least one candidate)
};

int CellKey(int red, int green, int blue) { return ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3); }

// Candidates of the cell holding (red, green, blue): the entries whose nearest point of the cell is
// strictly closer than the smallest farthest-corner distance over all entries.
void MakeCell(Cell& cell, const BYTE (*entries)[3], int count, const int value[3], BYTE* pool, std::uint32_t& used) {
    int lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = value[c] & 0xF8;
        hi[c] = lo[c] | 7;
    }
    int nearest[kMaxEntries];
    int bound = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        int farthest = 0;
        int near = 0;
        for (int c = 0; c < 3; ++c) {
            const int e = entries[i][c];
            const int far = std::max(e - lo[c], hi[c] - e);
            farthest += far * far;
            const int gap = e < lo[c] ? lo[c] - e : e > hi[c] ? e - hi[c] : 0;
            near += gap * gap;
        }
        bound = std::min(bound, farthest);
        nearest[i] = near;
    }
    cell.first = used;
    for (int i = 0; i < count; ++i) {
        if (nearest[i] < bound) pool[used++] = static_cast<BYTE>(i);
    }
    cell.count = static_cast<std::uint16_t>(used - cell.first);
}

// Division truncated toward zero, as the shares of the error are.
int ShareOf(int error, int numerator, int denominator) { return error * numerator / denominator; }

}  // namespace

int MapBitmapToPalette(const BITMAP* image, const PALETTEENTRY* palette, int count, BYTE* indices) {
    if (image == nullptr || palette == nullptr || indices == nullptr || count < 1 || count > kMaxEntries ||
        image->bmBits == nullptr || image->bmWidth < 1 || image->bmHeight < 1 ||
        image->bmWidthBytes < 3 * image->bmWidth) {
        ToolkitLog("MapBitmapToPalette : Bad parameters\n");
        return 0;
    }
    const int width = image->bmWidth;
    // Everything is had before anything is written: a failure leaves the indices untouched.
    auto* cells = static_cast<Cell*>(algorithm_memory::Allocate(sizeof(Cell) * kCells));
    auto* pool = static_cast<BYTE*>(algorithm_memory::Allocate(static_cast<std::size_t>(kCells) * count));
    auto* errorRows = static_cast<int*>(algorithm_memory::Allocate(sizeof(int) * 3 * 2 * (width + 1)));
    if (cells == nullptr || pool == nullptr || errorRows == nullptr) {
        algorithm_memory::Free(cells);
        algorithm_memory::Free(pool);
        algorithm_memory::Free(errorRows);
        ToolkitLog("MapBitmapToPalette : Not enough memory\n");
        return 0;
    }
    std::memset(cells, 0, sizeof(Cell) * kCells);
    BYTE entries[kMaxEntries][3];
    for (int i = 0; i < count; ++i) {
        entries[i][0] = palette[i].peRed;
        entries[i][1] = palette[i].peGreen;
        entries[i][2] = palette[i].peBlue;
    }
    std::uint32_t used = 0;
    int* current = errorRows;                 // errors carried into this row, per column and channel
    int* next = errorRows + 3 * (width + 1);  // errors being built for the next row
    std::fill(current, current + 3 * (width + 1), 0);

    const auto* bits = static_cast<const BYTE*>(image->bmBits);
    for (LONG y = 0; y < image->bmHeight; ++y) {
        const BYTE* pixel = bits + static_cast<std::ptrdiff_t>(y) * image->bmWidthBytes;
        BYTE* out = indices + static_cast<std::ptrdiff_t>(y) * width;
        int left[3] = {0, 0, 0};
        next[0] = next[1] = next[2] = 0;
        for (int x = 0; x < width; ++x, pixel += 3) {
            // Channels in palette order: red (byte 2), green (byte 1), blue (byte 0).
            int value[3];
            for (int c = 0; c < 3; ++c) value[c] = std::clamp(pixel[2 - c] + current[3 * x + c] + left[c], 0, 255);
            Cell& cell = cells[CellKey(value[0], value[1], value[2])];
            if (cell.count == 0) MakeCell(cell, entries, count, value, pool, used);
            int best = pool[cell.first];
            int bestDistance = INT32_MAX;
            for (std::uint32_t k = cell.first; k < cell.first + cell.count; ++k) {
                const int i = pool[k];
                int distance = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = value[c] - entries[i][c];
                    distance += d * d;
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            out[x] = static_cast<BYTE>(best);
            for (int c = 0; c < 3; ++c) {
                const int error = std::clamp(value[c] - entries[best][c], -32, 32);
                const int down = ShareOf(error, 3, 8);
                const int downRight = ShareOf(error, 1, 4);
                next[3 * x + c] += down;
                next[3 * (x + 1) + c] = downRight;
                left[c] = error - downRight - down;
            }
        }
        std::swap(current, next);
    }
    algorithm_memory::Free(cells);
    algorithm_memory::Free(pool);
    algorithm_memory::Free(errorRows);
    return 1;
}
