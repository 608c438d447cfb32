// Fuzz target: a file through the converter's DDS reader, as a decode (every level back to pixels) and as
// --info: any file is read consistently, with every level decodable, or refused with a reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/texture/dds.h"
#include "apps/texture/formats.h"
#include "apps/texture/info.h"
#include "apps/texture/texels.h"

namespace {
void Require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    tool::DdsHeader header;
    std::uint32_t count = 0;
    std::string headerError;
    const bool headerRead = tool::ParseDdsHeader(data, size, header, count, headerError);
    Require(headerRead || !headerError.empty());

    tool::DdsFile dds;
    std::string error;
    if (!tool::ParseDds(bytes, dds, error)) {
        Require(!error.empty());
        return 0;
    }
    // What the batch plans from the header is what the whole file holds.
    Require(headerRead && dds.levels.size() == count && count >= 1);
    const DDPIXELFORMAT& f = dds.header.pixelFormat;
    for (std::size_t k = 0; k < dds.levels.size(); ++k) {
        const tool::Level& level = dds.levels[k];
        Require(level.width >= 1 && level.height >= 1);
        std::vector<std::uint8_t> rgba;
        std::string why;
        Require(tool::DecodeLevel(f, level, dds.palette, rgba, why));
        Require(rgba.size() == 4 * static_cast<std::size_t>(level.width) * level.height);
    }
    std::string text;
    Require(tool::DescribeDds(bytes, text, error) && !text.empty());
    tool::DescribePixelFormat(f);
    return 0;
}
