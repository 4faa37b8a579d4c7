// The program from outside: its command line, exit statuses, and headless
// runs that come out the same byte for byte with the same starting clock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "program_files.h"

namespace {

// Runs the built program with a command line in a scratch directory and judges it by exit status,
// standard output, standard error and the files left behind. Relative names in the arguments and
// scripts refer to that directory, so a test first writes its input files there. Status 2 stands
// for a refused argument, script or file, and status 1 for a failure while running; both are
// expected with a single line of message. Table-driven tests pair arguments with a piece of text
// the message must contain, and the last test gathers everything a run produced to compare two
// runs.
TEST(Program, TellsItsVersionAndUsage) {
    ScratchDirectory dir;
    ProgramRun version = run_keglarix(dir.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "KEGLARIX " KEGLARIX_VERSION "\n");
    ProgramRun help = run_keglarix(dir.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the presence of each option is checked, so the wording and layout of the usage can
    // change freely.
    for (const char* option :
         {"--headless", "--script", "--clock", "--log", "--version", "--scale", "--fullscreen",
          "--integer-scaling", "--no-aspect", "--mute", "--record", "--replay"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(Program, ABadArgumentOrScriptLineEndsWithStatus2AndOneLine) {
    ScratchDirectory dir;
    // The bad key stands on the third line after an empty one, and the message must say
    // bad.txt:3:, so empty lines count in the numbering.
    write_file(dir.path / "bad.txt", "key Enter\n\nkey Sideways\n");
    write_file(dir.path / "good.txt", "quit\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--headless"}, "--script"},
        {{"--headless", "--script", "good.txt", "--clock", "7 am"}, "7 am"},
        {{"--headless", "--script", "bad.txt"}, "bad.txt:3:"},
        {{"--headless", "--script", "good.txt", "--log", "no/such/dir/game.log"}, "game.log"},
        {{"--headless", "--script", "good.txt", "--record", "no/such/dir/game.replay"}, "game.replay"},
        {{"--headless", "--replay", "bad.txt"}, "bad.txt:1: not a replay"},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_keglarix(dir.path, c.arguments);
        EXPECT_EQ(run.status, 2) << c.named;
        EXPECT_TRUE(one_line(run.err)) << run.err;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(run.err.rfind("keglarix: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
}

TEST(Program, HelpOrVersionThatCannotBeWrittenIsARuntimeError) {
    ScratchDirectory dir;
    for (const char* option : {"--help", "--version"}) {
        // The arguments are good and only the writing fails, hence status 1 below and not 2. The
        // program has to check its output before it ends, or it would report success with nothing
        // written.
        ProgramRun run = run_keglarix(dir.path, {option}, {}, {}, output_to_full_disk);
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_TRUE(one_line(run.err)) << run.err;
        EXPECT_NE(run.err.find("cannot write the standard output"), std::string::npos) << run.err;
    }
}

TEST(Program, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    ScratchDirectory dir;
    // A valid script, so that the run would go ahead if the clash of files were not noticed.
    const std::string script = "key N\nquit\n";
    const std::string replay = "KEGLARIX replay 1\nclock 0\n";
    write_file(dir.path / "s.txt", script);
    write_file(dir.path / "r.rec", replay);
    const std::string table(240, 'T');  // the table found here, not named
    write_file(dir.path / "keglarix.scr", table);
    std::filesystem::create_symlink("s.txt", dir.path / "link.txt");
    // A hard link is a second name with no path leading back to the first. Comparing resolved
    // names cannot find this clash; the identity of the file must be compared.
    std::filesystem::create_hard_link(dir.path / "s.txt", dir.path / "hard.txt");
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {{"--headless", "--script", "s.txt", "--log", "s.txt"}, "s.txt: the log"},
        {{"--headless", "--script", "s.txt", "--log", "link.txt"}, "link.txt: the log"},
        {{"--headless", "--script", "s.txt", "--log", "hard.txt"}, "hard.txt: the log"},
        {{"--headless", "--script", "s.txt", "--record", "./s.txt"}, "./s.txt: the replay to record"},
        {{"--headless", "--replay", "r.rec", "--log", "r.rec"}, "r.rec: the log"},
        {{"--headless", "--script", "s.txt", "--honours", "s.txt"}, "s.txt: the honours table"},
        {{"--headless", "--replay", "r.rec", "--honours", "r.rec"}, "r.rec: the honours table"},
        {{"--headless", "--script", "s.txt", "--log", "keglarix.scr"}, "keglarix.scr: the log"},
        {{"--headless", "--script", "s.txt", "--record", "keglarix.scr"}, "keglarix.scr: the replay to record"},
    };
    // The cases share one directory, so an input damaged by one case shows up in the later ones as
    // well.
    for (const Case& c : cases) {
        ProgramRun run = run_keglarix(dir.path, c.arguments);
        EXPECT_EQ(run.status, 2) << c.named;
        EXPECT_TRUE(one_line(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // The right message alone does not prove the input survived, since opening a file for
        // writing empties it at once. The contents are therefore read again after each refusal.
        EXPECT_EQ(read_file(dir.path / "s.txt"), script) << c.named;
        EXPECT_EQ(read_file(dir.path / "r.rec"), replay) << c.named;
        EXPECT_EQ(read_file(dir.path / "keglarix.scr"), table) << c.named;
    }
}

// Refused before the first key, where the run would otherwise lose what it
// writes: two outputs on one file, or a table that cannot be kept, whose
// game's scores would be lost at its end.
TEST(Program, FilesTheRunCouldNotKeepAreRefusedBeforeItStarts) {
    ScratchDirectory dir;
    write_file(dir.path / "s.txt", "key N\nquit\n");
    // The folder must exist for folder/../X to lead back to X, a file that does not exist yet. It
    // also serves as a table name that is a directory.
    std::filesystem::create_directory(dir.path / "folder");
    // Opening a pipe can block until something opens its other end, so the program has to look at
    // the kind of file first or this case could hang.
    ASSERT_EQ(::mkfifo((dir.path / "pipe.scr").c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {{"--log", "X", "--record", "X"}, "X: the replay to record would be written over the log"},
        {{"--log", "folder/../X", "--record", "X"}, "X: the replay to record"},
        {{"--honours", "no/such/dir/t.scr"}, "no/such/dir/t.scr: cannot hold the honours table"},
        {{"--honours", "folder"}, "folder: cannot hold the honours table (it is a directory)"},
        {{"--honours", "pipe.scr"}, "pipe.scr: cannot hold the honours table (it is not a regular file)"},
        {{"--honours", "/dev/full"}, "/dev/full: cannot hold the honours table"},
        {{"--honours", ""}, "--honours wants a file name"},
        {{"--honours", "X", "--log", "X"}, "X: the log would be written over the honours table"},
    };
    for (const Case& c : cases) {
        // Each case adds its options to the same headless run of a good script, so the refusal can
        // come only from the added options.
        std::vector<std::string> arguments = {"--headless", "--script", "s.txt"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProgramRun run = run_keglarix(dir.path, arguments);
        EXPECT_EQ(run.status, 2) << c.named << ": " << run.err;
        EXPECT_TRUE(one_line(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // Two outputs on X must be found out before either is opened, because opening one would
        // already create the file.
        EXPECT_FALSE(std::filesystem::exists(dir.path / "X")) << c.named;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "keglarix.scr")) << c.named;
    }
}

TEST(Program, AMessageQuotingTheScriptShowsNoControlCharacters) {
    ScratchDirectory dir;
    // The escape byte with [2J would clear a terminal if the message passed it on, and byte 7
    // would ring its bell.
    write_file(dir.path / "s.txt", "jump\x1b[2J\x07 now\n");
    ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "s.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(one_line(run.err)) << run.err;
    // Each control character becomes one question mark and the printable [2J between them stays.
    EXPECT_NE(run.err.find("jump?[2J?"), std::string::npos) << run.err;
}

TEST(Program, AFileTheScriptCannotWriteIsARuntimeError) {
    ScratchDirectory dir;
    write_file(dir.path / "s.txt", "png no/such/dir/shot.png\n");
    ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "s.txt", "--clock", "08:00:00"});
    // The script line itself is well formed and fails only when it is carried out, so the status
    // is 1, unlike a line that cannot be parsed. The message still names the script's line.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(one_line(run.err)) << run.err;
    EXPECT_NE(run.err.find("s.txt:1:"), std::string::npos) << run.err;
}

TEST(Program, InstallsTheProgramItsManualAndItsDesktopEntry) {
    ScratchDirectory dir;
    // The directory of the tested binary is taken as the build tree, which cmake --install needs
    // to find its install rules.
    std::filesystem::path build = std::filesystem::path(KEGLARIX_BINARY).parent_path();
    ProgramRun install = run_program_in({"cmake", "--install", build.string(), "--prefix", dir.path.string()},
                                        dir.path);
    // Nothing below makes sense without the installed files, so a failure here ends the test.
    ASSERT_EQ(install.status, 0) << install.err;
    for (const char* file : {
             "bin/keglarix",
#if defined(KEGLARIX_WINDOW)
                 "libexec/keglarix/keglarix-window",
#endif
                 "share/man/man6/keglarix.6", "share/man/man5/keglarix.conf.5", "share/doc/keglarix/README.md",
                 "share/applications/keglarix.desktop", "share/icons/hicolor/scalable/apps/keglarix.svg"
         })
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path / file)) << file;
    // The icon theme's PNG files, each of its size.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        Picture icon = read_png(dir.path / "share/icons/hicolor" / name / "apps/keglarix.png");
        EXPECT_EQ(icon.width, size) << name;
        EXPECT_EQ(icon.height, size) << name;
    }
    // The installed copy is run from its new place, which shows that it works outside the build
    // tree.
    ProgramRun version = run_program_in({(dir.path / "bin/keglarix").string(), "--version"}, dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "KEGLARIX " KEGLARIX_VERSION "\n");
    // The manual pages' headings name the same version, and their date as a date.
    for (auto [page, title] :
         {std::pair{"man6/keglarix.6", "KEGLARIX 6 "}, {"man5/keglarix.conf.5", "KEGLARIX.CONF 5 "}}) {
        std::string manual = read_file(dir.path / "share/man" / page);
        // The newline in the search ties .TH to the start of a line. It also means that the
        // heading cannot be the first line of the page.
        std::size_t heading = manual.find(std::string("\n.TH ") + title);
        ASSERT_NE(heading, std::string::npos) << page;
        // The line starts one past the newline found. With that newline at 100 and the next at
        // 150, this takes 49 characters from 101.
        std::string heading_line = manual.substr(heading + 1, manual.find('\n', heading + 1) - heading - 1);
        EXPECT_NE(heading_line.find(" \"KEGLARIX " KEGLARIX_VERSION "\" "), std::string::npos) << heading_line;
        // Skips ".TH " and the title with its closing space: for "KEGLARIX 6 " that is 4 + 11, so
        // the ten characters of the date begin at 15.
        std::string date = heading_line.substr(4 + std::string(title).size(), 10);
        // This checks the form only: a month 19 or a day 39 would pass.
        EXPECT_TRUE(std::regex_match(date, std::regex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]"))) << heading_line;
    }
    EXPECT_NE(read_file(dir.path / "share/applications/keglarix.desktop").find("Exec=keglarix"),
              std::string::npos);
}

// A headless run, and a look at the version or the usage, load nothing of
// SDL or X: those live in the window's program alone.
TEST(Program, RunsHeadlessWithoutTheWindowsLibraries) {
    ScratchDirectory dir;
    write_file(dir.path / "quit.txt", "dump\nquit\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--help"}, {"--headless", "--script", "quit.txt"}}) {
        // LD_DEBUG=files makes the dynamic loader report the files it loads on standard error,
        // mixed with the program's own messages.
        ProgramRun run = run_keglarix(dir.path, arguments, {}, {"LD_DEBUG=files"});
        EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
        // The C library must appear in the report. Otherwise a silent loader would let the checks
        // for absent libraries pass without proving anything.
        EXPECT_NE(run.err.find("libc.so"), std::string::npos) << "the loader says what it loads";
        for (const char* library : {"libSDL2", "libX11", "libxcb", "libasound", "libpulse"})
            EXPECT_EQ(run.err.find(library), std::string::npos) << arguments[0] << " loads " << library;
    }
}

// Every file a run leaves in its directory, with its output, by name.
std::vector<std::pair<std::string, std::string>> results(const std::filesystem::path& dir, const ProgramRun& run) {
    // The status and both streams are listed like files, so one loop can compare the whole outcome
    // of a run.
    std::vector<std::pair<std::string, std::string>> files{{"status", std::to_string(run.status)},
                                                           {"stdout", run.out},
                                                           {"stderr", run.err}};
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files.emplace_back(entry.path().filename().string(), read_file(entry.path()));
    // A directory is listed in no particular order; sorting lets two runs be compared entry by
    // entry.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Program, TheSameScriptAndClockGiveTheSameRunByteForByte) {
    const std::string script =
        "wait 1\n"
        "dump\n"
        "png first.png\n"
        "key Enter\n"
        "wait 0.5\n"
        "dump screens.txt\n"
        "key N\n"
        "png second.png\n"
        "key N Enter\n"
        "dump screens.txt\n";
    std::vector<std::pair<std::string, std::string>> runs[2];
    for (auto& files : runs) {
        // Each run gets a fresh directory, so files left by the first cannot influence the second.
        // The results are held in memory because the directory does not outlive the loop body.
        ScratchDirectory dir;
        write_file(dir.path / "s.txt", script);
        ProgramRun run = run_keglarix(dir.path, {"--headless", "--script", "s.txt", "--clock", "08:15:30.25",
                                                 "--log", "game.log"});
        EXPECT_EQ(run.status, 0) << run.err;
        files = results(dir.path, run);
    }
    // Equal sizes are required first, since the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].first, runs[1][i].first);
        // Comparing inside EXPECT_TRUE keeps the raw bytes of a picture out of the failure
        // message, which gives just the name.
        EXPECT_TRUE(runs[0][i].second == runs[1][i].second) << runs[0][i].first << " differs";
    }
    // Two runs that both wrote nothing would also be equal, so the rest checks that the script
    // really produced its picture and its dump.
    auto first = std::find_if(runs[0].begin(), runs[0].end(), [](auto& f) { return f.first == "first.png"; });
    ASSERT_NE(first, runs[0].end());
    EXPECT_FALSE(first->second.empty());
    auto out = std::find_if(runs[0].begin(), runs[0].end(), [](auto& f) { return f.first == "stdout"; });
    // Only the dump without a file name goes to standard output, giving 25 rows with a newline
    // each; the other two go to screens.txt.
    EXPECT_EQ(std::count(out->second.begin(), out->second.end(), '\n'), 25);  // one dumped screen
}

}  // namespace
