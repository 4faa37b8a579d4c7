// The program in a bad environment: a current directory it cannot write and
// a full disk under its output. Each ends with one line naming what is wrong.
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

// Runs the real program where its output or its directory fails it, and checks the exit status,
// the single line on standard error and the files left behind. The locked-directory tests share a
// fixture that writes a game script and makes an empty subdirectory to run in. They start the
// program through play, with a hook that prepares the child just before it. A hook that cannot do
// its work ends the child with 125, which play notes so that the test is skipped and not failed.
TEST(BadEnvironment, AFullDiskUnderTheLogOrTheDumpIsARuntimeError) {
    ScratchDirectory directory{ScratchDirectory::entered};
    write_file("game.txt", whole_game_script());
    write_file("dump.txt", "dump\n");
    // Linux fails every write to /dev/full for want of space, so no real disk has to be filled.
    ProgramRun log = run_keglarix(directory.path, {"--headless", "--script", "game.txt", "--log", "/dev/full"});
    EXPECT_EQ(log.status, 1) << log.err;
    EXPECT_TRUE(one_line(log.err)) << log.err;
    EXPECT_NE(log.err.find("/dev/full"), std::string::npos) << log.err;

    ProgramRun dump = run_keglarix(directory.path, {"--headless", "--script", "dump.txt"}, {}, {},
                                   output_to_full_disk);
    EXPECT_EQ(dump.status, 1) << dump.err;
    EXPECT_TRUE(one_line(dump.err)) << dump.err;
    // The dump command stands on the first line of its script, and the message must name that
    // place.
    EXPECT_NE(dump.err.find("dump.txt:1"), std::string::npos) << dump.err;
}

// Drops root for the child, so that the permissions of a directory stop it as
// they stop any user (root writes wherever it likes).
int as_nobody() {
    if (getuid() != 0) return 0;
    // The groups go first, because after setuid the process no longer has the right to change
    // them.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 125;
    return 0;
}

class UnwritableDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // The user the child turns into must be able to pass through this directory to reach the
        // locked one, and to read the script in it.
        std::filesystem::permissions(directory.path, std::filesystem::perms(0755));
        write_file("game.txt", whole_game_script());
        std::filesystem::permissions("game.txt", std::filesystem::perms(0644));
        std::filesystem::create_directory("locked");
    }
    ProgramRun play(const std::function<int()>& before_exec) {
        // The program runs one level down, so the script is given by its full path.
        ProgramRun end = run_keglarix(directory.path / "locked",
                                      {"--headless", "--script", (directory.path / "game.txt").string(), "--clock",
                                       "08:00:00"},
                                      {}, {}, before_exec);
        // 125 comes from a hook, 127 from a program that could not be started, for instance
        // because the other user cannot reach it. Only a flag is set, as GTEST_SKIP has to return
        // from the test body itself.
        if (end.status == 125 || end.status == 127) skipped = true;
        return end;
    }
    ScratchDirectory directory{ScratchDirectory::entered};
    bool skipped = false;
};

TEST_F(UnwritableDirectory, RefusesANewTableEndsWithTheHonoursMessageOrWritesTheTableInPlace) {
    // One record and 224 blanks make the table's full 240 bytes.
    const std::string table = honours_record("Zed", " 200") + std::string(224, ' ');
    const struct {
        const char* what;
        int table_mode;       // 0: no table yet
        int status;           // 2: refused before the game starts
        const char* message;  // empty: the game ends normally, the table updated
    } cases[] = {
        {"no table yet", 0, 2, "keglarix.scr: cannot hold the honours table (no file can be made in .: "},
        {"a table it may not write", 0644, 1, "Cannot write the honours file keglarix.scr"},
        {"a table it may write", 0666, 0, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::permissions("locked", std::filesystem::perms(0755));
        std::filesystem::remove("locked/keglarix.scr");
        if (c.table_mode) {
            write_file("locked/keglarix.scr", table);
            std::filesystem::permissions("locked/keglarix.scr", std::filesystem::perms(c.table_mode));
        }
        // Mode 0555 bars new names in the directory but not writing to a file already there, so
        // the table's own mode decides: 0666 lets the other user update it in place, 0644 lets
        // that user only read it.
        std::filesystem::permissions("locked", std::filesystem::perms(0555));
        ProgramRun end = play(as_nobody);
        if (skipped) GTEST_SKIP() << "cannot start the program as another user: " << end.err;
        std::string message = c.message;
        EXPECT_EQ(end.status, c.status) << c.what << ": " << end.err;
        if (!message.empty()) {
            EXPECT_TRUE(one_line(end.err)) << c.what << ": " << end.err;
            EXPECT_NE(end.err.find(message), std::string::npos) << c.what << ": " << end.err;
        }
        std::filesystem::permissions("locked", std::filesystem::perms(0755));
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("locked")) ++files;
        // The count also shows that no half-made table was left beside the real one.
        EXPECT_EQ(files, c.table_mode ? 1 : 0) << c.what;
        if (c.table_mode) {
            std::string after = read_file("locked/keglarix.scr");
            EXPECT_EQ(after.size(), 240u) << c.what;
            // The table must be unchanged exactly when a message is expected; in the case without
            // one the new score must have altered it.
            EXPECT_EQ(after == table, !message.empty()) << c.what << ": " << after;
        }
    }
}

TEST_F(UnwritableDirectory, ARemovedDirectoryEndsWithTheHonoursMessage) {
    // The program starts in the directory, which is then removed under it.
    std::string locked = (directory.path / "locked").string();
    // The child is already in the directory when the hook removes it, and keeps it as its current
    // directory though the path is gone. rmdir takes only an empty directory, which is why nothing
    // is written into it first.
    ProgramRun end = play([locked] { return rmdir(locked.c_str()) == 0 ? 0 : 125; });
    if (skipped) GTEST_SKIP() << "cannot remove the directory: " << end.err;
    EXPECT_EQ(end.status, 1) << end.err;
    EXPECT_TRUE(one_line(end.err)) << end.err;
    EXPECT_NE(end.err.find("Cannot open the honours file keglarix.scr"), std::string::npos) << end.err;
    EXPECT_FALSE(std::filesystem::exists(locked));
}

}  // namespace
