// Fuzzes the headless script reader: any text is either a script or a refusal
// with status 2 and a one-line message naming the file and line. A script
// that was taken gives every command as it plays, none of them refused.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "frontend/frontend.h"
#include "frontend/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Script> script;
    try {
        script.emplace(parse_script(text, "fuzz.txt"));
    } catch (const ProgramEnd& end) {
        if (end.status != status_bad_argument || !end.message.starts_with("fuzz.txt:") ||
            end.message.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    try {
        while (auto command = script->next()) {
            bool with_keys = command->verb == ScriptVerb::key || command->verb == ScriptVerb::type ||
                             command->verb == ScriptVerb::push;
            if (with_keys == command->keys.empty()) std::abort();
            if (command->verb == ScriptVerb::png && command->file.empty()) std::abort();
            if (command->wait_ns < 0) std::abort();
        }
    } catch (const ProgramEnd&) {
        std::abort();
    }
    return 0;
}
