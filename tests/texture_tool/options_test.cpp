// The command line: what it accepts, and a clear refusal for what it does not.
#include <gtest/gtest.h>

#include "apps/texture/options.h"

namespace {

// Feeds argument lists, without a program name, to the option parser and checks the Options it
// fills in or the error text it gives. Taking the list by value lets tests write it in braces at
// the call. One test covers a long mixed command line, one defaults, aliases and joined values,
// and a table covers refusals. The second test passes the same Options to call after call, and its
// expectations hold only if each parse starts again from the defaults.
bool Parse(std::vector<std::string> args, tool::Options& options, std::string& error) {
    return tool::ParseOptions(args, options, error);
}

TEST(ToolOptions, AFullCommandLine) {
    tool::Options o;
    std::string error;
    ASSERT_TRUE(Parse({"-f",
                       "dxt5",
                       "--mipmaps",
                       "fourier",
                       "--fourier-order",
                       "6",
                       "--levels",
                       "4",
                       "--dither",
                       "--alpha",
                       "#00FF7f",
                       "--remove-bleeding",
                       "--resize",
                       "512",
                       "256",
                       "--dxt",
                       "fast",
                       "--psnr",
                       "--preview",
                       "--overwrite",
                       "-j",
                       "3",
                       "a.png",
                       "b.bmp",
                       "-o",
                       "out",
                       "--",
                       "-c.png"},
                      o, error))
        << error;
    // The argument was "dxt5": format names match in any letter case, and the result carries the
    // table's own spelling.
    EXPECT_STREQ(o.conversion.format->name, "DXT5");
    EXPECT_EQ(o.conversion.mipmaps, tool::Mipmaps::Fourier);
    EXPECT_EQ(o.conversion.fourierOrder, 6);
    EXPECT_EQ(o.conversion.maxLevels, 4);
    EXPECT_TRUE(o.conversion.dither && o.conversion.removeBleeding && o.psnr && o.preview && o.overwrite);
    // --alpha takes either a colour or a picture. The leading # selects the colour, while a plain
    // name such as mask.png ends up in alphaPicture.
    ASSERT_TRUE(o.keyColour.has_value());
    // The six hex digits are read in written order and in either case, so #00FF7f gives 0x00FF7F.
    EXPECT_EQ(*o.keyColour, 0x00FF7Fu);
    EXPECT_EQ(o.resizeWidth, 512);
    EXPECT_EQ(o.resizeHeight, 256);
    // dxtMode is optional, and an empty one compares unequal to any mode, so this also proves that
    // it was set.
    EXPECT_EQ(o.dxtMode, ddraw::DXTMode::Fast);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.outputFolder, "out");
    // Inputs keep their command-line order even with options between them. After "--" nothing is
    // read as an option, which is how "-c.png" becomes a file name.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.png", "b.bmp", "-c.png"}));
}

