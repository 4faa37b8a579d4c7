// Headless scripts: their commands, the keys they name, and the front end that
// plays one as fast as the game runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "screen/pc.h"

enum class ScriptVerb { key, type, push, wait, wait_turn, wait_seats, dump, png, quit };

struct ScriptCommand {
    ScriptVerb verb = ScriptVerb::quit;
    std::vector<Key> keys;     // key, type, push
    std::int64_t wait_ns = 0;  // wait
    int seats = 0;             // wait seats
    std::string file;          // dump (empty: standard output), png
    int line = 0;
};

// A script as it plays: every line is checked when it is read, and each
// command is taken from the text only when the run comes to it, so that a
// script of any length costs its text and one command. Copies share the text.
class Script {
public:
    Script(std::shared_ptr<const std::string> text, std::string path);
    const std::string& path() const { return path_; }
    // The next command, or none when the script is used up.
    std::optional<ScriptCommand> next();

private:
    std::shared_ptr<const std::string> text_;
    std::string path_;
    std::string_view rest_;  // the part of the text not yet carried out
    int line_ = 0;           // the last line taken
};

// Checks a script's text and returns the script, which holds the text (the
// first form without a copy); a bad line throws ProgramEnd with status 2 and
// "PATH:LINE: what is wrong".
Script parse_script(std::shared_ptr<const std::string> text, const std::string& path);
Script parse_script(std::string_view text, const std::string& path);
// Decodes the UTF-8 character at `at` and moves past it; U+FFFD when malformed.
char32_t next_code_point(std::string_view text, std::size_t& at);
// The key that types a character, in code page 437; none for control
// characters and characters the code page lacks.
std::optional<Key> typed_key(char32_t code_point);
// A key by its script name (Enter, Esc, Up, F1, Home, Tab, Ctrl+A, ..., or one
// character).
std::optional<Key> key_by_name(std::string_view name);
// Ctrl with a letter: the control character of the letter, with its scan code.
std::optional<Key> control_key(char letter);

// Plays a script: its keys at the game's waits, its pushes as soon as they
// are due, its waits on the game's clock.
class HeadlessFrontEnd : public FrontEnd {
public:
    explicit HeadlessFrontEnd(Script script);
    void await_key() override;
    void keep_pace() override;
    bool plays_tones() const override { return false; }

protected:
    // Puts the script's keys into the game, at a wait for a key or while it
    // is busy; a client of a room sends them to the server as well.
    virtual void give_keys(const std::vector<Key>& keys, bool at_wait);
    const ScriptCommand* current() const { return current_ ? &*current_ : nullptr; }
    void next_command();
    // Carries out a command at a wait for a key; true when a key is now queued.
    bool carry_out_at_wait(const ScriptCommand& command);
    // The pushes and the waits run out while the game is busy.
    void carry_out_when_busy();

private:
    void write_dump(const ScriptCommand& command) const;
    void write_png_of(const ScriptCommand& command) const;

    Script script_;
    std::optional<ScriptCommand> current_;
    std::size_t key_index_ = 0;       // within a key or type command
    std::int64_t wait_start_ns_ = 0;  // when the current wait was reached
    bool awaiting_ = false;
};

int run_headless(const Options& options);
