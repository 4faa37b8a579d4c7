// The set-up tests' common fixture.
#include "setup_fixture.h"

#include "control/control.h"

// Starts the test PC afresh for each set-up test and judges a routine by how it ended, the tones
// it made and the text it left on the screen.
void SetupTest::SetUp() {
    start_test_pc();
    set_key_texts();
    game.palette = 0;
    game.background = 1;
}

void SetupTest::run_until_keys_used_up(void (*routine)()) {
    EXPECT_EQ(ending_of(routine).message, "test keys used up") << "the routine must wait for keys to the end";
}

int SetupTest::prompt_beeps() const {
    int count = 0;
    for (const Tone& tone : tones_made())
        if (tone.frequency == 880) ++count;
    return count;
}

::testing::AssertionResult SetupTest::shows(int row, int column, const std::string& text) {
    // Only as many columns as the text has are read, so the start of a longer line matches too.
    std::string seen = text_at(row, column, static_cast<int>(text.size()));
    if (seen == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "row " << row << " column " << column << " shows \"" << seen << "\", not \"" << text << "\"";
}
