// The message-box dialog's layout (the classic metrics), picture and keyboard and mouse behaviour.
#include "platform/host/presenter_dialog.h"

#include <algorithm>
#include <cctype>

#include "platform/host/presenter_box_icons.h"
#include "platform/host/presenter_classic_canvas.h"

namespace host {

namespace {

using namespace classic;

constexpr int kFrame = 3;  // the dialog frame: a raised edge and a row of face
constexpr int kTitleHeight = 18;
// The title bar fills rows 3 to 20 and row 21 stays face, so the client area starts at row 22.
constexpr int kClientTop = kFrame + kTitleHeight + 1;
constexpr int kCloseBoxWidth = 16, kCloseBoxHeight = 14;
constexpr int kCaptionLeft = 3;  // from the title bar's left edge to the caption
constexpr int kMargin = 12;      // around the client area's contents
constexpr int kIconGap = 12;     // between the icon and the text
constexpr int kButtonsGap = 16;  // between the text (or icon) and the buttons
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonSpacing = 6;
constexpr int kFocusInset = 4;

// Drops each '&', so "&Cancel" is drawn and measured as "Cancel".
std::string Shown(const std::string& label) {
    std::string out;
    for (char c : label)
        if (c != '&') out += c;
    return out;
}

// The index of '&' in the label is also the index of the accelerator in Shown's result, because
// dropping the '&' moves the letter after it one place left. "&No" gives 0, which underlines the
// N; a label without '&' gives -1, no underline.
int Underline(const std::string& label) {
    const std::size_t amp = label.find('&');
    return amp == std::string::npos ? -1 : static_cast<int>(amp);
}

// Right and bottom are exclusive, as in the fills, so a 75-pixel button at x = 15 takes 15 to 89.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A null result means "no icon": the constructor then starts the text at the left margin and Paint
// skips the picture.
const std::uint32_t* IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: return ui::kErrorIcon;
        case MB_ICONQUESTION: return ui::kQuestionIcon;
        case MB_ICONWARNING: return ui::kWarningIcon;
        case MB_ICONINFORMATION: return ui::kInformationIcon;
        default: return nullptr;
    }
}

// Appends the word to the lines, cut where even alone it is wider than `maxWidth`.
void CutWord(const std::string& word, int maxWidth, std::string& line, std::vector<std::string>& lines) {
    // The width is tested before the character is added, and only on a line that already holds
    // something. Each line therefore takes at least one character, and the loop advances even if a
    // single one is wider than `maxWidth`. The last piece stays in `line` without being pushed, so
    // the next word can still join it.
    for (char c : word) {
        if (!line.empty() && TextWidth(line + c) > maxWidth) {
            lines.push_back(line);
            line.clear();
        }
        line += c;
    }
}

}  // namespace

