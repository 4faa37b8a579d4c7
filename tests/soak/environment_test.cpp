// The program in a bad environment: no display for the window, a current
// directory it cannot write, a full disk under its output, and script or
// replay files that are missing, empty, binary or enormous. Each ends with one
// line naming what is wrong.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>

#include "child_program.h"
#include "soak_files.h"

namespace {

TEST(BadEnvironment, NoDisplayForTheWindowEndsWithOneLineAndStatus1) {
#ifndef KEGLARIX_WINDOW
    GTEST_SKIP() << "built without the window";
#endif
    ScratchDirectory directory{ScratchDirectory::entered};
    std::filesystem::create_directory("runtime");
    std::filesystem::permissions("runtime", std::filesystem::perms::owner_all);
    // With a runtime directory, as a desktop session leaves it, and without:
    // either way the program's one line is all there is.
    ProgramRun session = run_keglarix(directory.path, {"--clock", "08:00:00"}, {"DISPLAY", "WAYLAND_DISPLAY"},
                                      {"XDG_RUNTIME_DIR=" + (directory.path / "runtime").string(),
                                       "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(session.status, 1) << session.err;
    EXPECT_TRUE(one_line(session.err)) << session.err;
    EXPECT_NE(session.err.find("display"), std::string::npos) << session.err;

    ProgramRun bare = run_keglarix(directory.path, {"--clock", "08:00:00"},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"},
                                   {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(bare.status, 1) << bare.err;
    EXPECT_TRUE(one_line(bare.err)) << bare.err;
    EXPECT_TRUE(std::filesystem::is_empty(directory.path / "runtime"));
}

TEST(BadEnvironment, ScriptAndReplayFilesThatAreNoneEndWithStatus2) {
    ScratchDirectory directory{ScratchDirectory::entered};
    write_file("empty.txt", "");
    write_file("binary.txt", std::string("key Enter\n\0\x01\x02\xff", 14));
    write_file("empty.replay", "");
    write_file("binary.replay", std::string("KEGLARIX replay 2\n\0\x7f", 20));
    // A wait to the end of time would run the game's clock over.
    write_file("far.replay", "KEGLARIX replay 2\nclock 28800000000000\n"
                              "await 259820000 9223372036854775000 78:0\n");
    for (const char* huge : {"huge.txt", "huge.replay"}) {
        write_file(huge, "");
        std::filesystem::resize_file(huge, 1LL << 32);   // sparse: no disk taken
    }
    std::filesystem::create_directory("folder.txt");
    const struct {
        const char* option;
        const char* file;
    } cases[] = {
        {"--script", "missing.txt"}, {"--script", "empty.txt"},   {"--script", "binary.txt"},
        {"--script", "huge.txt"},    {"--script", "folder.txt"},  {"--replay", "missing.replay"},
        {"--replay", "empty.replay"}, {"--replay", "binary.replay"}, {"--replay", "huge.replay"},
        {"--replay", "far.replay"},
    };
    for (const auto& c : cases) {
        ProgramRun end = run_keglarix(directory.path, {"--headless", c.option, c.file});
        EXPECT_EQ(end.status, 2) << c.file << ": " << end.err;
        EXPECT_TRUE(one_line(end.err)) << c.file << ": " << end.err;
        EXPECT_NE(end.err.find(c.file), std::string::npos) << c.file << ": " << end.err;
    }
    EXPECT_FALSE(std::filesystem::exists("keglarix.scr"));
}

TEST(BadEnvironment, AFullDiskUnderTheLogOrTheDumpIsARuntimeError) {
    ScratchDirectory directory{ScratchDirectory::entered};
    write_file("game.txt", whole_game_script());
    write_file("dump.txt", "dump\n");
    ProgramRun log = run_keglarix(directory.path, {"--headless", "--script", "game.txt", "--log", "/dev/full"});
    EXPECT_EQ(log.status, 1) << log.err;
    EXPECT_TRUE(one_line(log.err)) << log.err;
    EXPECT_NE(log.err.find("/dev/full"), std::string::npos) << log.err;

    ProgramRun dump = run_keglarix(directory.path, {"--headless", "--script", "dump.txt"}, {}, {},
                                   output_to_full_disk);
    EXPECT_EQ(dump.status, 1) << dump.err;
    EXPECT_TRUE(one_line(dump.err)) << dump.err;
    EXPECT_NE(dump.err.find("dump.txt:1"), std::string::npos) << dump.err;
}

// Drops root for the child, so that the permissions of a directory stop it as
// they stop any user (root writes wherever it likes).
int as_nobody() {
    if (getuid() != 0) return 0;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 125;
    return 0;
}

class UnwritableDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::permissions(directory.path, std::filesystem::perms(0755));
        write_file("game.txt", whole_game_script());
        std::filesystem::permissions("game.txt", std::filesystem::perms(0644));
        std::filesystem::create_directory("locked");
    }
    ProgramRun play(const std::function<int()>& before_exec) {
        ProgramRun end = run_keglarix(directory.path / "locked",
                                      {"--headless", "--script", (directory.path / "game.txt").string(),
                                       "--clock", "08:00:00"},
                                      {}, {}, before_exec);
        if (end.status == 125 || end.status == 127) skipped = true;
        return end;
    }
    ScratchDirectory directory{ScratchDirectory::entered};
    bool skipped = false;
};

TEST_F(UnwritableDirectory, EndsWithTheHonoursMessageOrWritesTheTableInPlace) {
    const std::string table = honours_record("Zed", " 200") + std::string(224, ' ');
    const struct {
        const char* what;
        int table_mode;        // 0: no table yet
        const char* message;   // empty: the game ends normally, the table updated
    } cases[] = {
        {"no table yet", 0, "Cannot open the honours file keglarix.scr"},
        {"a table it may not write", 0644, "Cannot write the honours file keglarix.scr"},
        {"a table it may write", 0666, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::permissions("locked", std::filesystem::perms(0755));
        std::filesystem::remove("locked/keglarix.scr");
        if (c.table_mode) {
            write_file("locked/keglarix.scr", table);
            std::filesystem::permissions("locked/keglarix.scr", std::filesystem::perms(c.table_mode));
        }
        std::filesystem::permissions("locked", std::filesystem::perms(0555));
        ProgramRun end = play(as_nobody);
        if (skipped) GTEST_SKIP() << "cannot start the program as another user: " << end.err;
        std::string message = c.message;
        EXPECT_EQ(end.status, message.empty() ? 0 : 1) << c.what << ": " << end.err;
        if (!message.empty()) {
            EXPECT_TRUE(one_line(end.err)) << c.what << ": " << end.err;
            EXPECT_NE(end.err.find(message), std::string::npos) << c.what << ": " << end.err;
        }
        std::filesystem::permissions("locked", std::filesystem::perms(0755));
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("locked")) ++files;
        EXPECT_EQ(files, c.table_mode ? 1 : 0) << c.what;
        if (c.table_mode) {
            std::string after = read_file("locked/keglarix.scr");
            EXPECT_EQ(after.size(), 240u) << c.what;
            EXPECT_EQ(after == table, !message.empty()) << c.what << ": " << after;
        }
    }
}

TEST_F(UnwritableDirectory, ARemovedDirectoryEndsWithTheHonoursMessage) {
    // The program starts in the directory, which is then removed under it.
    std::string locked = (directory.path / "locked").string();
    ProgramRun end = play([locked] { return rmdir(locked.c_str()) == 0 ? 0 : 125; });
    if (skipped) GTEST_SKIP() << "cannot remove the directory: " << end.err;
    EXPECT_EQ(end.status, 1) << end.err;
    EXPECT_TRUE(one_line(end.err)) << end.err;
    EXPECT_NE(end.err.find("Cannot open the honours file keglarix.scr"), std::string::npos) << end.err;
    EXPECT_FALSE(std::filesystem::exists(locked));
}

}  // namespace
