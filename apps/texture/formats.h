// The texture formats the converter writes and reads: the rows of platform/api/texture_formats.h listed for it,
// with the sizes of their packed levels.
#pragma once

#include <string>
#include <vector>

#include "platform/api/ddraw.h"
#include "platform/api/texture_formats.h"

namespace tool {

struct OutputFormat {
    const char* name;  // as the user types it (case ignored) and as --info shows it
    DDPIXELFORMAT pixelFormat;
    bool translucent;  // the toolkit writes alpha (or DXT1's transparent texels) into it
    bool blocks;       // DXT1 ... DXT5, BC4, BC5: 4 x 4 blocks
    const TextureFormatRow* row;
};

// The formats in the table's order.
const std::vector<OutputFormat>& OutputFormats();
// By name or alias ("565", "dxt1", "p8", "PAL8" ...); null when unknown.
const OutputFormat* FindOutputFormat(const std::string& name);
// The format a pixel-format block describes, or null (flags as surfaces or as files carry them, FourCC, bit
// count and masks compared).
const OutputFormat* FormatOfPixelFormat(const DDPIXELFORMAT& format);
// "565, 555, ... BC5": the names for messages.
std::string OutputFormatNames();

// BC4 or BC5: the channels of their blocks, which the converter packs itself; 0 for the toolkit's formats.
int ChannelBlockCount(const DDPIXELFORMAT& format);
// Formats that hold data rather than colour: the bump formats (height maps) and BC4, BC5.
bool IsDataFormat(const DDPIXELFORMAT& format);

// Bytes of one packed row of `width` pixels (a row of blocks for DXT) and the number of such rows.
std::size_t PackedRowBytes(const DDPIXELFORMAT& format, std::size_t width);
std::size_t PackedRows(const DDPIXELFORMAT& format, std::size_t height);
// Bits of one pixel (4 for P4, 16 for YUY2/UYVY); 0 for block formats.
unsigned BitsPerPixel(const DDPIXELFORMAT& format);
bool IsBlockFormat(const DDPIXELFORMAT& format);
unsigned DxtBlockBytes(const DDPIXELFORMAT& format);  // 8 or 16; 0 when not a block format

}  // namespace tool
