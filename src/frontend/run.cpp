// Running the game under a front end and reporting how it ended.
#include <cstdio>
#include <exception>

#include "control/control.h"
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/replay.h"
#include "system/message_line.h"

// Runs the game from power-on and turns however it ended, by a thrown ProgramEnd, a standard
// exception or a plain return, into one ProgramEnd value. A live run may be wrapped in a recorder,
// while a replay starts from its own recorded clock and is not recorded again. An end is told to
// the user only when it has a message.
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

ProgramEnd run_and_record(const Options& options, std::int64_t day_start_ns, FrontEnd& front_end) {
    if (options.record_path.empty()) return run_program(day_start_ns, front_end);
    std::FILE* file = std::fopen(options.record_path.c_str(), "wb");
    if (!file) return ProgramEnd{status_bad_argument, options.record_path + ": cannot write the replay"};
    RecordingFrontEnd recorder(front_end, file, day_start_ns);
    ProgramEnd end = run_program(day_start_ns, recorder);
    // A message from the run itself wins over the write error. The stream is asked before fclose,
    // after which it may no longer be used.
    if (std::ferror(file) && end.message.empty())
        end = ProgramEnd{status_runtime_error, options.record_path + ": the replay could not be written"};
    std::fclose(file);
    return end;
}

ProgramEnd run_replay_or_play(const Options& options, const ReplayFrontEnd* replay, FrontEnd& front_end) {
    if (replay) return run_program(replay->day_start_ns(), front_end);
    return run_and_record(options, options.day_start_ns.value_or(time_of_day_now_ns()), front_end);
}

void report_end(const ProgramEnd& end) {
    if (!end.message.empty()) tell_on_stderr(end.message);
}
