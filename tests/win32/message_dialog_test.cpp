// The message boxes' dialog as the window presenter draws and drives it, without a window: text wrapped in the
// UI font, the layout, the answers by key and mouse, and the picture in the classic look.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/presenter_classic_canvas.h"
#include "platform/host/presenter_dialog.h"

namespace {

using host::MessageDialog;
namespace classic = host::classic;

TEST(UiFont, IsProportionalAndDrawsWhatItMeasures) {
    EXPECT_LT(classic::TextWidth("iiii"), classic::TextWidth("WWWW"));
    EXPECT_GT(classic::TextWidth("Full Screen", classic::Weight::Bold), classic::TextWidth("Full Screen"));
    EXPECT_EQ(classic::TextWidth("\x01\xE9"), 2 * classic::TextWidth("\x7F"));  // unknown characters: one box
    std::vector<std::uint32_t> pixels(100 * 20, classic::kFace);
    classic::Canvas c{pixels.data(), 100, 20};
    const int baseline = classic::CentredBaseline(0, 20);
    EXPECT_EQ(c.Text("Modes", 4, baseline, classic::kText, 0), 4 + classic::TextWidth("Modes"));
    const auto ink = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixels[static_cast<std::size_t>(y) * 100 + x] == classic::kText;
        return n;
    };
    EXPECT_GT(ink(4, 4 + classic::TextWidth("Modes"), 0, baseline + 1), 30);
    EXPECT_EQ(ink(0, 4, 0, 20), 0);
    // The mnemonic's underline runs under the M, one row below the baseline.
    EXPECT_GE(ink(4, 4 + classic::TextWidth("M"), baseline + 1, baseline + 2), classic::TextWidth("M") - 1);
    EXPECT_EQ(ink(4 + classic::TextWidth("M") + 1, 100, baseline + 1, baseline + 2), 0);
}

TEST(WrapText, BreaksAtNewLinesThenBetweenWordsThenInsideTooLongWords) {
    const int wide = 1000, narrow = classic::TextWidth("Exiting program");
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"Rendering has failed\nAborting program", wide, {"Rendering has failed", "Aborting program"}},
        {"Failed to recreate Direct3D variables\n", wide, {"Failed to recreate Direct3D variables"}},
        {"one\n\ntwo", wide, {"one", "", "two"}},
        {"", wide, {""}},
        {"Exiting program now", narrow, {"Exiting program", "now"}},
        {"a  b\tc", wide, {"a b c"}},
        {std::string(200, 'x'), narrow, {}},  // cut inside the word: checked below
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = host::WrapText(c.text, c.width);
        for (const std::string& line : lines) EXPECT_LE(classic::TextWidth(line), c.width) << line;
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines) << c.text;
        }
    }
    const std::vector<std::string> cut = host::WrapText(std::string(200, 'x'), narrow);
    std::string joined;
    for (const std::string& line : cut) joined += line;
    EXPECT_GT(cut.size(), 2u);
    EXPECT_EQ(joined, std::string(200, 'x'));
}

TEST(MessageDialog, LaysOutCentredButtonsUnderTheWrappedText) {
    const std::string text =
        "This color depth (8 bpp) is not supported by any 3D device. Exiting program. The text goes on long enough "
        "to be wrapped to the dialog.";
    const MessageDialog d(text, "D3DMarivo", MB_OKCANCEL | MB_ICONERROR, 300);
    ASSERT_EQ(d.Buttons().size(), 2u);
    const RECT ok = d.Buttons()[0].rect, cancel = d.Buttons()[1].rect;
    EXPECT_EQ(ok.right - ok.left, 75);
    EXPECT_EQ(ok.bottom - ok.top, 23);
    EXPECT_EQ(ok.left, d.Width() - cancel.right);  // centred
    EXPECT_EQ(cancel.left - ok.right, 6);
    EXPECT_LE(d.Width(), 3 + 12 + 32 + 12 + 300 + 12 + 3);           // the text was wrapped to 300 pixels
    EXPECT_GT(ok.top, 3 + 18 + 1 + 12 + 2 * classic::LineHeight());  // under at least two lines of text
    EXPECT_EQ(d.Height() - ok.bottom, 12 + 3);
    EXPECT_EQ(d.Focus(), 0);
    EXPECT_EQ(d.Caption(), "D3DMarivo");
    // A short text under a long caption: the caption fits.
    const MessageDialog wide("OK?", "A rather long caption for so short a question", MB_OK);
    EXPECT_GT(wide.Width(),
              classic::TextWidth("A rather long caption for so short a question", classic::Weight::Bold) + 16);
}

