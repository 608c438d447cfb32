// The window table and the text of windows: indices, word wrap, full rows, scrolling and auto-size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/overlay/overlay_fakes.h"

using fakes::OverlayFixture;

namespace {

// Checks the window table and the text buffers directly in the global print3dWindows; no device is
// set up here. Creating a window hands out an index, writing wraps text into its rows at the
// cursor, and fitting measures those rows to size the window; a standard window goes through all
// of these in one call. Rows copies a window's buffer out as zero-terminated strings rowWidth
// bytes apart, so the window must still own its text. The tests rely on a new fixture starting the
// index counter at 1 again.
std::vector<std::string> Rows(unsigned window) {
    const Print3DWindow& w = print3dWindows[window];
    std::vector<std::string> rows;
    for (unsigned i = 0; i < w.lines; ++i) rows.emplace_back(w.text + static_cast<std::size_t>(i) * w.rowWidth);
    return rows;
}

TEST(WindowTable, HandsOutIndicesAndWrapsAtMaxWindows) {
    OverlayFixture f;
    EXPECT_EQ(D3DTPrint3DCreateWindow(10, 2), 1u);
    // Index 0 is not handed out, so the usable range is 1 to 499. The last of them is still
    // created without a warning.
    for (unsigned i = 2; i <= 498; ++i) ASSERT_EQ(D3DTPrint3DCreateWindow(10, 2), i);
    D3DTPrint3DWindowWrite(1, "old");
    EXPECT_EQ(D3DTPrint3DCreateWindow(10, 2), 499u);
    EXPECT_EQ(fakes::Log(), "");
    EXPECT_EQ(D3DTPrint3DCreateWindow(5, 3), 1u);  // replaces the old window 1
    EXPECT_EQ(fakes::Log(), "\nD3DTPrint3DCreateWindow WARNING: MAX_WINDOWS overflow.\n");
    // A row holds its columns plus the terminating zero: 5 + 1. The replaced window's "old" is
    // gone and all three new rows are empty.
    EXPECT_EQ(print3dWindows[1].rowWidth, 6u);
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(D3DTPrint3DCreateWindow(5, 3), 2u);  // the next one replaces window 2, without a warning
    EXPECT_EQ(fakes::Log(), "\nD3DTPrint3DCreateWindow WARNING: MAX_WINDOWS overflow.\n");
}

TEST(WindowTable, RemovalDoesNotResetTheCounter) {
    OverlayFixture f;
    EXPECT_EQ(D3DTPrint3DCreateWindow(10, 2), 1u);
    EXPECT_EQ(D3DTPrint3DCreateWindow(10, 2), 2u);
    D3DTPrint3DRemoveWindow(2);
    EXPECT_EQ(print3dWindows[2].flags, 0u);
    EXPECT_EQ(print3dWindows[2].text, nullptr);
    D3DTPrint3DRemoveAllWindows();
    // Indices 1 and 2 are free again, but the counter goes on, so a caller still holding a removed
    // index doesn't find a new window behind it at once.
    EXPECT_EQ(D3DTPrint3DCreateWindow(10, 2), 3u);
    D3DTPrint3DRemoveWindow(77);    // not in use: only its flags are cleared
    D3DTPrint3DRemoveWindow(9999);  // past the table: ignored
}

TEST(WindowTable, DefaultsAfterCreation) {
    OverlayFixture f;
    const unsigned w = D3DTPrint3DCreateWindow(30, 4);
    const Print3DWindow& r = print3dWindows[w];
    // Removal sets flags to 0, so a window in use has a non-zero value. Compared with the option
    // tests below, hiding the body clears 0x02 and hiding the title clears 0x04.
    EXPECT_EQ(r.flags, 0x07u);
    EXPECT_EQ(r.rowWidth, 31u);
    EXPECT_EQ(r.lines, 4u);
    EXPECT_EQ(r.cursor, 0u);
    EXPECT_EQ(r.titleSize, 1.0f);
    EXPECT_EQ(r.titleWidth, 0.0f);
    EXPECT_EQ(r.leftTitleColour, 0xFFFFFF00u);
    EXPECT_EQ(r.rightTitleColour, 0xFFFFFF00u);
    EXPECT_EQ(r.titleBarColour, 0xFF3030FFu);
    EXPECT_EQ(r.textSize, 0.5f);
    EXPECT_EQ(r.textColour, 0xFFFFFFFFu);
    EXPECT_EQ(r.backgroundColour, 0xFF8080FFu);
    EXPECT_EQ(r.width, 20.0f);
    EXPECT_EQ(r.height, 20.0f);
    EXPECT_STREQ(r.leftTitle, "");
    EXPECT_STREQ(r.rightTitle, "");
}

TEST(WindowTable, RefusesATextBufferBeyondAnyNeed) {
    OverlayFixture f;
    // In 32 bits, one more than this column count wraps to 0, so the size must be refused and not
    // computed into a tiny buffer.
    EXPECT_EQ(D3DTPrint3DCreateWindow(0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(fakes::Log(), "\nD3DTPrint3DCreateWindow : No memory enough for Text Buffer.\n");
    EXPECT_EQ(print3dWindows[1].flags, 0u);  // nothing half-built is left in use
    // The failed creation used up no index.
    EXPECT_EQ(D3DTPrint3DCreateWindow(10, 1), 1u);
}

TEST(WindowWrite, WrapsFillsScrollsAndBreaks) {
    struct Case {
        unsigned columns, lines;
        std::vector<const char*> writes;
        std::vector<std::string> rows;
    };
    // With 10 columns "hello world" doesn't fit, so the row ends at the last space and that space
    // is dropped; with 11 it fits exactly. When a fourth row is needed in a window of three, the
    // oldest row is scrolled away.
    const Case cases[] = {
        {10, 3, {"hello world"}, {"hello", "world", ""}},
        {11, 3, {"hello world"}, {"hello world", "", ""}},
        {5, 3, {"abcdefgh"}, {"abcde", "fgh", ""}},
        {3, 3, {"1\n2\n3\n4"}, {"2", "3", "4"}},
        {3, 3, {"1\n2\n3\n"}, {"1", "2", "3"}},  // a final line feed does not scroll yet
        {3, 3, {"1\n2\n3\n", "4"}, {"2", "3", "4"}},
        {4, 2, {"abcdefghijk"}, {"efgh", "ijk"}},              // a word longer than a row breaks at the row's end
        {10, 3, {"hello", " world"}, {"hello", "world", ""}},  // each write wraps on its own text
        {20, 2, {"a  b"}, {"a  b", ""}},
        {10, 2, {"%d%%", "x"}, {"%d%%x", ""}},  // formats are the caller's literal text here
    };
    for (const Case& c : cases) {
        OverlayFixture f;
        const unsigned w = D3DTPrint3DCreateWindow(c.columns, c.lines);
        for (const char* text : c.writes) D3DTPrint3DWindowWrite(w, "%s", text);
        EXPECT_EQ(Rows(w), c.rows) << c.writes[0];
    }
}

TEST(WindowWrite, FormatsIntoABufferTheSizeOfTheWindow) {
    OverlayFixture f;
    const unsigned w = D3DTPrint3DCreateWindow(4, 2);  // buffer of 3 x 6 bytes: 17 characters
    D3DTPrint3DWindowWrite(w, "%d-%s", 12, "ab");
    // "12-ab" is five characters in rows of four and has no space to break at, so it is cut after
    // the fourth.
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"12-a", "b"}));
    const std::string huge(100000, 'x');
    // The cursor stands after "b", so three characters fill that row; the other 14 make three full
    // rows and one of two. Only the last two rows stay in the window.
    D3DTPrint3DWindowWrite(w, "%s", huge.c_str());
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"xxxx", "xx"}));  // "b" and 17 of them, scrolled
    D3DTPrint3DWindowWrite(w + 1, "ignored");                      // not in use
    const unsigned empty = D3DTPrint3DCreateWindow(0, 0);
    D3DTPrint3DWindowWrite(empty, "%s", huge.c_str());  // no usable row: nothing is stored
    EXPECT_EQ(print3dWindows[empty].cursor, 0u);
}

