// The honours file as players share it: tables of a group, directories that
// take no new file, games ending at the same moment, and the leftovers of games
// killed while writing. The permission cases run as a second user where the
// test runs as root.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "honours/honours.h"
#include "honours_fixture.h"
#include "test_pc.h"

namespace fs = std::filesystem;

namespace {

const Entries three = {{"Zed", "200"}, {"Bob", "150"}, {"Ann", "100"}};
// Eve's 170 falls between Zed's 200 and Bob's 150.
const std::string three_and_eve = file_of({three[0], {"Eve", "170"}, three[1], three[2]});

void update_with_eve() {
    update_with_player("Eve", 170);
}

// Gives the path its owner where the test may, and its mode.
void share(const fs::path& path, uid_t user, gid_t group, int mode) {
    // Changing an owner needs root. Otherwise the paths stay with the test's own user and the mode
    // bits alone make the case.
    if (::geteuid() == 0) give(path, user, group, mode);
    else fs::permissions(path, fs::perms(mode));
}

struct stat status_of(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status;
}

}  // namespace

class SharedTable : public HonoursTest {};

TEST_F(SharedTable, ATableOfAGroupKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users of one group need root to be had";
    // The two users have nothing in common but a supplementary group, so what either may do to the
    // other's table comes from the group bits.
    const Identity a{daemon_user, daemon_user, {users_group}};
    const Identity b{nobody_user, nogroup_group, {users_group}};
    give(directory, daemon_user, users_group, 0775);
    write_file("keglarix.scr", records_of(three));
    give("keglarix.scr", daemon_user, users_group, 0664);
    // User B may create files in this directory but may not give one to another owner. To keep
    // owner, group and mode, the table has to be changed in place. Status -1 means that the
    // routine came back.
    EXPECT_EQ(in_child(update_with_eve, {.as = b}).status, -1) << "user B's game";
    struct stat after = status_of("keglarix.scr");
    EXPECT_EQ(after.st_uid, daemon_user);
    EXPECT_EQ(after.st_gid, users_group);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    const ProgramEnd a_game = in_child([] { update_with_player("Cat", 190); }, {.as = a});
    EXPECT_EQ(a_game.status, -1) << "user A's game: " << a_game.message;
    EXPECT_EQ(read_file("keglarix.scr"), file_of({three[0], {"Cat", "190"}, {"Eve", "170"}, three[1], three[2]}));
    // A process that may set the owner replaces the table whole and keeps all three.
    const ino_t before = status_of("keglarix.scr").st_ino;
    update_with_player("Dan", 180);
    after = status_of("keglarix.scr");
    EXPECT_NE(after.st_ino, before) << "written in place, not replaced";
    EXPECT_EQ(after.st_uid, daemon_user);
    EXPECT_EQ(after.st_gid, users_group);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
}

TEST_F(SharedTable, AWritableTableInADirectoryThatTakesNoNewFileIsWrittenInPlace) {
    struct Case {
        const char* what;
        bool through_link;
    };
    share(directory, 0, 0, 0755);
    for (const Case& c : {Case{"the table itself", false}, Case{"a link to it", true}}) {
        SCOPED_TRACE(c.what);
        fs::create_directories("store");
        write_file("store/keglarix.scr", records_of(three));
        share("store/keglarix.scr", 0, 0, 0666);
        // The table can be written by everyone, but its directory takes no new file, so a
        // replacement cannot be prepared beside it.
        share("store", 0, 0, 0555);
        fs::path table = "store/keglarix.scr";
        if (c.through_link) {
            fs::create_directory("play");
            // The link's own directory does take new files for this user. What counts is the
            // directory of the file the link leads to, so the result must be the same as without a
            // link.
            share("play", nobody_user, nogroup_group, 0755);
            fs::create_symlink("../store/keglarix.scr", "play/keglarix.scr");
        }
        const fs::path place = c.through_link ? "play" : "store";
        const ProgramEnd end = in_child(
            [&] {
                // The directory is changed in the child, so the test itself stays where it was and
                // its relative paths keep their meaning.
                fs::current_path(place);
                update_with_eve();
            },
            {.as = unprivileged()});
        EXPECT_EQ(end.status, -1) << end.message;
        EXPECT_EQ(read_file(table), three_and_eve);
        // Without write permission on the directory, a test not running as root could not remove
        // the file in it.
        fs::permissions("store", fs::perms(0755));
        fs::remove_all("store");
        fs::remove_all("play");
    }
}

TEST_F(SharedTable, ATableThatCannotBeWrittenAtAllSaysSoAndStaysAsItWas) {
    write_file("keglarix.scr", records_of(three));
    share("keglarix.scr", 0, 0, 0444);
    // With the table read-only and its directory closed to new files, neither replacing it nor
    // writing in place is possible.
    share(directory, 0, 0, 0555);
    const ProgramEnd end = in_child(update_with_eve, {.as = unprivileged()});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message, "Cannot write the honours file keglarix.scr: " + std::string(std::strerror(EACCES)));
    EXPECT_EQ(read_file("keglarix.scr"), records_of(three));
}

