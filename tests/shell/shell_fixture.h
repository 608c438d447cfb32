// Shared fixture of the shell's unit tests: a fresh stand-in with a chosen machine, the shell state at
// its defaults, the debugger output collected, message boxes answered by a script of answers, and
// counters of the application callbacks (defined here, as the application would).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "shell/capture.h"
#include "shell/checks.h"
#include "shell/commands.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/free_video_memory.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/render.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/texture_list.h"

struct CallbackCounts {
    int initView = 0;
    int closeView = 0;
    int endApplication = 0;
    int renderScene = 0;
    int initViewResult = 1;
    int renderSceneResult = 1;
    int startApplication = 0;
    DWORD startPreferences = 0x01000068;  // the declaration StartApplication makes
    int renderedWhileHeld = 0;            // RenderScene calls while minimised or suspended
    int openViews = 0;                    // InitView successes not yet closed
};
extern CallbackCounts callbacks;

struct ShownBox {
    std::string text;
    std::string caption;
    UINT type;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Switches to another machine (resets the stand-in and the shell state).
    void UseMachine(const host::Machine& machine);
    // Enumerates the machine into the tables, as start-up does after its window exists.
    void Enumerate();
    bool Logged(const std::string& line) const { return log.find(line) != std::string::npos; }
    int CountLogged(const std::string& line) const;

public:
    std::string log;
    std::vector<ShownBox> boxes;
    std::deque<int> answers;  // answers to the next boxes; IDOK when empty
};

// Machines the tests build from the default one.
host::Machine TestMachine();  // the default machine, desktop 1024 x 768 x 16
host::Driver SecondaryDriver(int index);