TEST(WindowFit, StandardWindowSizesItselfToItsText) {
    OverlayFixture f;
    const int w = D3DTPrint3DCreateStandardWindow(1.0f, 1.0f, 45, "MARIVO Bump-mapping (2 of 2) ",
                                                  "Bumpmapping has been removed. \n\n");
    ASSERT_EQ(w, 1);
    const Print3DWindow& r = print3dWindows[w];
    EXPECT_EQ(r.flags, 0x47u);
    // Positions are percentages of a 640 by 480 screen: 1 percent is 6.4 across and 4.8 down.
    EXPECT_FLOAT_EQ(r.x, 6.4f);
    EXPECT_FLOAT_EQ(r.y, 4.8f);
    const float left = D3DTPrint3DGetTextWidth(0.6f, "MARIVO Bump-mapping (2 of 2) ");
    const float right = D3DTPrint3DGetTextWidth(0.6f, "\x01\x02\x03\x04");
    const float row = D3DTPrint3DGetTextWidth(0.5f, "Bumpmapping has been removed. ");
    // The wider of the two titles with 12 units of spacing and the longest row decides the width.
    // The row keeps its trailing space, which counts in the measurement.
    EXPECT_FLOAT_EQ(r.width, std::max(left + right + 12, row) + 14);
    EXPECT_FLOAT_EQ(r.height, 1 * 0.5f * 29 + 16);  // rows 1 and 2 are empty
    EXPECT_FLOAT_EQ(r.titleWidth, left + 10);
    EXPECT_EQ(r.titleBarColour, 0xE02020B0u);
    EXPECT_EQ(r.backgroundColour, 0xE02030FFu);
    EXPECT_EQ(r.textColour, 0xFFFFFFFFu);
    EXPECT_EQ(r.leftTitleColour, 0xFFFFFF30u);
    EXPECT_STREQ(r.rightTitle, "\x01\x02\x03\x04");
    EXPECT_EQ(r.lines, 50u);
}

