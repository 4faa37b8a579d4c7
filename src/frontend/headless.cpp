// The headless front end: plays a script against the game as fast as it can.
#include <cstdio>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/picture_file.h"
#include "frontend/replay.h"
#include "frontend/script.h"

HeadlessFrontEnd::HeadlessFrontEnd(Script script) : script_(std::move(script)), current_(script_.next()) {}

// Moves on to the next command; a wait counts from the moment it is reached.
void HeadlessFrontEnd::next_command() {
    current_ = script_.next();
    key_index_ = 0;
    wait_start_ns_ = game_time_ns();
}

// The game waits for a key: carry out commands until one has put a key in
// the queue, or end the program when the script is used up.
void HeadlessFrontEnd::await_key() {
    awaiting_ = true;
    bool key_given = false;
    while (!key_given) {
        const ScriptCommand* command = current();
        if (!command) {
            awaiting_ = false;
            throw ProgramEnd{status_normal, ""};
        }
        key_given = carry_out_at_wait(*command);
    }
    awaiting_ = false;
}

void HeadlessFrontEnd::give_keys(const std::vector<Key>& keys, bool) {
    for (const Key& key : keys) press_key(key);
}

bool HeadlessFrontEnd::carry_out_at_wait(const ScriptCommand& command) {
    switch (command.verb) {
    case ScriptVerb::key:
    case ScriptVerb::type:
        give_keys({command.keys[key_index_]}, true);
        if (++key_index_ == command.keys.size()) next_command();
        return true;
    case ScriptVerb::push:
        give_keys(command.keys, true);
        next_command();
        return keys_waiting() > 0;
    case ScriptVerb::wait_turn:
    case ScriptVerb::wait_seats:
        // Alone at the keyboard, every turn is this script's.
        next_command();
        return false;
    case ScriptVerb::wait:
        // Nobody touches the keyboard: the time passes at once.
        advance_clock_to(wait_start_ns_ + command.wait_ns);
        next_command();
        return false;
    case ScriptVerb::dump:
        write_dump(command);
        next_command();
        return false;
    case ScriptVerb::png:
        write_png_of(command);
        next_command();
        return false;
    case ScriptVerb::quit: throw ProgramEnd{status_normal, ""};
    }
    return false;
}

// While the game is busy, only waits run out and pushed keys go in.
void HeadlessFrontEnd::keep_pace() {
    if (!awaiting_) carry_out_when_busy();
}

void HeadlessFrontEnd::carry_out_when_busy() {
    // The keys of every push due now go in together, as at one moment.
    std::vector<Key> pushed;
    while (const ScriptCommand* command = current()) {
        if (command->verb == ScriptVerb::wait && game_time_ns() >= wait_start_ns_ + command->wait_ns) {
            next_command();
        } else if (command->verb == ScriptVerb::push) {
            pushed.insert(pushed.end(), command->keys.begin(), command->keys.end());
            next_command();
        } else {
            break;
        }
    }
    if (!pushed.empty()) give_keys(pushed, false);
}

void HeadlessFrontEnd::write_dump(const ScriptCommand& command) const {
    std::string text = screen_text();
    if (command.file.empty()) {
        bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        if (std::fflush(stdout) != 0 || !written)
            throw ProgramEnd{status_runtime_error, script_.path() + ":" + std::to_string(command.line) +
                                                       ": cannot write the standard output"};
        return;
    }
    std::FILE* file = std::fopen(command.file.c_str(), "ab");
    bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written)
        throw ProgramEnd{status_runtime_error,
                         script_.path() + ":" + std::to_string(command.line) + ": cannot write " + command.file};
}

void HeadlessFrontEnd::write_png_of(const ScriptCommand& command) const {
    if (!write_png(command.file, render_picture()))
        throw ProgramEnd{status_runtime_error,
                         script_.path() + ":" + std::to_string(command.line) + ": cannot write " + command.file};
}

int run_headless(const Options& options) {
    ProgramEnd end;
    if (!options.replay_path.empty()) {
        ReplayFrontEnd front_end(ReplayReader(options.input_text, options.replay_path));
        end = run_program(front_end.day_start_ns(), front_end);
    } else {
        HeadlessFrontEnd front_end(parse_script(options.input_text, options.script_path));
        end = run_and_record(options, options.day_start_ns.value_or(time_of_day_now_ns()), front_end);
    }
    report_end(end);
    return end.status;
}
