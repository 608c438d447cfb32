// torlith-texture: pictures into DDS textures with the texture toolkit, from the command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/texture/batch.h"
#include "apps/texture/files.h"
#include "apps/texture/info.h"
#include "apps/texture/job.h"
#include "apps/texture/options.h"
#include "platform/api/dxt_codec.h"
#include "platform/api/file_commit.h"

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with its message, never kills the converter mid-file.
    host::IgnoreFileSizeSignal();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    tool::Options options;
    std::string error;
    if (!tool::ParseOptions(arguments, options, error)) {
        std::fprintf(stderr, "torlith-texture: %s\nTry 'torlith-texture --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(tool::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(tool::VersionText().c_str(), stdout);
        return 0;
    }
    if (options.info) return tool::PrintInfo(options.inputs);

    // The conversion uses system-memory surfaces only: the default machine serves, whatever machine file
    // or input script the demo is given in this environment.
    unsetenv("TORLITH_MACHINE");
    unsetenv("TORLITH_INPUT");
    for (const std::string& note : tool::OptionNotes(options))
        std::fprintf(stderr, "torlith-texture: note: %s\n", note.c_str());
    ddraw::SetDXTCompression(options.dxtMode.value_or(tool::kDefaultDXTMode));
    tool::CaptureToolkitMessages();
    host::RemoveTemporaryFilesOnSignals();
    return tool::RunBatch(options);
}