// Fills lines greedily: a word joins the current line while the joined text still measures within
// `maxWidth`, otherwise the line is pushed and the word begins a new one. Widths are measured on
// the whole joined string in the regular face, the one Paint uses for the body.
std::vector<std::string> WrapText(const std::string& text, int maxWidth) {
    std::string body;
    // Without the carriage returns "\r\n" counts as one break.
    for (char c : text)
        if (c != '\r') body += c == '\t' ? ' ' : c;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = body.find('\n', start);
        const std::string paragraph = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        std::size_t at = 0;
        bool any = false;
        while (at < paragraph.size()) {
            // Skipping to the next non-space swallows runs of spaces; words are rejoined with
            // exactly one.
            const std::size_t wordStart = paragraph.find_first_not_of(' ', at);
            if (wordStart == std::string::npos) break;
            // For the last word find returns npos, which min turns into the paragraph's length.
            const std::size_t wordEnd = std::min(paragraph.find(' ', wordStart), paragraph.size());
            const std::string word = paragraph.substr(wordStart, wordEnd - wordStart);
            at = wordEnd;
            any = true;
            const std::string joined = line.empty() ? word : line + " " + word;
            if (TextWidth(joined) <= maxWidth) {
                line = joined;
                continue;
            }
            if (!line.empty()) lines.push_back(line);
            line.clear();
            if (TextWidth(word) <= maxWidth)
                line = word;
            else
                CutWord(word, maxWidth, line, lines);
        }
        // An empty paragraph still adds a blank line, so "a\n\nb" gives three lines, while one
        // made only of spaces adds none.
        if (any || !line.empty() || paragraph.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Computes the whole layout once: wrapped text, button set, dialog size and every rectangle. Paint
// and Hit read the same rectangles, so what is drawn and what reacts to the mouse agree. The text
// width is kept to at least 40 pixels, whatever the caller passes.
MessageDialog::MessageDialog(const std::string& text, const std::string& caption, UINT type, int maxTextWidth)
    : caption_(caption), lines_(WrapText(text, std::max(maxTextWidth, 40))), icon_(IconOf(type)) {
    // A button type other than these two gets a lone OK. Cancel or No must stay last, since
    // EscapeAnswer takes the last button, and each accelerator must be the upper-case letter
    // behind its '&'.
    const UINT kind = type & MB_TYPEMASK;
    if (kind == MB_OKCANCEL) {
        buttons_ = {{"&OK", IDOK, 'O', {}}, {"&Cancel", IDCANCEL, 'C', {}}};
    } else if (kind == MB_YESNO) {
        buttons_ = {{"&Yes", IDYES, 'Y', {}}, {"&No", IDNO, 'N', {}}};
    } else {
        buttons_ = {{"&OK", IDOK, 'O', {}}};
    }

    int textWidth = 0;
    for (const std::string& line : lines_) textWidth = std::max(textWidth, TextWidth(line));
    const int textHeight = static_cast<int>(lines_.size()) * LineHeight();
    const int iconSize = icon_ ? ui::kBoxIconSize : 0;
    const int bodyLeft = kFrame + kMargin;
    textLeft_ = icon_ ? bodyLeft + iconSize + kIconGap : bodyLeft;
    // Text shorter than the icon is centred beside it; taller text starts level with the icon's
    // top.
    textTop_ = kClientTop + kMargin + (textHeight < iconSize ? (iconSize - textHeight) / 2 : 0);
    iconRect_ = RECT{bodyLeft, kClientTop + kMargin, bodyLeft + iconSize, kClientTop + kMargin + iconSize};
    const int bodyHeight = std::max(iconSize, textHeight);

    const int count = static_cast<int>(buttons_.size());
    const int row = count * kButtonWidth + (count - 1) * kButtonSpacing;
    // The 8 keeps the caption clear of the close box, and the 2 is the box's distance from the
    // title bar's right end.
    const int captionWidth = kCaptionLeft + TextWidth(caption_, Weight::Bold) + 8 + kCloseBoxWidth + 2;
    // The widest need wins: text, button row, caption, or a floor of 124 pixels. `textLeft_`
    // already counts the left frame, so it is taken off here; `width_` adds both frames back.
    const int clientWidth =
        std::max({textLeft_ - kFrame + textWidth + kMargin, row + 2 * kMargin, captionWidth, 2 * kMargin + 100});
    width_ = clientWidth + 2 * kFrame;
    const int buttonsTop = kClientTop + kMargin + bodyHeight + kButtonsGap;
    height_ = buttonsTop + kButtonHeight + kMargin + kFrame;

    // Two buttons make a row of 2 * 75 + 6 = 156 pixels. In a dialog 186 wide they start at x = 15
    // and x = 96.
    int x = (width_ - row) / 2;
    for (Button& b : buttons_) {
        b.rect = RECT{x, buttonsTop, x + kButtonWidth, buttonsTop + kButtonHeight};
        x += kButtonWidth + kButtonSpacing;
    }
    title_ = RECT{kFrame, kFrame, width_ - kFrame, kFrame + kTitleHeight};
    closeBox_ =
        RECT{title_.right - 2 - kCloseBoxWidth, title_.top + 2, title_.right - 2, title_.top + 2 + kCloseBoxHeight};
}

// Paints back to front, so later parts cover earlier ones. The buffer must hold `width_` *
// `height_` pixels with no padding between rows.
void MessageDialog::Paint(std::uint32_t* pixels) const {
    Canvas c{pixels, width_, height_};
    c.Fill(0, 0, width_, height_, kFace);
    c.RaisedEdge(RECT{0, 0, width_, height_});

    c.Gradient(title_, active_ ? kActiveTitle : kInactiveTitle, active_ ? kActiveTitleEnd : kInactiveTitleEnd);
    c.Text(caption_, static_cast<int>(title_.left) + kCaptionLeft,
           CentredBaseline(static_cast<int>(title_.top), kTitleHeight), active_ ? kActiveTitleText : kInactiveTitleText,
           -1, Weight::Bold);
    // The box looks pressed only while the pointer is over it, which is also when a release would
    // count.
    const bool closePressed = mouseDownOn_ == kCloseBoxHit && mouseOver_;
    c.Button(closeBox_, closePressed, false);
    const int shift = closePressed ? 1 : 0;
    c.Cross(static_cast<int>(closeBox_.left) + (kCloseBoxWidth - 8) / 2 + shift,
            static_cast<int>(closeBox_.top) + (kCloseBoxHeight - 7) / 2 + shift, kText);

    if (icon_)
        c.Picture(icon_, ui::kBoxIconSize, ui::kBoxIconSize, static_cast<int>(iconRect_.left),
                  static_cast<int>(iconRect_.top));
    // Text is placed by its baseline, so the first line lies one ascent below `textTop_`.
    int baseline = textTop_ + ui::kRegular.ascent;
    for (const std::string& line : lines_) {
        c.Text(line, textLeft_, baseline, kText);
        baseline += LineHeight();
    }

    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        const bool focused = static_cast<int>(i) == focus_;
        // A button looks pressed under a held mouse button or, if it has the focus, under a held
        // Space.
        const bool pressed = (mouseDownOn_ == static_cast<int>(i) && mouseOver_) || (spaceDown_ && focused);
        c.Button(b.rect, pressed, focused);
        const std::string label = Shown(b.label);
        const int down = pressed ? 1 : 0;
        const int x = static_cast<int>(b.rect.left) + (kButtonWidth - TextWidth(label)) / 2 + down;
        c.Text(label, x, CentredBaseline(static_cast<int>(b.rect.top), kButtonHeight) + down, kText,
               Underline(b.label));
        if (focused && active_)
            c.FocusRect(RECT{b.rect.left + kFocusInset, b.rect.top + kFocusInset, b.rect.right - kFocusInset,
                             b.rect.bottom - kFocusInset});
    }
}

// Depends on the constructor's button order, and on it making at least one button.
int MessageDialog::EscapeAnswer() const { return buttons_.size() > 1 ? buttons_.back().answer : buttons_[0].answer; }

// The close box has its own value, -2, so that -1 can mean "nothing" both here and in
// `mouseDownOn_`.
int MessageDialog::Hit(int x, int y) const {
    if (Inside(closeBox_, x, y)) return kCloseBoxHit;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (Inside(buttons_[i].rect, x, y)) return static_cast<int>(i);
    return -1;
}

// Leaving out the close box keeps it clickable: the window's hit test turns whatever this accepts
// into a drag handle.
bool MessageDialog::InTitleBar(int x, int y) const { return Inside(title_, x, y) && !Inside(closeBox_, x, y); }

// Once there is an answer further keys are ignored, so the first answer stands. Space answers on
// release; Return, Escape and the letters answer on the way down.
bool MessageDialog::Key(int vk, bool down, bool shift) {
    if (answer_) return false;
    const int count = static_cast<int>(buttons_.size());
    if (!down) {
        // Only a Space that also went down in this dialog counts, so one held since before it
        // opened does not answer it.
        if (vk == VK_SPACE && spaceDown_) {
            spaceDown_ = false;
            answer_ = buttons_[static_cast<std::size_t>(focus_)].answer;
            return true;
        }
        return false;
    }
    switch (vk) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            const bool back = vk == VK_LEFT || vk == VK_UP || (vk == VK_TAB && shift);
            // Moving the focus abandons a half-done Space press; otherwise its release would press
            // the newly focused button.
            spaceDown_ = false;
            // Adding count - 1 steps back without a negative remainder: from button 0 of 2, (0 +
            // 1) % 2 is button 1.
            focus_ = (focus_ + (back ? count - 1 : 1)) % count;
            return true;
        }
        case VK_RETURN: answer_ = buttons_[static_cast<std::size_t>(focus_)].answer; return true;
        case VK_SPACE:
            // Key repeat sends more downs while Space is held; they change nothing in the picture.
            if (spaceDown_) return false;
            spaceDown_ = true;
            return true;
        case VK_ESCAPE: answer_ = EscapeAnswer(); return true;
        default:
            // Virtual-key codes of letters equal their upper-case ASCII codes, so the accelerator
            // compares directly.
            for (std::size_t i = 0; i < buttons_.size(); ++i)
                if (buttons_[i].accelerator == vk) {
                    focus_ = static_cast<int>(i);
                    answer_ = buttons_[i].answer;
                    return true;
                }
            return false;
    }
}

