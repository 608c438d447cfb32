// Colour quantizer: the picture's colours are split box by box (the box of largest squared error
// first) along the channel of largest variance, at the point that leaves the smallest squared error.
#include "texture/quantizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "texture/algorithm_memory.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

constexpr int kMaxBoxes = 256;
// Boxes this large are sorted by a radix sort on the projection's bits: the same ascending order
// (records of equal projection in any order) at a fraction of the comparisons' cost.
constexpr std::size_t kRadixThreshold = 4096;

struct Box {
    std::size_t first;
    std::size_t count;
    float priority;
};

struct Sums {
    std::int64_t count = 0, red = 0, green = 0, blue = 0, squares = 0;
    void Add(const QuantizerPixel& p) {
        ++count;
        red += p.red;
        green += p.green;
        blue += p.blue;
        squares += p.red * p.red + p.green * p.green + p.blue * p.blue;
    }
    void Remove(const QuantizerPixel& p) {
        --count;
        red -= p.red;
        green -= p.green;
        blue -= p.blue;
        squares -= p.red * p.red + p.green * p.green + p.blue * p.blue;
    }
};

// Sum of squared distances to the mean, evaluated in double as the split search does.
double SquaredError(const Sums& s) {
    if (s.count == 0) return 0.0;
    const double r = static_cast<double>(s.red), g = static_cast<double>(s.green), b = static_cast<double>(s.blue);
    return static_cast<double>(s.squares) - (r * r + g * g + b * b) / static_cast<double>(s.count);
}

// The same value without rounding in the numerator, so a box of one colour has exactly 0 (and is never
// split again) however many pixels it holds.
double ExactSquaredError(const Sums& s) {
    if (s.count == 0) return 0.0;
#ifdef __SIZEOF_INT128__
    __extension__ using Wide = __int128;
#else
    using Wide = long double;
#endif
    const Wide numerator =
        static_cast<Wide>(s.count) * s.squares -
        (static_cast<Wide>(s.red) * s.red + static_cast<Wide>(s.green) * s.green + static_cast<Wide>(s.blue) * s.blue);
    return static_cast<double>(numerator) / static_cast<double>(s.count);
}

// The float's bits turned so that unsigned order is numeric order: negatives flipped, positives above them.
std::uint32_t SortKey(float value) {
    constexpr std::uint32_t kSignBit = 0x80000000u;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & kSignBit) ? ~bits : (bits | kSignBit);
}

void RadixSort(QuantizerPixel* records, QuantizerPixel* scratch, std::size_t count) {
    constexpr int kDigits = 3;  // 11 + 11 + 10 bits
    constexpr int kDigitBits = 11;
    constexpr int kBuckets = 1 << kDigitBits;
    constexpr std::uint32_t kDigitMask = kBuckets - 1;
    std::size_t histogram[kDigits][kBuckets];
    std::memset(histogram, 0, sizeof histogram);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t key = SortKey(records[i].projection);
        for (int digit = 0; digit < kDigits; ++digit) ++histogram[digit][(key >> (kDigitBits * digit)) & kDigitMask];
    }
    QuantizerPixel* from = records;
    QuantizerPixel* to = scratch;
    for (int digit = 0; digit < kDigits; ++digit) {
        const int shift = kDigitBits * digit;
        std::size_t* buckets = histogram[digit];
        if (buckets[(SortKey(from[0].projection) >> shift) & kDigitMask] == count) continue;  // one value: no move
        std::size_t offset = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const std::size_t n = buckets[b];
            buckets[b] = offset;
            offset += n;
        }
        for (std::size_t i = 0; i < count; ++i)
            to[buckets[(SortKey(from[i].projection) >> shift) & kDigitMask]++] = from[i];
        std::swap(from, to);
    }
    if (from != records) std::memcpy(records, from, sizeof(QuantizerPixel) * count);
}

void SortByProjection(QuantizerPixel* records, QuantizerPixel* scratch, std::size_t count) {
    if (count >= kRadixThreshold) {
        RadixSort(records, scratch, count);
        return;
    }
    std::sort(records, records + count,
              [](const QuantizerPixel& a, const QuantizerPixel& b) { return CompareProjections(a, b) < 0; });
}

// Projects the box on the row of its covariance matrix with the largest variance and sorts it.
void ProjectOnSplitAxis(QuantizerPixel* records, QuantizerPixel* scratch, std::size_t count) {
    std::int64_t sum[3] = {0, 0, 0};
    std::int64_t product[3][3] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const int c[3] = {records[i].red, records[i].green, records[i].blue};
        for (int a = 0; a < 3; ++a) {
            sum[a] += c[a];
            for (int b = a; b < 3; ++b) product[a][b] += c[a] * c[b];
        }
    }
    const double n = static_cast<double>(count);
    float mean[3];
    for (int a = 0; a < 3; ++a) mean[a] = static_cast<float>(sum[a] / n);
    float covariance[3][3];
    for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b) {
            covariance[a][b] = static_cast<float>(product[a][b] / n) - mean[a] * mean[b];
            covariance[b][a] = covariance[a][b];
        }
    }
    int axis = 0;  // red, green, blue: on a tie the earlier channel
    for (int a = 1; a < 3; ++a) {
        if (covariance[a][a] > covariance[axis][axis]) axis = a;
    }
    const float wr = covariance[axis][0], wg = covariance[axis][1], wb = covariance[axis][2];
    for (std::size_t i = 0; i < count; ++i)
        records[i].projection = records[i].red * wr + records[i].green * wg + records[i].blue * wb;
    SortByProjection(records, scratch, count);
}