TEST_F(SharedTable, ATableThatCanBeReadButNotWrittenIsShown) {
    write_file("keglarix.scr", records_of(three));
    share("keglarix.scr", 0, 0, 0444);
    share(directory, 0, 0, 0755);
    const ProgramEnd end = in_child(
        [] {
            feed({enter_key()});
            show_honours();
            // The child's memory is not the test's, so what it loaded is sent back as the message
            // of a ProgramEnd. The name still has its full 12 characters.
            throw ProgramEnd{0, "shown: " + game.honours_table[1].name};
        },
        {.as = unprivileged()});
    EXPECT_EQ(end.status, 0) << end.message;
    EXPECT_EQ(end.message, "shown: Zed         ");
    EXPECT_EQ(read_file("keglarix.scr"), records_of(three));
}

TEST_F(SharedTable, ADirectoryThatCannotBeReadStillCountsTheTableWritten) {
    write_file("keglarix.scr", records_of(three));
    share("keglarix.scr", nobody_user, nogroup_group, 0644);
    // Mode 0300 lets the user create and rename files in the directory but not list it or open it
    // for reading. Such a failure must not be reported as a failed update.
    share(directory, nobody_user, nogroup_group, 0300);
    const ProgramEnd end = in_child(update_with_eve, {.as = unprivileged()});
    EXPECT_EQ(end.status, -1) << end.message;
    EXPECT_EQ(read_file("keglarix.scr"), three_and_eve);
}

TEST_F(SharedTable, LeftoversOfGamesThatNoLongerRunAreRemoved) {
    // A child that has ended and been waited for supplies a process number that no longer runs;
    // the parent of the test supplies one that does.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = "keglarix.scr.new-" + std::to_string(gone) + "-0";
    const std::string running = "keglarix.scr.new-" + std::to_string(::getppid()) + "-3";
    // This ending has no process number in it, so nothing tells whether its writer still runs, and
    // the file is kept.
    const std::string foreign = "keglarix.scr.new-Ab12Cd";
    for (const std::string& name : {dead, running, foreign}) write_file(name, records_of(three));
    update_with_eve();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(read_file("keglarix.scr"), file_of({{"Eve", "170"}}));
}

TEST_F(SharedTable, GamesEndingTogetherAllEnterTheTable) {
    // Each pair: two games released at once onto an empty table.
    const int pairs = 60;
    int lost = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        fs::remove("keglarix.scr");
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t games[2];
        for (int g = 0; g < 2; ++g) {
            games[g] = ::fork();
            if (games[g] == 0) {
                ::close(gate[1]);
                char go;
                // The read returns when no writing end of the pipe is open any more. The children
                // close their own copies, so the parent's close after both forks releases the two
                // games together.
                [[maybe_unused]] ssize_t ignored = ::read(gate[0], &go, 1);
                // The end of the game is caught and turned into the exit status. The child must
                // leave here, or it would go on through the loop and start games of its own.
                ProgramEnd end = ending_of([g] { update_with_player(g ? "Two" : "One", 100 + g); });
                ::_exit(end.status == -1 ? 0 : 1);
            }
        }
        ::close(gate[0]);
        ::close(gate[1]);
        // Both games must have ended before the table is read, or a score still being written
        // would count as lost.
        for (pid_t child : games) {
            int raw = 0;
            ::waitpid(child, &raw, 0);
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "pair " << pair;
        }
        std::string table = read_file("keglarix.scr");
        // Whichever game comes first, the table must be the same: 101 above 100. One missing entry
        // makes the pair count as lost.
        if (table != file_of({{"Two", "101"}, {"One", "100"}})) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << pairs << " pairs";
}

// Another program (a stopped game, flock in a script) holds the table
// through the whole of two games: their scores wait beside it, and the next
// update that gets it enters them.
TEST_F(SharedTable, GamesThatFindTheTableHeldLeaveTheirScoresForTheNextUpdate) {
    write_file("keglarix.scr", records_of(three));
    // A flock belongs to the open file, not to the process, so a game that opens the table for
    // itself is kept out even though its child process inherits this descriptor.
    int holder = ::open("keglarix.scr", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The plus turns the lambda into a function pointer, giving both list elements one type.
    for (auto update : {update_with_eve, +[] { update_with_player("Dan", 160); }}) {
        const ProgramEnd end = in_child(update);
        EXPECT_EQ(end.status, -1) << end.message;
    }
    // The lock is advisory and does not stop this read, which shows the three old records while
    // both scores wait.
    EXPECT_EQ(read_file("keglarix.scr"), records_of(three)) << "written while another program held it";
    ::close(holder);
    // The children have ended, so closing the holder's descriptor released the lock. This update
    // enters its own 190 together with the waiting 170 and 160.
    update_with_player("Cat", 190);
    EXPECT_EQ(read_file("keglarix.scr"),
              file_of({three[0], {"Cat", "190"}, {"Eve", "170"}, {"Dan", "160"}, three[1], three[2]}));
    // The waiting scores must be gone once entered, or a later update would find them again.
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "keglarix.scr") << "left beside the table";
}