TEST(WindowFit, HeightCountsToTheLastNonEmptyRow) {
    struct Case {
        float textSize;
        const char* text;
        float height;
    };
    // An empty row between texts counts, trailing ones don't: "a", an empty row and "c" give 3 *
    // 14.5 + 16 = 59.5. A window without text still gets one row. The negative size uses a fixed
    // 12 units a row: 2 * 12 + 16 = 40.
    const Case cases[] = {
        {0.5f, "a\nb\nc", 3 * 0.5f * 29 + 16},
        {0.5f, "a\n\nc\n\n", 3 * 0.5f * 29 + 16},
        {1.0f, "", 29 + 16},
        {-1.0f, "a\nb", 2 * 12 + 16},
    };
    for (const Case& c : cases) {
        OverlayFixture f;
        const unsigned w = D3DTPrint3DCreateWindow(10, 5);
        print3dWindows[w].textSize = c.textSize;
        D3DTPrint3DWindowWrite(w, "%s", c.text);
        D3DTPrint3DFitWindow(w, 2);
        EXPECT_FLOAT_EQ(print3dWindows[w].height, c.height) << c.text;
        EXPECT_FLOAT_EQ(print3dWindows[w].width, 20.0f);  // mode 2 leaves the width
    }
}

TEST(WindowFit, StandardWindowWithOnlyATitleOrOnlyAText) {
    OverlayFixture f;
    // With neither title nor text there is nothing to show; the failure value is -1, not the 0
    // that D3DTPrint3DCreateWindow returns.
    EXPECT_EQ(D3DTPrint3DCreateStandardWindow(0, 0, 10, nullptr, nullptr), -1);
    const int titled = D3DTPrint3DCreateStandardWindow(1, 1, 45, "MARIVO Bump-mapping  ", nullptr);
    EXPECT_EQ(print3dWindows[titled].flags, 0x45u);  // body hidden
    const int plain = D3DTPrint3DCreateStandardWindow(1, 1, 45, nullptr, "hello");
    const Print3DWindow& r = print3dWindows[plain];
    EXPECT_EQ(r.flags, 0x43u);  // title hidden
    // Without a title the buffer has a single row for this text, and the colours change too: the
    // body takes the title bar's background and the yellow text.
    EXPECT_EQ(r.lines, 1u);
    EXPECT_EQ(r.textColour, 0xFFFFFF30u);
    EXPECT_EQ(r.backgroundColour, 0xE02020B0u);
    EXPECT_FLOAT_EQ(r.width, D3DTPrint3DGetTextWidth(0.5f, "hello") + 14);
}

