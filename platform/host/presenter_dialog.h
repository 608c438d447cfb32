// A message box as the window presenter shows it: a dialog in the classic look of the menus, with its own
// title bar (caption and close box), the icon of the box kind, the text wrapped to the dialog and centred push
// buttons with underlined accelerators. This is the dialog's layout, picture and behaviour; its window and
// event loop are presenter_dialog_window.cpp.
//
// Keys: Tab, Shift+Tab and the arrows move the focus among the buttons, Return presses the focused button,
// Space presses it on release, Escape (and the close box) answers Cancel, No, or OK when that is the only
// button, and a button's underlined letter (with or without Alt) presses it. The mouse presses a button where
// it is released over the button it went down on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/win32.h"

namespace host {

class MessageDialog {
public:
    // `type`: MB_OK, MB_OKCANCEL or MB_YESNO buttons and an MB_ICON kind. `maxTextWidth` bounds a line of text
    // (the display's width sets it).
    MessageDialog(const std::string& text, const std::string& caption, UINT type, int maxTextWidth = 420);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& Caption() const { return caption_; }

    // Draws the whole dialog into `pixels` (XRGB8888, Width() x Height(), pitch Width()).
    void Paint(std::uint32_t* pixels) const;

    // Input; each returns true when the picture changed. Coordinates are the dialog's own.
    bool Key(int virtualKey, bool down, bool shift);
    bool MouseDown(int x, int y);
    bool MouseMove(int x, int y);
    bool MouseUp(int x, int y);
    bool SetActive(bool active);
    // The window system's close request (as the close box).
    void Close();

    // IDOK, IDCANCEL, IDYES or IDNO once answered, else 0.
    int Answer() const { return answer_; }
    // Where the dialog may be dragged by: the title bar outside its close box.
    bool InTitleBar(int x, int y) const;

    // For tests and the window: the buttons' places and the one with the focus.
    struct Button {
        std::string label;  // with '&' before the accelerator
        int answer = 0;
        char accelerator = 0;  // upper case
        RECT rect{};
    };
    const std::vector<Button>& Buttons() const { return buttons_; }
    int Focus() const { return focus_; }
    RECT CloseBox() const { return closeBox_; }

private:
    int EscapeAnswer() const;
    int Hit(int x, int y) const;  // a button's index, kCloseBoxHit, or -1
    static constexpr int kCloseBoxHit = -2;

    std::string caption_;
    std::vector<std::string> lines_;  // the text wrapped
    const std::uint32_t* icon_ = nullptr;
    int width_ = 0, height_ = 0;
    RECT title_{}, closeBox_{}, iconRect_{};
    int textLeft_ = 0, textTop_ = 0;
    std::vector<Button> buttons_;
    int focus_ = 0;
    bool active_ = true;
    int mouseDownOn_ = -1;  // what the button went down on (a button, kCloseBoxHit), -1: nothing
    bool mouseOver_ = false;
    bool spaceDown_ = false;
    int answer_ = 0;
};

// The text cut into lines no wider than `maxWidth` in the UI font: at its line breaks, then between words,
// and inside a word only where the word alone is too wide.
std::vector<std::string> WrapText(const std::string& text, int maxWidth);

}  // namespace host
