// Fuzzes the replay reader: any text is either a replay or a refusal with
// status 2 and a one-line message naming the file.
#include <cstdlib>
#include <string_view>

#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Replay replay = parse_replay(text, "fuzz.replay");
        if (replay.day_start_ns < 0 || replay.day_start_ns >= 86'400'000'000'000LL) std::abort();
        for (const ReplayEvent& event : replay.events)
            if (event.kind == ReplayEvent::await && event.until_ns < event.at_ns) std::abort();
    } catch (const ProgramEnd& end) {
        if (end.status != status_bad_argument || !end.message.starts_with("fuzz.replay") ||
            end.message.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
