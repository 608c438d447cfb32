// libFuzzer entry for the BMP decoder: any input must be decoded consistently or refused with a reason.
#include <cstdint>
#include <cstdlib>

#include "platform/api/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    win32host::DecodedBitmap bmp;
    std::string error;
    if (win32host::DecodeBmp(data, size, bmp, error)) {
        const bool consistent =
            bmp.width > 0 && bmp.height > 0 && bmp.stride % 4 == 0 &&
            bmp.rows.size() == static_cast<std::size_t>(bmp.stride) * bmp.height &&
            static_cast<std::int64_t>(bmp.stride) * 8 >= static_cast<std::int64_t>(bmp.width) * bmp.bitsPerPixel &&
            (bmp.bitsPerPixel > 8 || (!bmp.colourTable.empty() && bmp.colourTable.size() <= (1u << bmp.bitsPerPixel)));
        if (!consistent) std::abort();
        // Touch every byte so a short buffer would show under the address sanitizer.
        volatile std::uint8_t sink = 0;
        for (std::uint8_t b : bmp.rows) sink = sink ^ b;
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
