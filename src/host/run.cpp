// Running the game under a front end and reporting how it ended.
#include <cstdio>
#include <exception>

#include "control/control.h"
#include "host/host.h"

// Turns each way the game can finish into a ProgramEnd: a thrown one passes through unchanged, a
// standard exception becomes a runtime error, and a plain return is normal.
ProgramEnd run_program(std::int64_t day_start_ns, FrontEnd& front_end) {
    try {
        power_on(day_start_ns, &front_end);
        run_game();
    } catch (const ProgramEnd& end) {
        return end;
    } catch (const std::exception& error) {
        return ProgramEnd{status_runtime_error, error.what()};
    }
    return ProgramEnd{status_normal, ""};
}

void report_end(const ProgramEnd& end) {
    if (end.message.empty()) return;
    std::string line = end.message;
    // Line breaks become spaces so that a report stays on one line.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s: %s\n", program_name, line.c_str());
}

void discard_tones() {
    std::lock_guard<std::mutex> lock(pc.tone_mutex);
    pc.tones.clear();
}