bool MessageDialog::MouseDown(int x, int y) {
    if (answer_) return false;
    const int hit = Hit(x, y);
    if (hit == -1) return false;
    // The close box takes the press but not the focus, which stays on its button.
    if (hit >= 0) focus_ = hit;
    mouseDownOn_ = hit;
    mouseOver_ = true;
    return true;
}

bool MessageDialog::MouseMove(int x, int y) {
    if (mouseDownOn_ == -1 || answer_) return false;
    // The picture changes only when the pointer crosses the edge of the pressed item, so other
    // moves ask for no repaint.
    const bool over = Hit(x, y) == mouseDownOn_;
    if (over == mouseOver_) return false;
    mouseOver_ = over;
    return true;
}

bool MessageDialog::MouseUp(int x, int y) {
    if (mouseDownOn_ == -1 || answer_) return false;
    // A release anywhere else cancels the press and leaves the dialog waiting.
    if (Hit(x, y) == mouseDownOn_)
        answer_ =
            mouseDownOn_ == kCloseBoxHit ? EscapeAnswer() : buttons_[static_cast<std::size_t>(mouseDownOn_)].answer;
    mouseDownOn_ = -1;
    mouseOver_ = false;
    return true;
}

bool MessageDialog::SetActive(bool active) {
    if (active == active_) return false;
    active_ = active;
    // Without the focus a started Space press is dropped, so its later release gives no answer.
    if (!active) spaceDown_ = false;
    return true;
}

void MessageDialog::Close() {
    // An answer already given is kept.
    if (!answer_) answer_ = EscapeAnswer();
}

}  // namespace host
