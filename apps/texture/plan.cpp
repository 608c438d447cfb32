#include "apps/texture/plan.h"

#include <algorithm>
#include <map>

#include "apps/texture/conversion.h"
#include "apps/texture/dds.h"
#include "apps/texture/files.h"
#include "apps/texture/picture.h"

namespace tool {

namespace {

// What the start of an input says: a DDS file or a picture, and how many levels the job will make of it
// (0 when the start does not tell: the job then fails on reading the file, and writes no preview).
struct Examined {
    bool decode = false;
    int levels = 0;
    std::string error;  // the input cannot be read at all
};

Examined Examine(const std::string& input, const Options& options) {
    Examined e;
    std::vector<std::uint8_t> start;
    if (!ReadFileStart(input, std::max(kDdsHeaderBytes, kPictureHeaderBytes), start, e.error)) return e;
    e.decode = IsDds(start.data(), start.size());
    if (e.decode) {
        DdsHeader header;
        std::uint32_t levels = 0;
        std::string ignored;
        if (ParseDdsHeader(start.data(), start.size(), header, levels, ignored)) e.levels = static_cast<int>(levels);
        return e;
    }
    int width = options.resizeWidth, height = options.resizeHeight;
    if (width > 0 || PictureSizeOf(start.data(), start.size(), width, height))
        e.levels = ChainLevels(options.conversion, width, height);
    return e;
}

// The inputs' identities, each with the words that name it in a refusal.
struct Source {
    std::vector<FileIdentity> identities;
    std::string input;  // the job's input, or empty for the --alpha picture
};

// Why writing `path` would destroy a source, or empty.
std::string Overwrites(const std::string& path, const std::string& input, const std::vector<Source>& sources) {
    const std::vector<FileIdentity> there = IdentitiesOf(path);
    for (const Source& source : sources)
        for (const FileIdentity& id : there)
            if (std::find(source.identities.begin(), source.identities.end(), id) != source.identities.end())
                return source.input.empty()    ? "the --alpha picture"
                       : source.input == input ? "the file it is read from"
                                               : "the input " + source.input;
    return "";
}

}  // namespace

std::vector<std::string> Job::Outputs() const {
    std::vector<std::string> all{output};
    all.insert(all.end(), previews.begin(), previews.end());
    return all;
}

std::string OutputPathFor(const std::string& input, const std::string& folder, bool decode) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + BaseName(input) + (decode ? ".png" : ".dds");
}

std::string PreviewPath(const std::string& output, std::size_t level) {
    const std::size_t dot = output.rfind('.');
    return output.substr(0, dot) + ".level" + std::to_string(level) + ".png";
}

std::vector<Job> PlanJobs(const Options& options) {
    std::vector<Job> jobs;
    std::vector<Source> sources;
    for (const std::string& input : options.inputs) {
        Job job;
        job.input = input;
        const Examined e = Examine(input, options);
        job.refusal = e.error;
        job.decode = e.decode;
        job.output = OutputPathFor(input, options.outputFolder, e.decode);
        if (options.preview)
            for (int k = 0; k < e.levels; ++k)
                job.previews.push_back(PreviewPath(job.output, static_cast<std::size_t>(k)));
        sources.push_back(Source{IdentitiesOf(input), input});
        jobs.push_back(std::move(job));
    }
    if (!options.alphaPicture.empty()) sources.push_back(Source{IdentitiesOf(options.alphaPicture), ""});

    // Names are claimed in the order of the inputs: a later job that would write an earlier one's file is
    // refused, whichever of its files it is.
    std::map<std::string, std::string> claimedBy;  // output -> "the output of INPUT" or "a preview of INPUT"
    for (Job& job : jobs) {
        if (!job.refusal.empty()) continue;
        const std::vector<std::string> outputs = job.Outputs();
        for (std::size_t i = 0; i < outputs.size() && job.refusal.empty(); ++i) {
            const std::string what = (i == 0 ? "its output " : "its preview ") + outputs[i];
            if (const std::string source = Overwrites(outputs[i], job.input, sources); !source.empty())
                job.refusal = what + " is " + source + ", never written over";
            else if (const auto taken = claimedBy.find(outputs[i]); taken != claimedBy.end())
                job.refusal = what + " is already " + taken->second;
        }
        if (!job.refusal.empty()) continue;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            claimedBy.emplace(outputs[i], (i == 0 ? "the output of " : "a preview of ") + job.input);
        job.allKept = !options.overwrite && std::all_of(outputs.begin(), outputs.end(), Exists);
    }
    return jobs;
}

}  // namespace tool
