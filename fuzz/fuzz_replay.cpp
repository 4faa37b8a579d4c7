// Fuzzes the replay reader: any text is either a replay or a refusal with
// status 2 and a one-line message naming the file. A replay it takes is then
// played against the game, which must end normally or find it out of step.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "frontend/frontend.h"
#include "frontend/replay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A replay may reach the end of a game: its honours file goes in a
    // directory of our own.
    std::string directory = (std::filesystem::temp_directory_path() / "keglarix-fuzz-XXXXXX").string();
    if (!mkdtemp(directory.data()) || chdir(directory.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Replay replay;
    try {
        replay = parse_replay(text, "fuzz.replay");
    } catch (const ProgramEnd& end) {
        if (end.status != status_bad_argument || !end.message.starts_with("fuzz.replay") ||
            end.message.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (replay.day_start_ns < 0 || replay.day_start_ns >= 86'400'000'000'000LL) std::abort();
    for (const ReplayEvent& event : replay.events)
        if (event.kind == ReplayEvent::await && event.until_ns < event.at_ns) std::abort();
    std::int64_t day_start_ns = replay.day_start_ns;
    ReplayFrontEnd front_end(std::move(replay));
    ProgramEnd end = run_program(day_start_ns, front_end);
    bool out_of_step = end.status == status_runtime_error &&
                       end.message.find("out of step with the replay") != std::string::npos;
    if (!(end.status == status_normal || out_of_step)) std::abort();
    return 0;
}
