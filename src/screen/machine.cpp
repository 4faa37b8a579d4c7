// The machine itself: its power-on state, the virtual clock and the way out.
#include "screen/machine.h"

#include <cmath>

#include "screen/costs.h"

Machine pc;

namespace {

constexpr std::int64_t day_ns = 86'400'000'000'000;

// Puts every part of the machine back to its power-on value.
void reset_machine() {
    pc.mode = ScreenMode::text;
    pc.text_width = 80;
    pc.text.fill(TextCell{});
    pc.cursor_row = pc.cursor_column = 1;
    pc.cursor_visible = true;
    pc.text_foreground = 7;
    pc.text_background = 0;
    pc.graphics_memory.fill(0);
    pc.graphics_text.fill(' ');
    pc.graphics_background = 0;
    pc.graphics_palette = 1;
    pc.drawing_colour = 3;
    pc.pen_x = graphics_width / 2;
    pc.pen_y = graphics_height / 2;
    ++pc.picture_serial;
    pc.sprite_refusals = 0;
    pc.saved_text.fill(' ');
    pc.keys.clear();
    pc.pending_scan = -1;
    pc.tones.clear();
    pc.speaker_busy_until_ns = 0;
    pc.music_tempo = 120;
    pc.music_octave = 4;
    pc.music_length = 4;
    pc.now_ns = 0;
    pc.next_pace_ns = pace_interval_ns;
    pc.random_state = 0x50000;
    pc.last_service_was_poll = false;
}

// Lets the front end catch up once the clock has passed the next pacing point.
void keep_pace_if_due() {
    if (pc.now_ns < pc.next_pace_ns) return;
    pc.next_pace_ns = pc.now_ns + pace_interval_ns;
    if (pc.front_end) pc.front_end->keep_pace();
}

}  // namespace

void power_on(std::int64_t day_start_ns, FrontEnd* front_end) {
    reset_machine();
    pc.day_start_ns = ((day_start_ns % day_ns) + day_ns) % day_ns;
    pc.front_end = front_end;
}

void spend(std::int64_t ns) {
    pc.now_ns += ns;
    keep_pace_if_due();
}

void spend_on_service(std::int64_t ns) {
    pc.last_service_was_poll = false;
    spend(ns);
}

void spend_passes(std::int64_t passes) {
    spend_on_service(passes * cost::busy_pass);
}

void advance_clock_to(std::int64_t ns) {
    if (ns <= pc.now_ns) return;
    pc.now_ns = ns;
    keep_pace_if_due();
}

double virtual_seconds() {
    return static_cast<double>(pc.now_ns) / 1e9;
}

std::int64_t clock_ticks_to_ns(double ticks) {
    return std::llround(ticks * clock_tick_divisor * 1e9 / clock_tick_rate);
}

// The time of day counted in whole clock ticks since midnight. Kept in integers
// so a tick boundary falls exactly where the crystal puts it.
std::int64_t clock_ticks_since_midnight() {
    const std::int64_t time_of_day = (pc.day_start_ns + pc.now_ns) % day_ns;
    const std::int64_t whole_seconds = time_of_day / 1'000'000'000;
    const std::int64_t part_ns = time_of_day % 1'000'000'000;
    const std::int64_t scaled = whole_seconds * clock_tick_rate;
    const std::int64_t ticks = scaled / clock_tick_divisor;
    const std::int64_t left = (scaled % clock_tick_divisor) * 1'000'000'000 + part_ns * clock_tick_rate;
    return ticks + left / (clock_tick_divisor * 1'000'000'000);
}

float timer_seconds() {
    spend_on_service(cost::clock_read);
    const std::int64_t hundredths =
        clock_ticks_since_midnight() * clock_tick_divisor * 100 / clock_tick_rate;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

void end_program(int status) {
    throw ProgramEnd{status, {}};
}

void fail_program(const std::string& message) {
    throw ProgramEnd{1, message};
}
