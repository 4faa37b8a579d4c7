// The honours table in the program itself: the S key at the first question on
// the text screen, with and without a usable file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_program.h"
#include "honours_fixture.h"

namespace {

// Runs the program headless in the current directory with the script given.
ProgramRun run_script(const std::string& script) {
    write_file("s.txt", script);
    ProgramRun run = run_keglarix(std::filesystem::current_path(),
                                  {"--headless", "--script", "s.txt", "--clock", "08:00:00"});
    std::filesystem::remove("s.txt");
    return run;
}

// No sound, no instructions, then S at the player set-up.
const std::string show_table = "key N\nkey N\nkey S\ndump\nkey Enter\nquit\n";

}  // namespace

class HonoursProgram : public HonoursTest {};

TEST_F(HonoursProgram, TheSKeyShowsTheTableAndCreatesTheFile) {
    write_file("keglarix.scr", record("Zed", " 200"));
    ProgramRun run = run_script(show_table);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Velmaron Lanes Top Fifteen"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 1   Zed            200"), std::string::npos) << run.out;
    std::filesystem::remove("keglarix.scr");
    run = run_script(show_table);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file("keglarix.scr"), "");
    EXPECT_TRUE(std::filesystem::is_regular_file("keglarix.scr"));
}

TEST_F(HonoursProgram, AFileThatCannotHoldTheTableIsRefusedBeforeTheGame) {
    std::filesystem::create_directory("keglarix.scr");
    ProgramRun run = run_script(show_table);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "keglarix: keglarix.scr: cannot hold the honours table (it is a directory)\n");
}