TEST(ToolOptions, DefaultsAndAliases) {
    tool::Options o;
    std::string error;
    ASSERT_TRUE(Parse({"x.bmp", "-o", "o"}, o, error)) << error;
    EXPECT_STREQ(o.conversion.format->name, "8888");
    EXPECT_EQ(o.conversion.mipmaps, tool::Mipmaps::None);
    EXPECT_EQ(o.conversion.fourierOrder, tool::kDefaultFourierOrder);
    EXPECT_FALSE(o.dxtMode.has_value());  // kDefaultDXTMode, one picture or many
    EXPECT_FALSE(o.overwrite);
    ASSERT_TRUE(Parse({"-y", "-m", "fourier", "--fourier-order", "0", "x.bmp", "-o", "o"}, o, error)) << error;
    EXPECT_TRUE(o.overwrite);
    // Zero passes the same even-number rule that refuses 3 in the table of mistakes.
    EXPECT_EQ(o.conversion.fourierOrder, 0);  // the sharp cut-off
    // Differs from the next command line only in its format, so the refusal comes from pal8 being
    // unable to take the mask, while a4l4 can.
    ASSERT_TRUE(Parse({"--alpha", "mask.png", "-f", "pal8", "x.bmp", "-o", "o"}, o, error) == false);
    ASSERT_TRUE(Parse({"--alpha", "mask.png", "-f", "a4l4", "x.bmp", "-o", "o"}, o, error)) << error;
    EXPECT_EQ(o.alphaPicture, "mask.png");
    // With --info the files to describe are enough: no output folder is asked for, though a
    // conversion without one is refused.
    ASSERT_TRUE(Parse({"--info", "a.dds", "b.dds"}, o, error)) << error;
    EXPECT_TRUE(o.info);
    // Joined values, as other converters take them.
    ASSERT_TRUE(Parse({"-j2", "-fdxt1", "--mipmaps=box4", "--levels=2", "-oout", "x.bmp"}, o, error)) << error;
    // Short options take the value straight after the letter, so -j2 is 2 jobs and -oout is the
    // folder "out"; long ones take it after an equals sign.
    EXPECT_EQ(o.jobs, 2);
    EXPECT_STREQ(o.conversion.format->name, "DXT1");
    EXPECT_EQ(o.conversion.mipmaps, tool::Mipmaps::Box4);
    EXPECT_EQ(o.conversion.maxLevels, 2);
    EXPECT_EQ(o.outputFolder, "out");
    // A normal map is BC5 unless a format is named; the colour space is the file's unless told.
    ASSERT_TRUE(Parse({"--normal-map", "x.png", "-o", "o"}, o, error)) << error;
    EXPECT_STREQ(o.conversion.format->name, "BC5");
    EXPECT_EQ(o.conversion.colourSpace, tool::ColourSpaceChoice::Auto);
    ASSERT_TRUE(Parse({"--linear", "-f", "ati1", "x.png", "-o", "o"}, o, error)) << error;
    // "ati1" is another name for BC4. That format is not among those --normal-map writes, so this
    // parse also shows that the flag from the call before is gone.
    EXPECT_STREQ(o.conversion.format->name, "BC4");
    EXPECT_EQ(o.conversion.colourSpace, tool::ColourSpaceChoice::Linear);
}

// Each row holds one mistake in an otherwise complete command line, so no other refusal can get in
// first. Order 3 comes with -m fourier to reach the even-number check, while order 4 comes without
// it to reach the check on the method. In the row with --resize 64, x.png stands where the height
// belongs. A new row should likewise supply an input and an output folder unless their absence is
// what it tests.
TEST(ToolOptions, MistakesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        // A fragment of the expected message, not all of it, so the wording around it can change
        // without breaking the row.
        const char* reason;
    } cases[] = {
        {{"x.png"}, "no output folder"},
        {{"-o", "out"}, "no input picture"},
        {{"--info"}, "needs a DDS file"},
        {{"-f", "DXT9", "x.png", "-o", "o"}, "unknown format \"DXT9\""},
        {{"-m", "lanczos", "x.png", "-o", "o"}, "unknown mipmap method"},
        {{"--fourier-order", "3", "-m", "fourier", "x.png", "-o", "o"}, "even number"},
        {{"--fourier-order", "4", "x.png", "-o", "o"}, "goes with --mipmaps fourier"},
        {{"--levels", "3", "x.png", "-o", "o"}, "asks for mipmaps"},
        {{"--levels", "0", "-m", "box2", "x.png", "-o", "o"}, "--levels takes"},
        {{"--resize", "64", "x.png", "-o", "o"}, "--resize takes"},
        {{"--resize", "4096", "64", "x.png", "-o", "o"}, "from 1 to 2048"},
        {{"--alpha", "#FF00FF", "-f", "565", "x.png", "-o", "o"}, "needs a format with alpha"},
        {{"--dxt", "quick", "x.png", "-o", "o"}, "fast or careful"},
        {{"-j", "0", "x.png", "-o", "o"}, "--jobs takes"},
        {{"--frobnicate", "x.png", "-o", "o"}, "unknown option --frobnicate"},
        {{"x.png", "-o"}, "-o needs a value"},
        {{"--srgb", "--linear", "x.png", "-o", "o"}, "exclude each other"},
        {{"--normal-map", "-f", "DXT1", "x.png", "-o", "o"}, "--normal-map writes BC5, 8888 or X888"},
        {{"--alpha", "mask.png", "-f", "BC4", "x.png", "-o", "o"}, "needs a format with alpha"},
        {{"x.png", "-o", "o", "--contact-sheet"}, "--contact-sheet needs a value"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so an error left by one case cannot satisfy the next.
        tool::Options o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "wanted \"" << c.reason << "\", got \"" << error << "\"";
    }
}

}  // namespace
