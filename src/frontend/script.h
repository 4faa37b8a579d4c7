// Headless scripts: their commands, the keys they name, and the front end that
// plays one as fast as the game runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "screen/pc.h"

enum class ScriptVerb { key, type, push, wait, dump, png, quit };

struct ScriptCommand {
    ScriptVerb verb = ScriptVerb::quit;
    std::vector<Key> keys;     // key, type, push
    std::int64_t wait_ns = 0;  // wait
    std::string file;          // dump (empty: standard output), png
    int line = 0;
};

struct Script {
    std::string path;
    std::vector<ScriptCommand> commands;
};

// Parses a script's text; a bad line throws ProgramEnd with status 2 and
// "PATH:LINE: what is wrong".
Script parse_script(std::string_view text, const std::string& path);
// Reads and parses a script file.
Script load_script(const std::string& path);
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

private:
    const ScriptCommand* current() const;
    void next_command();
    bool carry_out_at_wait(const ScriptCommand& command);
    void write_dump(const ScriptCommand& command) const;
    void write_png_of(const ScriptCommand& command) const;

    Script script_;
    std::size_t index_ = 0;
    std::size_t key_index_ = 0;       // within a key or type command
    std::int64_t wait_start_ns_ = 0;  // when the current wait was reached
    bool awaiting_ = false;
};

int run_headless(const Options& options);
