// The PC itself: its power-on state, the front end attached, the clock and the way out.
#include "screen/pc_internal.h"

#include <cmath>

#include "screen/costs.h"

PER_GAME PcState pc;

namespace {

constexpr std::int64_t day_ns = 86'400'000'000'000;

// Lets the front end catch up once the clock has passed the next pacing point.
// The points lie on a fixed grid of game time, so where they fall depends on
// the clock alone, never on how it got there.
void keep_pace_if_due() {
    if (pc.now_ns < pc.next_pace_ns) return;
    pc.next_pace_ns = (pc.now_ns / pace_interval_ns + 1) * pace_interval_ns;
    if (pc.front_end) pc.front_end->keep_pace();
}

}  // namespace

void power_on(std::int64_t day_start_ns, FrontEnd* front_end) {
    // The picture's serial runs on, so that a front end sees the fresh screen.
    const std::uint64_t serial = pc.picture_serial;
    pc = PcState{};
    pc.picture_serial = serial + 1;
    pc.day_start_ns = ((day_start_ns % day_ns) + day_ns) % day_ns;
    pc.front_end = front_end;
    clear_tones();
}

void attach_front_end(FrontEnd* front_end) {
    pc.front_end = front_end;
}

void detach_front_end() {
    pc.front_end = nullptr;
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

std::int64_t game_time_ns() {
    return pc.now_ns;
}

std::int64_t time_of_day_ns() {
    return (pc.day_start_ns + pc.now_ns) % day_ns;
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
    const std::int64_t hundredths = clock_ticks_since_midnight() * clock_tick_divisor * 100 / clock_tick_rate;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

void end_program(int status) {
    throw ProgramEnd{status, {}};
}

void fail_program(const std::string& message) {
    throw ProgramEnd{1, message};
}
