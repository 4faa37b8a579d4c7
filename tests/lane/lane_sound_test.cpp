// The tunes of lane play: the step of the delivery, the gutter and the crash.
#include <gtest/gtest.h>

#include "lane_fixture.h"

namespace {

// Plays each lane tune with the sound off and then on, and compares the recorded tones by
// frequency and order alone, so their lengths go unchecked.
std::vector<int> frequencies_played() {
    std::vector<int> played;
    for (const Tone& tone : tones_made()) played.push_back(tone.frequency);
    return played;
}

TEST(LaneSound, TunesFollowTheSoundChoice) {
    struct Case {
        const char* what;
        void (*routine)();
        std::vector<int> notes;
    };
    const Case cases[] = {
        {"step", delivery_pause, {98}},
        {"gutter", gutter_sound, {123, 98}},
        {"crash", crash_sound, {98, 110, 65, 87, 123, 73}},
    };
    for (const Case& c : cases) {
        for (int16 sound_on : {0, -1}) {
            SCOPED_TRACE(testing::Message() << c.what << " sound " << sound_on);
            // Comes before sound_on is set, and gives each of the six rounds a newly prepared
            // game.
            prepare_lane_game();
            game.sound_on = sound_on;
            c.routine();
            EXPECT_EQ(frequencies_played(), sound_on ? c.notes : std::vector<int>{});
        }
    }
}

}  // namespace
