// The shell's completion of the options: made from the option table the
// parser knows them by, and completing each of them in bash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "frontend/options.h"
#include "program_files.h"

namespace {

const std::filesystem::path script_file = KEGLARIX_SOURCE_DIR "/dist/keglarix.bash-completion";

// What bash's completion offers for the words after "keglarix" (the last one
// being completed), one a line, in the directory given.
std::vector<std::string> completions(const std::filesystem::path& dir, const std::vector<std::string>& words) {
    std::vector<std::string> command{
        "bash", "-c",
        ". /usr/share/bash-completion/bash_completion && . \"$1\" && shift &&"
        " COMP_WORDS=(keglarix \"$@\") && COMP_CWORD=$# &&"
        " COMP_LINE=\"${COMP_WORDS[*]}\" && COMP_POINT=${#COMP_LINE} &&"
        " _keglarix keglarix \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\";"
        " printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", script_file.string()};
    command.insert(command.end(), words.begin(), words.end());
    ProgramRun run = run_program_in(command, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether the text names the option whole, not only as the start of another.
bool mentions(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        char next = at + name.size() < text.size() ? text[at + name.size()] : ' ';
        if (next != '-' && !std::isalpha(static_cast<unsigned char>(next))) return true;
    }
    return false;
}

TEST(Completion, TheScriptIsTheOneTheOptionTableMakes) {
    EXPECT_EQ(read_file(script_file), bash_completion_script())
        << "dist/keglarix.bash-completion is out of date: cmake --build build --target completion";
}

// Each option of the table is one the parser takes (with a value of its kind)
// and the usage text tells of.
TEST(Completion, EveryOptionOfTheTableIsParsedAndShownInTheUsage) {
    for (const OptionName& option : option_names()) {
        std::vector<std::string> arguments{"--help", option.name};
        if (option.value == OptionName::file) arguments.push_back("f.txt");
        if (option.value == OptionName::number) arguments.push_back("2");
        if (option.value == OptionName::time) arguments.push_back("08:00:00");
        if (option.value == OptionName::address) arguments.push_back("http://127.0.0.1:8080/rooms/K7QM3XTA");
        // A server's address, then the replay to send it.
        if (std::string(option.name) == "--submit") arguments.push_back("f.rec");
        EXPECT_NO_THROW(parse_options(arguments)) << option.name;
        if (std::string(option.name).starts_with("--")) {
            EXPECT_TRUE(mentions(usage_text(), option.name)) << option.name;
        }
    }
}

TEST(Completion, BashCompletesEveryOptionAndTheFilesAfterOnesThatNameAFile) {
    ASSERT_TRUE(std::filesystem::exists("/usr/share/bash-completion/bash_completion"))
        << "the completion needs bash-completion (apt-get install bash-completion)";
    ScratchDirectory dir;
    write_file(dir.path / "game.txt", "quit\n");
    std::vector<std::string> offered = completions(dir.path, {"-"});
    EXPECT_EQ(offered.size(), option_names().size());
    for (const OptionName& option : option_names()) EXPECT_TRUE(has(offered, option.name)) << option.name;
    EXPECT_EQ(completions(dir.path, {"--hea"}), std::vector<std::string>{"--headless"});
    EXPECT_EQ(completions(dir.path, {"--headless", "--script", "ga"}), std::vector<std::string>{"game.txt"});
    EXPECT_EQ(completions(dir.path, {"--replay=ga"}), std::vector<std::string>{"game.txt"});
    // A number or a time is the player's to type.
    EXPECT_TRUE(completions(dir.path, {"--scale", ""}).empty());
    EXPECT_TRUE(completions(dir.path, {"--clock", ""}).empty());
}

}  // namespace
