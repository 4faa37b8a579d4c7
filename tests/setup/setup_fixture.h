// A freshly powered test PC with the game's start-up key texts and colours,
// in a temporary directory of its own (the honours file lands there).
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "control/game_state.h"
#include "test_files.h"
#include "test_pc.h"

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Runs a routine that must still be waiting for a key when the fed keys
    // run out; fails when it returns or ends otherwise.
    static void run_until_keys_used_up(void (*routine)());
    // Tones of the prompt beep queued since the test began.
    int prompt_beeps() const;
    // Whether the text screen shows the text at the row and column.
    static ::testing::AssertionResult shows(int row, int column, const std::string& text);

private:
    ScratchDirectory work_{ScratchDirectory::entered};
};
