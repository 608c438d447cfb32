/*
 * Builds one PNG that shows the levels of a batch's textures, and tells beforehand whether its
 * path would clash with the batch's own files. DecodeRow turns a DDS file into RGBA levels;
 * WriteContactSheet gathers these rows, sizes the sheet from them, blends the texels over a
 * checkerboard and hands the pixels to the PNG writer. It reads the textures back from disk, so it
 * has to run after the jobs have written theirs, while ContactSheetRefusal needs just the planned
 * paths.
 */
#include "apps/texture/contact_sheet.h"

#include <algorithm>
#include <cstdio>

#include "apps/texture/dds.h"
#include "apps/texture/files.h"
#include "apps/texture/png_io.h"
#include "apps/texture/texels.h"

namespace tool {

namespace {

constexpr int kGap = 4;     // pixels between levels and rows, and around them
constexpr int kSquare = 8;  // the checkerboard's squares

struct Row {
    std::vector<std::vector<std::uint8_t>> levels;  // decoded R, G, B, A
    std::vector<int> widths, heights;
};

// All or nothing: one level that cannot be decoded drops the whole texture, and the reason goes no
// further. True also promises at least one level, which lets the caller use heights.front().
bool DecodeRow(const std::string& path, Row& row) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    DdsFile dds;
    if (!ReadWholeFile(path, bytes, error) || !ParseDds(bytes, dds, error)) return false;
    for (const Level& level : dds.levels) {
        std::vector<std::uint8_t> rgba;
        if (!DecodeLevel(dds.header.pixelFormat, level, dds.palette, rgba, error)) return false;
        row.levels.push_back(std::move(rgba));
        row.widths.push_back(level.width);
        row.heights.push_back(level.height);
    }
    return !row.levels.empty();
}

std::string TextureOf(const Job& job) { return job.decode ? job.input : job.output; }

}  // namespace

std::string ContactSheetRefusal(const Options& options, const std::vector<Job>& jobs) {
    const std::string& sheet = options.contactSheet;
    if (sheet.empty()) return "";
    const std::vector<FileIdentity> there = IdentitiesOf(sheet);
    // Paths count as the same file when spelled alike or when they share an identity. The spelling
    // test holds even when neither path yields an identity.
    auto same = [&](const std::string& path) {
        if (path == sheet) return true;
        for (const FileIdentity& id : IdentitiesOf(path))
            if (std::find(there.begin(), there.end(), id) != there.end()) return true;
        return false;
    };
    if (!options.alphaPicture.empty() && same(options.alphaPicture)) return "it is the --alpha picture";
    for (const Job& job : jobs) {
        if (same(job.input)) return "it is the input " + job.input;
        for (const std::string& output : job.Outputs())
            if (same(output)) return "it is a file the batch writes (" + output + ")";
    }
    return "";
}

int WriteContactSheet(const Options& options, const std::vector<Job>& jobs) {
    if (options.contactSheet.empty()) return 0;
    std::vector<Row> rows;
    int width = 0, height = kGap;
    for (const Job& job : jobs) {
        Row row;
        // Refused jobs and unreadable textures are left out without a message; they affect the
        // exit status only when no row remains.
        if (!job.refusal.empty() || !DecodeRow(TextureOf(job), row)) continue;
        int rowWidth = kGap;
        // A 256 x 256 texture with 9 levels has widths adding up to 511; with 10 gaps of 4 its row
        // is 551 wide, and alone it makes the sheet 4 + 256 + 4 = 264 high.
        for (int w : row.widths) rowWidth += w + kGap;
        width = std::max(width, rowWidth);
        height += row.heights.front() + kGap;
        rows.push_back(std::move(row));
    }
    const char* name = options.contactSheet.c_str();
    if (rows.empty()) {
        std::fprintf(stderr, "torlith-texture: %s: no texture to show: the contact sheet is not written\n", name);
        return 1;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxPixels) {
        std::fprintf(stderr,
                     "torlith-texture: %s: the contact sheet would be %d x %d, larger than a PNG this "
                     "converter writes\n",
                     name, width, height);
        return 1;
    }
    // The 255 fill leaves the gaps opaque white; put sets three colour bytes and leaves the fourth
    // at 255.
    std::vector<std::uint8_t> sheet(4 * static_cast<std::size_t>(width) * height, 255);
    auto put = [&](int x, int y, const std::uint8_t* p) {
        std::uint8_t* q = &sheet[4 * (static_cast<std::size_t>(y) * width + x)];
        const int background = ((x / kSquare + y / kSquare) % 2) != 0 ? 0x99 : 0x66;
        // Adding 127 rounds to nearest: colour 200 at alpha 128 over background 102 gives (25600 +
        // 12954 + 127) / 255 = 151.
        for (int c = 0; c < 3; ++c)
            q[c] = static_cast<std::uint8_t>((p[c] * p[3] + background * (255 - p[3]) + 127) / 255);
    };
    int top = kGap;
    for (const Row& row : rows) {
        int left = kGap;
        for (std::size_t k = 0; k < row.levels.size(); ++k) {
            for (int y = 0; y < row.heights[k]; ++y)
                for (int x = 0; x < row.widths[k]; ++x)
                    put(left + x, top + y, &row.levels[k][4 * (static_cast<std::size_t>(y) * row.widths[k] + x)]);
            left += row.widths[k] + kGap;
        }
        top += row.heights.front() + kGap;
    }
    bool kept = false;
    std::string error;
    const bool written = WriteFileAtomically(
        options.contactSheet,
        [&](std::FILE* file, std::string& reason) {
            return WritePng(file, width, height, sheet.data(), false, reason);
        },
        options.overwrite ? host::Existing::Replace : host::Existing::Keep, kept, error);
    if (kept) {
        std::fprintf(stderr, "torlith-texture: %s is already there: kept (-y replaces it)\n", name);
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "torlith-texture: %s: %s\n", name, error.c_str());
        return 1;
    }
    std::printf("contact sheet -> %s: %zu texture%s, %d x %d\n", name, rows.size(), rows.size() == 1 ? "" : "s", width,
                height);
    std::fflush(stdout);
    return 0;
}

}  // namespace tool