TEST(WindowFit, ApplicationTextIsNeverAFormat) {
    OverlayFixture f;
    // Read as a format, these strings would consume arguments that nobody passed; they must arrive
    // in the title and the rows character for character.
    const int w = D3DTPrint3DCreateStandardWindow(1, 1, 40, "%s%n%x", "100% %s%n done");
    EXPECT_STREQ(print3dWindows[w].leftTitle, "%s%n%x");
    EXPECT_EQ(Rows(static_cast<unsigned>(w))[0], "100% %s%n done");
}

TEST(WindowOptions, SetAndClearFlagsInOrder) {
    struct Case {
        unsigned commands;
        unsigned flags;
    };
    // Hiding wins when show and hide are given together, because the flag is set first and cleared
    // after. Opaque and no-box options add 0x30 to the default 0x07, plain boxes add 0x80.
    const Case cases[] = {
        {kPrint3DHideBody, 0x05},
        {kPrint3DHideTitle, 0x03},
        {kPrint3DShowBody | kPrint3DHideBody, 0x05},
        {kPrint3DShowTitle | kPrint3DHideTitle, 0x03},
        {kPrint3DOpaqueBoxes | kPrint3DNoBoxes, 0x37},
        {kPrint3DPlainBoxes, 0x87},
    };
    for (const Case& c : cases) {
        OverlayFixture f;
        const unsigned w = D3DTPrint3DCreateWindow(10, 2);
        D3DTPrint3DWindowOptions(w, c.commands);
        EXPECT_EQ(print3dWindows[w].flags, c.flags) << c.commands;
    }
}

TEST(WindowOptions, HelpWindowOfTheScene) {
    OverlayFixture f;
    const unsigned w = D3DTPrint3DCreateWindow(50, 3);
    D3DTPrint3DConfigureWindow(w, 0x80A00000, 0xFFFFFFFF, 0.5f, 1.0f, 87.0f, 45.0f, 12.0f);
    D3DTPrint3DWindowOptions(w, kPrint3DHideTitle);
    D3DTPrint3DWindowWrite(w, "(CURSOR, TRIGGERS) Move Wheel\n");
    D3DTPrint3DWindowWrite(w, "(A+CURSOR) Move Light\n");
    // The last text has no line feed, so three writes fill exactly the three rows and the first
    // one is not scrolled out.
    D3DTPrint3DWindowWrite(w, "(B,Y) Zoom");
    EXPECT_EQ(Rows(w),
              (std::vector<std::string>{"(CURSOR, TRIGGERS) Move Wheel", "(A+CURSOR) Move Light", "(B,Y) Zoom"}));
    const Print3DWindow& r = print3dWindows[w];
    EXPECT_FLOAT_EQ(r.x, 6.4f);
    // 87 percent of 480 is 417.6; the width is 45 percent of 640, 288, and the height 12 percent
    // of 480, 57.6.
    EXPECT_FLOAT_EQ(r.y, 87.0f * 4.8f);
    EXPECT_FLOAT_EQ(r.width, 45.0f * 6.4f);
    EXPECT_FLOAT_EQ(r.height, 12.0f * 4.8f);
}

}  // namespace
