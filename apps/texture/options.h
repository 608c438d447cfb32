// The command line of torlith-texture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/texture/conversion.h"
#include "platform/api/dxt_codec.h"

namespace tool {

struct Options {
    std::vector<std::string> inputs;
    std::string outputFolder;
    ConversionSettings conversion;
    std::string alphaPicture;                // --alpha FILE
    std::optional<std::uint32_t> keyColour;  // --alpha #RRGGBB
    int resizeWidth = 0, resizeHeight = 0;   // 0: the stored size
    std::optional<ddraw::DXTMode> dxtMode;   // unset: kDefaultDXTMode, whatever the batch
    bool overwrite = false;                  // -y: outputs already there are replaced, else kept
    bool dx10 = false;                       // --dx10: the DX10 header (and sRGB formats for sRGB pictures)
    std::string contactSheet;                // --contact-sheet FILE.png: every level of every picture side by side
    bool psnr = false;
    bool preview = false;
    bool info = false;  // --info: the inputs are DDS files to describe
    bool verbose = false;
    int jobs = 0;  // 0: one per processor available
    bool help = false, version = false;
};

// The DXT compression unless --dxt says otherwise: one mode for every batch, so a picture's bytes are the same
// alone, in a batch and on any number of processes.
constexpr ddraw::DXTMode kDefaultDXTMode = ddraw::DXTMode::Careful;

// Parses the arguments after the program name. False with a message for the user (the caller adds the
// program's name and a pointer to --help).
bool ParseOptions(const std::vector<std::string>& arguments, Options& out, std::string& error);
// Notes about options that will have no effect (--dither on a 32-bit format, ...), for standard error.
std::vector<std::string> OptionNotes(const Options& options);

std::string UsageText();
std::string VersionText();

}  // namespace tool
