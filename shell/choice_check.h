// The check of a rendering choice as a decision the caller carries out: it repairs the choice where it
// can, and says which question the user must answer before a repair that changes what was asked for, when
// the display must be given up, and the verdict with the window's new size. It shows nothing and writes
// no record; D3DFECheckChoice (checks.cpp) asks its questions and applies what it decided.
#pragma once

#include <optional>
#include <string>

#include "shell/rendering_choice.h"

// How a question is put to the user.
enum class QuestionKind {
    RepairWarning,      // OK takes the repair, Cancel refuses the choice; a warning
    RepairInformation,  // the same, as information
    SafeMode,           // OK takes the driver's safe mode, Cancel refuses; asked with the cursor shown
    CannotWork,         // no repair: the reason is logged and shown over the paused display, then refused
};

struct CheckQuestion {
    std::string text;
    QuestionKind kind = QuestionKind::RepairWarning;
};

struct WindowSize {
    DWORD width = 0, height = 0;
};

// One thing the caller does for the check.
struct CheckStep {
    enum class Kind {
        Ask,                 // ask `question` and give the answer to ChoiceCheck::Answer
        LeaveExclusiveMode,  // the full-screen-only driver in force gives the display back (cursor shown,
                             // normal cooperative level, the device inactive), then go on
        Accept,              // set up `choice`
        Refuse,              // the choice in force goes on
    };
    Kind kind = Kind::Refuse;
    CheckQuestion question;                // Ask
    RenderingChoice choice;                // Accept: the choice as repaired
    std::optional<WindowSize> windowSize;  // Accept and Refuse: the window's new client size, as far as the
                                           // check had come
};

class ChoiceCheck {
public:
    // `modePicked`: the user picked the display mode from the Modes menu.
    ChoiceCheck(const RenderingChoice& asked, bool modePicked);

    // Decides as far as it can without the user: the next step.
    CheckStep Next();
    // The answer to the question the last step asked: OK (true) takes its repair.
    void Answer(bool ok);

private:
    // The stages in their order; a question or the display given up pauses the check between two.
    enum class Stage {
        Start,             // the tables hold the choice; a mode picked in a window
        LeaveDriver,       // a window asked of the full-screen-only driver in force
        NewDriver,         // a new driver's defaults; a driver that cannot render in a window
        Display,           // full screen (the mode's depth) or window
        FullScreenMemory,  // full screen: the video memory
        Accepted,
        Refused,
    };
    enum class Repair { None, FullScreen, SafeMode, SafeModeDoubleBuffered };

    CheckStep Ask(std::string text, QuestionKind kind, Repair repair, Stage then);
    CheckStep Verdict(CheckStep::Kind kind) const;
    CheckStep Start();
    CheckStep LeaveDriver();
    CheckStep NewDriver();
    CheckStep Display();
    CheckStep FullScreenMemory();
    CheckStep Window();
    void Resize(DWORD width, DWORD height) { windowSize_ = WindowSize{width, height}; }

    RenderingChoice choice_;
    const bool modePicked_;
    Stage stage_ = Stage::Start;
    std::optional<WindowSize> windowSize_;
    Repair repair_ = Repair::None;  // taken when the question is answered OK
    Stage afterAnswer_ = Stage::Refused;
};