TEST(MessageDialog, KeysMoveTheFocusAndAnswer) {
    struct Case {
        UINT type;
        std::vector<std::pair<int, bool>> keys;  // virtual key, shift
        int answer;
    };
    const std::vector<Case> cases = {
        {MB_OKCANCEL, {{VK_RETURN, false}}, IDOK},
        {MB_OKCANCEL, {{VK_TAB, false}, {VK_RETURN, false}}, IDCANCEL},
        {MB_OKCANCEL, {{VK_TAB, false}, {VK_TAB, false}, {VK_RETURN, false}}, IDOK},  // round again
        {MB_OKCANCEL, {{VK_TAB, true}, {VK_RETURN, false}}, IDCANCEL},                // Shift+Tab wraps back
        {MB_OKCANCEL, {{VK_RIGHT, false}, {VK_LEFT, false}, {VK_RETURN, false}}, IDOK},
        {MB_OKCANCEL, {{VK_ESCAPE, false}}, IDCANCEL},
        {MB_OKCANCEL, {{'C', false}}, IDCANCEL},
        {MB_YESNO, {{VK_ESCAPE, false}}, IDNO},
        {MB_YESNO, {{'Y', false}}, IDYES},
        {MB_YESNO, {{VK_DOWN, false}, {VK_RETURN, false}}, IDNO},
        {MB_OK, {{VK_ESCAPE, false}}, IDOK},
        {MB_OK, {{'Q', false}, {VK_F10, false}}, 0},  // keys that are no button's
    };
    for (const Case& c : cases) {
        MessageDialog d("Question", "Torlith", c.type | MB_ICONWARNING);
        for (const auto& [vk, shift] : c.keys) {
            d.Key(vk, true, shift);
            d.Key(vk, false, shift);
        }
        EXPECT_EQ(d.Answer(), c.answer) << c.type << " after " << c.keys.size() << " keys";
    }
    // Space presses the focused button on its release; once answered, the dialog takes no more.
    MessageDialog d("Question", "Torlith", MB_OKCANCEL);
    d.Key(VK_TAB, true, false);
    EXPECT_TRUE(d.Key(VK_SPACE, true, false));
    EXPECT_EQ(d.Answer(), 0);
    d.Key(VK_SPACE, false, false);
    EXPECT_EQ(d.Answer(), IDCANCEL);
    EXPECT_FALSE(d.Key(VK_RETURN, true, false));
    EXPECT_EQ(d.Answer(), IDCANCEL);
}

TEST(MessageDialog, TheMouseAnswersWhereItIsReleasedOverTheButtonItPressed) {
    const auto middle = [](const RECT& r) {
        return std::pair<int, int>{static_cast<int>(r.left + r.right) / 2, static_cast<int>(r.top + r.bottom) / 2};
    };
    MessageDialog d("Question", "Torlith", MB_OKCANCEL);
    const auto [cx, cy] = middle(d.Buttons()[1].rect);
    const auto [ox, oy] = middle(d.Buttons()[0].rect);
    EXPECT_TRUE(d.MouseDown(cx, cy));
    EXPECT_EQ(d.Focus(), 1);  // the button pressed takes the focus
    EXPECT_TRUE(d.MouseMove(ox, oy));
    d.MouseUp(ox, oy);  // released elsewhere: no answer
    EXPECT_EQ(d.Answer(), 0);
    EXPECT_FALSE(d.MouseDown(2, d.Height() - 2));  // the face: nothing
    d.MouseDown(cx, cy);
    d.MouseUp(cx, cy);
    EXPECT_EQ(d.Answer(), IDCANCEL);

    MessageDialog closed("Question", "Torlith", MB_YESNO);
    const auto [bx, by] = middle(closed.CloseBox());
    EXPECT_FALSE(closed.InTitleBar(bx, by));
    EXPECT_TRUE(closed.InTitleBar(10, 8));
    closed.MouseDown(bx, by);
    closed.MouseUp(bx, by);
    EXPECT_EQ(closed.Answer(), IDNO);

    MessageDialog byManager("Done", "Torlith", MB_OK);
    byManager.Close();
    EXPECT_EQ(byManager.Answer(), IDOK);
}

TEST(MessageDialog, IsDrawnInTheClassicLook) {
    MessageDialog d("Can not run program with a color depth of 8\nColor depth must be at least 16 bpp", "Torlith",
                    MB_ICONERROR);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(d.Width()) * d.Height(), 0x123456);
    d.Paint(px.data());
    const auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * d.Width() + x]; };
    const auto count = [&](int x0, int y0, int x1, int y1, std::uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
        return n;
    };
    EXPECT_EQ(count(0, 0, d.Width(), d.Height(), 0x123456), 0);  // every pixel drawn
    EXPECT_EQ(at(1, 1), classic::kLight);                        // the raised frame
    EXPECT_EQ(at(d.Width() - 1, d.Height() - 1), classic::kDarkShadow);
    EXPECT_EQ(at(3, 10), classic::kActiveTitle);  // the title bar, blue to its right end
    EXPECT_NE(at(d.Width() - 30, 10), classic::kActiveTitle);
    EXPECT_GT(count(3, 3, 60, 21, classic::kActiveTitleText), 20);  // the caption in white
    EXPECT_GT(count(15, 34, 47, 66, 0xFF0000), 100);                // the error icon's red disc
    EXPECT_GT(count(59, 30, d.Width() - 12, 70, classic::kText), 100);
    // The focused OK button: its default frame and, inside, the dotted focus rectangle.
    const RECT ok = d.Buttons()[0].rect;
    EXPECT_EQ(at(static_cast<int>(ok.left), static_cast<int>(ok.top) + 5), classic::kDarkShadow);
    EXPECT_EQ(at(static_cast<int>(ok.left) + 4, static_cast<int>(ok.top) + 4), classic::kText);
    EXPECT_EQ(at(static_cast<int>(ok.left) + 5, static_cast<int>(ok.top) + 4), classic::kFace);

    d.SetActive(false);  // another window has the keyboard: a grey title, no focus rectangle
    d.Paint(px.data());
    EXPECT_EQ(at(3, 10), classic::kInactiveTitle);
    EXPECT_EQ(at(static_cast<int>(ok.left) + 4, static_cast<int>(ok.top) + 4), classic::kFace);
}

}  // namespace
