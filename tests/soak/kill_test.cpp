// The honours file survives the program being killed at any moment around the
// end of a game: after every SIGKILL it is exactly the old table or exactly
// the new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "child_program.h"
#include "soak_files.h"

namespace {

// Where a kill is aimed: as the log shows the first ball of the game or the
// game over (the program runs on while the log is read, so either table may be
// there), or as it shows the table written (the new one must be).
enum class Moment { during_game, at_game_over, after_update };

struct Outcome {
    bool seen = false;  // the log reached the moment before the kill
    std::string file;   // the honours file afterwards
};

class KilledGame : public ::testing::Test {
protected:
    void SetUp() override {
        write_file("script.txt", whole_game_script());
        old_table = honours_record("Zed", " 200") + honours_record("Cy", " 1");
        for (int k = 3; k <= 15; ++k) old_table += honours_record("", "");
    }

    // Runs the game from the old table, reading its log through a pipe, and
    // kills it at the moment after `yields` turns of the processor.
    Outcome run(Moment moment, int yields) {
        write_file("keglarix.scr", old_table);
        std::filesystem::remove("log.pipe");
        EXPECT_EQ(mkfifo("log.pipe", 0600), 0);
        ChildProgram child(keglarix_command({"--headless", "--script", "script.txt", "--clock", "08:00:00",
                                             "--log", "log.pipe"}),
                           directory.path);
        std::FILE* log = std::fopen("log.pipe", "r");
        Outcome outcome;
        const char* awaited = moment == Moment::during_game    ? "\"event\": \"ball\""
                              : moment == Moment::at_game_over ? "\"event\": \"game_over\""
                                                               : "\"event\": \"honours\"";
        char line[8192];
        while (log && std::fgets(line, sizeof line, log))
            if (std::strstr(line, awaited)) {
                outcome.seen = true;
                break;
            }
        for (int i = 0; i < yields; ++i) sched_yield();
        child.finish(true);
        if (log) std::fclose(log);
        outcome.file = read_file("keglarix.scr");
        return outcome;
    }

    ScratchDirectory directory{ScratchDirectory::entered};
    std::string old_table;
};

TEST_F(KilledGame, LeavesTheOldTableOrTheNewOneAtEveryMoment) {
    // The new table, from a run left to end by itself.
    write_file("keglarix.scr", old_table);
    ProgramRun whole = run_keglarix(directory.path,
                                    {"--headless", "--script", "script.txt", "--clock", "08:00:00"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string new_table = read_file("keglarix.scr");
    ASSERT_EQ(new_table.size(), 240u);
    ASSERT_NE(new_table, old_table) << "the game's score must enter the table";

    std::mt19937 random(20261223);
    int old_kept = 0, new_kept = 0, temporaries_left = 0;
    for (int kill = 0; kill < 300; ++kill) {
        int pick = static_cast<int>(random() % 10);
        Moment moment = pick == 0 ? Moment::during_game : pick == 1 ? Moment::after_update : Moment::at_game_over;
        int yields = static_cast<int>(random() % 400);
        Outcome outcome = run(moment, yields);
        ASSERT_TRUE(outcome.seen) << "kill " << kill << ": the log never reached the moment";
        bool is_old = outcome.file == old_table, is_new = outcome.file == new_table;
        ASSERT_TRUE(is_old || is_new) << "kill " << kill << " after " << yields
                                      << " yields: " << outcome.file.size() << " bytes, neither table";
        if (moment == Moment::after_update) {
            EXPECT_TRUE(is_new) << "kill " << kill;
        }
        (is_old ? old_kept : new_kept) += 1;
        // The new file has no name until it is whole and synced, so only a kill
        // in the moment between naming it and renaming it leaves it behind.
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string().starts_with("keglarix.scr.new-")) {
                std::filesystem::remove(entry.path());
                ++temporaries_left;
            }
    }
    std::cout << "old table kept " << old_kept << " times, new table " << new_kept << " times; a temporary left "
              << temporaries_left << " times\n";
    EXPECT_GT(old_kept, 0);
    EXPECT_GT(new_kept, 0);
    EXPECT_LE(temporaries_left, 30) << "killed games leave their half-made tables about";
}

}  // namespace
