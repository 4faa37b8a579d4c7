// What the program refuses before a game starts: script and replay files that
// are missing, empty, binary, enormous or a folder, and a window with no
// display to open. Each ends with one line naming what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_files.h"

namespace {

TEST(BadInput, ScriptAndReplayFilesThatAreNoneEndWithStatus2AndOneLine) {
    ScratchDirectory dir;
    auto made = [&](const char* name, const std::string& bytes) {
        write_file(dir.path / name, bytes);
        return name;
    };
    auto huge = [&](const char* name, const std::string& start) {
        write_file(dir.path / name, start);
        std::filesystem::resize_file(dir.path / name, 1LL << 32);  // sparse: no disk taken
        return name;
    };
    std::filesystem::create_directory(dir.path / "folder.txt");
    std::filesystem::create_directory(dir.path / "folder.replay");
    const struct {
        const char* option;
        const char* file;
        const char* complaint;  // what the line says of it, besides its name
    } cases[] = {
        {"--script", "missing.txt", "cannot read"},
        {"--script", made("empty.txt", ""), "empty"},
        {"--script", made("binary.txt", std::string("key Enter\n\0\x01\x02\xff", 14)), ""},
        {"--script", huge("huge.txt", ""), ""},
        {"--script", "folder.txt", ""},
        {"--replay", "missing.replay", "cannot read"},
        {"--replay", made("empty.replay", ""), "empty"},
        {"--replay", made("binary.replay", std::string("KEGLARIX replay 3\n\0\x01\x02", 21)), "binary"},
        {"--replay", huge("huge.replay", "KEGLARIX replay 3\n"), ""},
        {"--replay", "folder.replay", ""},
        // A wait to the end of time would run the game's clock over.
        {"--replay",
         made("far.replay",
              "KEGLARIX replay 3\nclock 28800000000000\n"
              "await 259820000 9223372036854775000 78:0\n"),
         ""},
    };
    for (const auto& c : cases) {
        ProgramRun run = run_keglarix(dir.path, {"--headless", c.option, c.file});
        EXPECT_EQ(run.status, 2) << c.file << ": " << run.err;
        EXPECT_TRUE(one_line(run.err)) << c.file << ": " << run.err;
        EXPECT_EQ(run.err.rfind("keglarix: " + std::string(c.file) + ":", 0), 0u) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << c.file << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "keglarix.scr"));
}

// The script is read as it plays, but every line is checked first: a bad line
// far down, past a whole game, is refused by its number before a key is
// pressed: the log holds no event and no table is written.
TEST(BadInput, ABadScriptLineAfterAWholeGameIsRefusedBeforeAnythingPlays) {
    ScratchDirectory dir;
    std::string script = "key N N\nkey 1\ntype Ann\nkey Enter\nkey 5\nkey N\n";
    for (int i = 0; i < 5000; ++i) script += "key Enter\n";
    write_file(dir.path / "long.txt", script + "dump\nkick the ball\nquit\n");
    ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "long.txt", "--clock", "08:00:00", "--log",
                                             "game.log"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "keglarix: long.txt:5008: unknown command \"kick\"\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(dir.path / "game.log"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "keglarix.scr"));
}

TEST(BadInput, NoDisplayForTheWindowEndsWithStatus1AndOneLine) {
#ifndef KEGLARIX_WINDOW
    GTEST_SKIP() << "built without the window";
#endif
    ScratchDirectory dir;
    const std::string runtime = (dir.path / "runtime").string();
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const struct {
        const char* what;
        std::vector<std::string> unset, set;
        const char* named;
    } cases[] = {
        // With a runtime directory, as a desktop session leaves it, and without:
        // either way the program's one line is all there is.
        {"a session without a display", {"DISPLAY", "WAYLAND_DISPLAY"}, {"XDG_RUNTIME_DIR=" + runtime}, "display"},
        {"no session", {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}, {}, "display"},
        {"nothing at all",
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"},
         {},
         "keglarix: cannot open a display"},
        // A display named but not there is named in the message.
        {"a display that is not there",
         {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"},
         {"DISPLAY=:7391"},
         "DISPLAY=:7391"},
    };
    for (const auto& c : cases) {
        // No leak check: what it would report is D-Bus's, made while SDL looks for a display.
        std::vector<std::string> set = c.set;
        set.push_back("ASAN_OPTIONS=detect_leaks=0");
        ProgramRun run = run_keglarix(dir.path, {"--clock", "08:00:00"}, c.unset, set);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
        EXPECT_TRUE(one_line(run.err)) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.what << ": " << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(runtime));
}

}  // namespace
