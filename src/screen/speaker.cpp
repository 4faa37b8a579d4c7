// The speaker: single tones that sound on while the game goes on, and tunes
// that hold it until they end.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

// Octave 0 frequencies of the notes A to G.
constexpr int octave_zero_hz[7] = {110, 123, 65, 73, 82, 87, 98};

// The tones made and not yet taken by the front end, which may take them on
// a thread of its own.
PER_GAME ToneQueue tones_waiting;

void queue_tone(std::int64_t start_ns, std::int64_t end_ns, int frequency) {
    if (!pc.front_end || pc.front_end->plays_tones()) tones_waiting.push(Tone{start_ns, end_ns, frequency});
    pc.speaker_busy_until_ns = end_ns;
}

// The whole number at `at`, if digits stand there.
std::optional<int> read_number(std::string_view music, std::size_t& at) {
    if (at >= music.size() || !std::isdigit(static_cast<unsigned char>(music[at]))) return std::nullopt;
    int value = 0;
    while (at < music.size() && std::isdigit(static_cast<unsigned char>(music[at])))
        value = value * 10 + (music[at++] - '0');
    return value;
}

// One note of the present octave and length, sounded from now to its end.
void sound_note(char letter) {
    const int frequency = octave_zero_hz[letter - 'A'] << pc.music_octave;
    const double seconds = 240.0 / (static_cast<double>(pc.music_tempo) * pc.music_length);
    const std::int64_t end = pc.now_ns + std::llround(seconds * 1e9);
    queue_tone(pc.now_ns, end, frequency);
    advance_clock_to(end);
}

// A setting letter with its value; a value the speaker cannot take is refused.
void set_music(char letter, std::optional<int> value) {
    if (!value) return;
    if (letter == 'T' && *value >= 32 && *value <= 255) pc.music_tempo = *value;
    else if (letter == 'O' && *value >= 0 && *value <= 6) pc.music_octave = *value;
    else if (letter == 'L' && *value >= 1 && *value <= 64) pc.music_length = *value;
    else fail_program("Illegal function call");
}

}  // namespace

void ToneQueue::push(const Tone& tone) {
    std::lock_guard lock(mutex_);
    tones_.push_back(tone);
}

std::vector<Tone> ToneQueue::take() {
    std::lock_guard lock(mutex_);
    std::vector<Tone> taken(tones_.begin(), tones_.end());
    tones_.clear();
    return taken;
}

void ToneQueue::clear() {
    std::lock_guard lock(mutex_);
    tones_.clear();
}

std::vector<Tone> take_tones() {
    return tones_waiting.take();
}

void clear_tones() {
    tones_waiting.clear();
}

// A beep while one still sounds holds the game until that one ends, as the
// speaker can sound only one tone at a time; the new one then sounds on alone.
void beep(int frequency, int ticks) {
    spend_on_service(cost::small_service);
    advance_clock_to(pc.speaker_busy_until_ns);
    queue_tone(pc.now_ns, pc.now_ns + clock_ticks_to_ns(ticks), frequency);
}

void play_notes(std::string_view music) {
    spend_on_service(cost::small_service);
    advance_clock_to(pc.speaker_busy_until_ns);
    std::size_t at = 0;
    while (at < music.size()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(music[at++])));
        if (letter >= 'A' && letter <= 'G') sound_note(letter);
        else if (letter == 'T' || letter == 'O' || letter == 'L') set_music(letter, read_number(music, at));
    }
}
