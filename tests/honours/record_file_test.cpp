// The honours file on the real file system: damaged files, failing file
// systems, links and modes, and the old file kept whole until the new one is in.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// The files of a directory other than the honours file itself.
std::vector<std::string> others_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename() != "keglarix.scr") names.push_back(entry.path().filename());
    return names;
}

// Runs the step expecting the program to end over the file, with the reason given.
void expect_file_failure(void (*step)(), int error) {
    const ProgramEnd end = ending_of(step);
    EXPECT_EQ(end.status, 1) << "the program went on";
    EXPECT_NE(end.message.find("keglarix.scr"), std::string::npos) << end.message;
    EXPECT_NE(end.message.find(std::strerror(error)), std::string::npos) << end.message;
}

void update_with_eve() {
    update_with_player("Eve", 170);
}

}  // namespace

class RecordFile : public HonoursTest {};

TEST_F(RecordFile, DamagedFilesAreReadAsText) {
    // The first part is given its length because it begins with a zero byte. Its 5 bytes and the
    // next 7 fill the name, and "-5ab" fills the score text, so this is exactly one record.
    const std::string odd = std::string("\0\x01\x1b\xff\xe9", 5) + "nn\x07xyz " + "-5ab";
    struct Case {
        const char* what;
        std::string bytes;
        Entries table;  // entries 1 to N as read: names and score texts, untrimmed
    };
    // The number of records is the length divided by 16, with halves rounded to the even number: 8
    // bytes give 0.5 and so 0, 24 give 1.5 and so 2, 40 give 2.5 and so 2. In the second case the
    // eight missing bytes are read as blanks.
    const Case cases[] = {
        {"half a record rounds to none", std::string(8, 'x'), {}},
        {"one and a half records round to two, the last filled with blanks",
         record("Ann", " 150") + "Bob 1234",
         {{"Ann         ", " 150"}, {"Bob 1234    ", "    "}}},
        {"two and a half records round to two",
         record("Ann", " 150") + record("Bob", " 120") + "Cat 9999",
         {{"Ann         ", " 150"}, {"Bob         ", " 120"}}},
        {"any bytes at all",
         odd + record("Huge", "9999"),
         {{odd.substr(0, 12), "-5ab"}, {"Huge        ", "9999"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("keglarix.scr", c.bytes);
        // Loading leaves the record file open, so it is closed here before the bytes on disk are
        // compared.
        load_honours();
        close_record_file();
        for (int k = 1; k <= 15; ++k) {
            // A place beyond the records read keeps its default entry, which is not the same as an
            // entry of blanks read from a file.
            HonoursEntry expected;
            if (k <= int(c.table.size())) expected = {c.table[k - 1].first, c.table[k - 1].second};
            EXPECT_EQ(game.honours_table[k].name, expected.name) << k;
            EXPECT_EQ(game.honours_table[k].score_text, expected.score_text) << k;
        }
        EXPECT_EQ(read_file("keglarix.scr"), c.bytes) << "reading alone changed the file";
    }
}

TEST_F(RecordFile, DamagedScoresAreRankedByTheirLeadingNumber) {
    // In single precision 1.1 is about 1.10000002, more than the double 1.1. Were the two
    // compared, the displaced F1 would go above F2 and F14 would fall out; as a tie F1 goes below
    // the others and falls out itself.
    Entries fractions;  // in single precision each ties with the others when carried
    for (int k = 1; k <= 14; ++k) fractions.emplace_back("F" + std::to_string(k), "1.1");
    const std::string huge = record("Huge", "9999");
    struct Case {
        const char* what;
        std::string before, after;
    };
    // Eve's 170 takes the second place in each case. The displaced entry is not entered again when
    // its score is 0 or less: "ab12" counts as 0 and drops out even though the -5 below it is
    // lower.
    const Case cases[] = {
        {"not a number is 0 and drops out when displaced", huge + record("Word", "ab12") + record("Minus", "-5"),
         padded(huge + record("Eve", " 170") + record("Minus", "-5"))},
        {"a negative score drops out when displaced", huge + record("Minus", "-5") + record("Word", "ab12"),
         padded(huge + record("Eve", " 170") + record("Word", "ab12"))},
        {"fractions tie in single precision, so the one displaced drops out", huge + records_of(fractions),
         huge + record("Eve", " 170") + records_of(Entries(fractions.begin() + 1, fractions.end()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("keglarix.scr", c.before);
        update_with_player("Eve", 170);
        EXPECT_EQ(read_file("keglarix.scr"), c.after);
    }
}

TEST_F(RecordFile, LongFilesAreCutToFifteenRecords) {
    Entries twenty;
    for (int k = 1; k <= 20; ++k) twenty.emplace_back("P" + std::to_string(k), std::to_string(300 - k));
    struct Case {
        const char* what;
        // Extending the file leaves a hole that takes no disk space. A length of 5 GiB does not
        // fit in 32 bits, where it would be taken for 1 GiB.
        long sparse_length;  // 0: the twenty records alone
    };
    for (const Case& c : {Case{"twenty records", 0}, Case{"beyond 4 GiB", 5L << 30}}) {
        SCOPED_TRACE(c.what);
        write_file("keglarix.scr", records_of(twenty));
        if (c.sparse_length) fs::resize_file("keglarix.scr", c.sparse_length);
        // A score of 1 is below the fifteenth, 285, so it stays out. The file is still written
        // back, with the first fifteen records and nothing after them.
        update_with_player("Eve", 1);
        EXPECT_EQ(read_file("keglarix.scr"), records_of(Entries(twenty.begin(), twenty.begin() + 15)));
    }
}

TEST_F(RecordFile, WritesReachTheFileOnlyAtTheClose) {
    write_file("keglarix.scr", records_of(three));
    open_record_file("keglarix.scr", 16);
    record_buffer = record("Eve", " 250");
    write_record(2);
    // The read replaces the buffer with Bob's record, not Eve's: a record written since the
    // opening is held back from reads as well as from the file.
    read_record(2);
    EXPECT_EQ(record_buffer, record("Bob", " 150"));
    EXPECT_EQ(read_file("keglarix.scr"), records_of(three));
    close_record_file();
    // Records 1 to the last one written make the new file.
    EXPECT_EQ(read_file("keglarix.scr"), records_of({three[0], {"Eve", "250"}}));
}

TEST_F(RecordFile, ReadingAloneLeavesTheFileAsItWas) {
    write_file("keglarix.scr", records_of(three));
    // A replacement is a different file with its own inode number, so an unchanged number shows
    // that the file was left in place, which equal bytes alone would not.
    struct stat before {
    }, after{};
    ::stat("keglarix.scr", &before);
    load_honours();
    close_record_file();
    ::stat("keglarix.scr", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_file("keglarix.scr"), records_of(three));
}

// The game writes its whole table back at every close: the file is replaced
// only where that changes it (here, records beyond the last one written).
TEST_F(RecordFile, ATableWrittenBackAsItStandsIsLeftAlone) {
    for (bool longer : {false, true}) {
        Entries stored = three;
        // With a fourth record in the file, writing back records 1 to 3 shortens it from 64 to 48
        // bytes. That is a change, so here the inode number must differ.
        if (longer) stored.push_back({"Dot", "50"});
        write_file("keglarix.scr", records_of(stored));
        struct stat before {
        }, after{};
        ::stat("keglarix.scr", &before);
        open_record_file("keglarix.scr", 16);
        for (int number = 1; number <= 3; ++number) {
            read_record(number);
            write_record(number);
        }
        close_record_file();
        ::stat("keglarix.scr", &after);
        EXPECT_EQ(after.st_ino == before.st_ino, !longer) << longer;
        EXPECT_EQ(read_file("keglarix.scr"), records_of(three)) << longer;
    }
}

TEST_F(RecordFile, AMissingFileIsCreatedEmptyAndALeftoverIsNeverRead) {
    // A file with the name pattern of an unfinished write holds a full table; none of it may turn
    // up in the new file or in the game state.
    write_file("keglarix.scr.new-Ab12Cd", records_of(three));
    ::umask(022);
    load_honours();
    close_record_file();
    EXPECT_EQ(read_file("keglarix.scr"), "");
    // A new file is asked for with mode 0666, from which the umask of 022 takes the write bits of
    // group and others.
    EXPECT_EQ(fs::status("keglarix.scr").permissions(), fs::perms(0644));
    EXPECT_EQ(game.honours_table[1].name, "");
}

TEST_F(RecordFile, TheOldFilesModeIsKept) {
    write_file("keglarix.scr", records_of(three));
    // Mode 0600 is narrower than what a new file usually gets, so it survives the replacement only
    // if it is carried over.
    fs::permissions("keglarix.scr", fs::perms(0600));
    update_with_player("Eve", 170);
    EXPECT_EQ(fs::status("keglarix.scr").permissions(), fs::perms(0600));
    EXPECT_EQ(others_in(directory), std::vector<std::string>{});
}

TEST_F(RecordFile, ALinkStaysAndTheFileItLeadsToIsReplaced) {
    fs::create_directory("store");
    struct Case {
        const char* what;
        bool target_exists;
    };
    for (const Case& c : {Case{"to a file", true}, Case{"to no file yet", false}}) {
        SCOPED_TRACE(c.what);
        // Removing a link leaves its target alone, so the link and the file it led to are removed
        // separately before each case.
        fs::remove("keglarix.scr");
        fs::remove("store/real.scr");
        if (c.target_exists) write_file("store/real.scr", records_of(three));
        fs::create_symlink("store/real.scr", "keglarix.scr");
        update_with_player("Eve", 170);
        // The link's own status is asked for, because fs::status would follow it and report the
        // target. A rename onto the link's name would have put a plain file here.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("keglarix.scr")));
        Entries after = c.target_exists ? Entries{three[0], {"Eve", "170"}, three[1], three[2]}
                                        : Entries{{"Eve", "170"}};
        EXPECT_EQ(read_file("store/real.scr"), file_of(after));
        // Both directories are checked for leftovers, the one holding the link and the one holding
        // the real file.
        EXPECT_EQ(others_in("store"), std::vector<std::string>{"real.scr"});
        EXPECT_EQ(others_in(directory), std::vector<std::string>{"store"});
    }
}

TEST_F(RecordFile, AFileSizeLimitHalfWayKeepsTheOldFile) {
    write_file("keglarix.scr", records_of(three));
    // The new table takes 240 bytes and the limit is 100, so writing fails part of the way
    // through. The old 48 bytes must still be there and the unfinished file gone.
    const ProgramEnd end = in_child(update_with_eve, {.as = std::nullopt, .file_size_limit = 100});
    EXPECT_EQ(end.status, 1) << end.message;
    EXPECT_NE(end.message.find(std::strerror(EFBIG)), std::string::npos) << end.message;
    EXPECT_EQ(read_file("keglarix.scr"), records_of(three));
    EXPECT_EQ(others_in(directory), std::vector<std::string>{});
}

TEST_F(RecordFile, APathThatIsADirectoryEndsTheProgram) {
    fs::create_directory("keglarix.scr");
    expect_file_failure(load_honours, EISDIR);
}

TEST_F(RecordFile, ANameLeadingToNoRegularFileSaysSo) {
    // Opening a pipe for reading normally blocks until there is a writer, and /dev/zero has no
    // end, so a kind of file other than a regular one has to be refused before it is read.
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    struct Case {
        const char* target;
        const char* message;
    };
    for (const Case& c :
         {Case{"pipe", "Cannot open the honours file keglarix.scr (pipe): not a regular file"},
          Case{"/dev/zero", "Cannot open the honours file keglarix.scr (/dev/zero): not a regular file"}}) {
        SCOPED_TRACE(c.target);
        fs::remove("keglarix.scr");
        fs::create_symlink(c.target, "keglarix.scr");
        const ProgramEnd end = ending_of(load_honours);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.message, c.message);
    }
}

TEST_F(RecordFile, ARenameThatFailsLeavesWhatWasThere) {
    write_file("keglarix.scr", records_of(three));
    load_honours();
    // The name is taken by a directory after the file has been opened, so loading succeeds and the
    // failure comes at the close, when a file cannot be renamed onto a directory.
    fs::remove("keglarix.scr");
    fs::create_directory("keglarix.scr");
    record_buffer = record("Eve", " 170");
    write_record(1);
    expect_file_failure(close_record_file, EISDIR);
    EXPECT_TRUE(fs::is_directory("keglarix.scr"));
    EXPECT_EQ(others_in(directory), std::vector<std::string>{});
}

TEST_F(RecordFile, ADirectoryRemovedUnderTheGameEndsTheProgram) {
    write_file("keglarix.scr", records_of(three));
    load_honours();
    // The removed directory is still the current one of this process, but no new file can be
    // created in it, which gives ENOENT.
    fs::remove_all(directory);
    // Writing one record is enough to make the close need a new file: one record of 16 bytes
    // differs from the 48 that were loaded.
    write_record(1);
    expect_file_failure(close_record_file, ENOENT);
}