// The split after record k (1 <= k < count) of least total squared error; the first of equal ones.
std::size_t BestSplit(const QuantizerPixel* records, std::size_t count, Sums& first, Sums& rest) {
    Sums left, right;
    left.Add(records[0]);
    for (std::size_t i = 1; i < count; ++i) right.Add(records[i]);
    std::size_t best = 1;
    double bestCost = SquaredError(left) + SquaredError(right);
    first = left;
    rest = right;
    for (std::size_t k = 2; k < count; ++k) {
        left.Add(records[k - 1]);
        right.Remove(records[k - 1]);
        const double cost = SquaredError(left) + SquaredError(right);
        if (cost < bestCost) {
            bestCost = cost;
            best = k;
            first = left;
            rest = right;
        }
    }
    return best;
}

}  // namespace

int CompareProjections(const QuantizerPixel& a, const QuantizerPixel& b) {
    if (a.projection > b.projection) return 1;
    if (a.projection < b.projection) return -1;
    return 0;
}

int ColourQuantizer(const BITMAP* image, int colours, PALETTEENTRY* palette) {
    if (image == nullptr || palette == nullptr || colours < 1) {
        ToolkitLog("ColourQuantizer : Bad parameters\n");
        return 0;
    }
    if (image->bmWidth <= 0 || image->bmHeight <= 0 || image->bmBits == nullptr ||
        image->bmWidthBytes < 3 * image->bmWidth) {
        ToolkitLog("ColourQuantizer : Source Bitmap not set up correctly\n");
        return 0;
    }
    colours = std::min(colours, kMaxBoxes);  // the box table's size
    const std::size_t width = static_cast<std::size_t>(image->bmWidth);
    const std::size_t count = width * static_cast<std::size_t>(image->bmHeight);
    auto* records = static_cast<QuantizerPixel*>(algorithm_memory::Allocate(sizeof(QuantizerPixel) * count));
    auto* scratch = static_cast<QuantizerPixel*>(algorithm_memory::Allocate(sizeof(QuantizerPixel) * count));
    if (records == nullptr || scratch == nullptr) {
        algorithm_memory::Free(records);
        algorithm_memory::Free(scratch);
        ToolkitLog("ColourQuantizer : Not enough memory\n");
        return 0;
    }
    const auto* bits = static_cast<const BYTE*>(image->bmBits);
    for (LONG y = 0; y < image->bmHeight; ++y) {
        const BYTE* pixel = bits + static_cast<std::ptrdiff_t>(y) * image->bmWidthBytes;
        QuantizerPixel* out = records + y * width;
        for (std::size_t x = 0; x < width; ++x, pixel += 3) out[x] = {pixel[2], pixel[1], pixel[0], 0, 0.0f};
    }

    Box boxes[kMaxBoxes];
    boxes[0] = {0, count, 1.0f};
    int boxCount = 1;
    while (boxCount < colours) {
        int chosen = 0;
        for (int i = 1; i < boxCount; ++i) {
            if (boxes[i].priority > boxes[chosen].priority) chosen = i;
        }
        Box& box = boxes[chosen];
        // A box of a single pixel has no split point (only the first box can be one with a priority).
        if (box.priority == 0.0f || box.count < 2) break;
        QuantizerPixel* first = records + box.first;
        ProjectOnSplitAxis(first, scratch, box.count);
        Sums kept, moved;
        const std::size_t split = BestSplit(first, box.count, kept, moved);
        boxes[boxCount] = {box.first + split, box.count - split, static_cast<float>(ExactSquaredError(moved))};
        box.count = split;
        box.priority = static_cast<float>(ExactSquaredError(kept));
        ++boxCount;
    }

    for (int i = 0; i < boxCount; ++i) {
        Sums sums;
        const QuantizerPixel* first = records + boxes[i].first;
        for (std::size_t k = 0; k < boxes[i].count; ++k) sums.Add(first[k]);
        const double n = static_cast<double>(sums.count);
        palette[i].peRed = static_cast<BYTE>(static_cast<int>(sums.red / n + 0.5));
        palette[i].peGreen = static_cast<BYTE>(static_cast<int>(sums.green / n + 0.5));
        palette[i].peBlue = static_cast<BYTE>(static_cast<int>(sums.blue / n + 0.5));
    }
    algorithm_memory::Free(records);
    algorithm_memory::Free(scratch);
    return boxCount;
}
