// The window's settings file: what it holds, how a damaged one is met, and
// how the command line stands in for it for one run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "frontend/options.h"
#include "frontend/settings.h"
#include "program_files.h"

namespace {

TEST(Settings, TheFileHoldsEverySettingAndReadsBackTheSame) {
    // The values go in member order: width, height, fullscreen, integer scaling, square pixels,
    // volume, mute, bindings. The bindings are a sorted map, so key_up is written before pad_enter
    // though it is given after it.
    Settings settings{1024, 768, true, false, true, 35, true, {{"pad_enter", "leftshoulder"}, {"key_up", "W"}}};
    std::string text = settings_text(settings);
    EXPECT_EQ(text.substr(text.find("width")),
              "width=1024\nheight=768\nfullscreen=yes\ninteger_scaling=no\naspect=square\nvolume=35\nmute=yes\n"
              "key_up=W\npad_enter=leftshoulder\n");
    Settings back = parse_settings(text);
    // The two settings are compared through their text, so a value lost or changed in parsing
    // shows as a difference here.
    EXPECT_EQ(settings_text(back), text);
    // Unset: the defaults, no size, so that the window opens as large as fits,
    // and no binding.
    EXPECT_EQ(settings_text(Settings{}).substr(text.find("fullscreen") - 22),
              "fullscreen=no\ninteger_scaling=no\naspect=4:3\nvolume=100\nmute=no\n");
    EXPECT_EQ(settings_text(Settings{}).find("width"), std::string::npos);
}

TEST(Settings, KeysAndValuesMayHaveBlanksCommentsAndWindowsLineEnds) {
    // The carriage return must not become part of a value: a volume of "0 \r" has to read as 0.
    Settings settings = parse_settings("# mine\r\n\n  volume = 0 \r\n\tfullscreen=no\n");
    EXPECT_EQ(settings.volume, 0);
    EXPECT_EQ(settings.fullscreen, false);
    // A setting the text does not name stays empty, which differs from one set to 0 or no.
    EXPECT_FALSE(settings.width.has_value());
}

TEST(Settings, ABadLineNamesItsNumberAndWhatIsWrongAndDropsOnlyItself) {
    struct Case {
        // This is a std::string because one case has a zero byte inside, where a C string would
        // end. Its length of 10 is volume=1, the zero and the newline.
        std::string text;
        const char* message;
    } cases[] = {
        {"volume=101\n", "line 1: volume wants a whole number from 0 to 100"},
        {"# a\nvolume=loud\n", "line 2: volume wants a whole number from 0 to 100"},
        {"fullscreen=1\n", "line 1: fullscreen wants yes or no"},
        {"aspect=16:9\n", "line 1: aspect wants 4:3 or square"},
        {"width=12\n", "line 1: width wants a number of pixels from 200 to 16384"},
        {"colour=red\n", "line 1: unknown setting \"colour\""},
        {"mute=1\n", "line 1: mute wants yes or no"},
        {"key_jump=J\n", "line 1: unknown setting \"key_jump\""},
        {"pad_mute=A\n", "line 1: unknown setting \"pad_mute\""},
        {"key_up=\n", "line 1: key_up wants the name of a key or a button"},
        {"volume\n", "line 1: not a setting (key=value)"},
        {std::string("volume=1\0\n", 10), "line 1: not text"},
        {"volume=5\nwidth=800\n", "line 2: width without height"},
        {"height=600\n", "line 1: height without width"},
    };
    for (const Case& c : cases) {
        // Each bad line among good ones: the good ones are taken.
        std::vector<std::string> problems;
        // The later volume=40 also overrides the volume=5 of one case, since the last line for a
        // setting wins.
        Settings settings = parse_settings("integer_scaling=yes\n" + c.text + "volume=40\n", &problems);
        EXPECT_EQ(settings.integer_scaling, true) << c.text;
        EXPECT_EQ(settings.volume, 40) << c.text;
        // Half a size is no size: a width or a height alone leaves both unset.
        EXPECT_FALSE(settings.width || settings.height) << c.text;
        std::string message = c.message;
        message.replace(5, 1, std::to_string(std::stoi(message.substr(5)) + 1));
        // Comparing the whole list also shows that the bad line is reported once and the good ones
        // not at all.
        EXPECT_EQ(problems, std::vector<std::string>{message}) << c.text;
    }
}

TEST(Settings, TheReadmesExampleWithItsTrailingCommentsIsTaken) {
    std::vector<std::string> problems;
    // A # after a blank or a tab starts a comment, but one that is itself the value is kept: key_y
    // is bound to #, and the second # on that line starts the comment.
    Settings settings = parse_settings(
        "width=960              # the window's size in pixels (200 to 16384); none: as large as fits\n"
        "height=720\n"
        "fullscreen=no          # yes or no\n"
        "integer_scaling=no\t# yes or no\n"
        "aspect=square          # 4:3 or square\n"
        "volume=100             # 0 to 100\n"
        "key_y = #              # a key named by its character\n",
        &problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(settings.width, 960);
    EXPECT_EQ(settings.height, 720);
    EXPECT_EQ(settings.fullscreen, false);
    EXPECT_EQ(settings.integer_scaling, false);
    EXPECT_EQ(settings.square_pixels, true);
    EXPECT_EQ(settings.volume, 100);
    EXPECT_EQ(settings.bindings.at("key_y"), "#");
}

TEST(Settings, AFileThatCannotBeReadIsOneLineOnStderrAndIgnored) {
    ScratchDirectory dir;
    std::filesystem::create_directory(dir.path / "folder.conf");
    ASSERT_EQ(::mkfifo((dir.path / "pipe.conf").c_str(), 0644), 0);  // read blocking, it would never end
    // This is one long comment that would parse without a problem, so its complaint can come only
    // from its size.
    write_file(dir.path / "huge.conf", std::string(100000, '#'));
    for (const char* name : {"folder.conf", "pipe.conf", "huge.conf"}) {
        // The capture starts anew for each file, so the single newline counted below belongs to
        // that file alone.
        testing::internal::CaptureStderr();
        Settings settings = read_settings(dir.path / name);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(settings.volume.has_value()) << name;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("keglarix: " + (dir.path / name).string() + ": ", 0), 0u) << err;
        EXPECT_NE(err.find("ignored"), std::string::npos) << err;
    }
    // A missing file is no trouble: the defaults, in silence.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_settings(dir.path / "missing.conf").fullscreen.has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Settings, EachBadLineIsOneLineOnStderrWithNothingATerminalWouldObey) {
    ScratchDirectory dir;
    // Sent raw, the escape byte followed by [2J would clear the terminal. The message has a ? for
    // that byte and keeps the rest as plain text.
    write_file(dir.path / "damaged.conf", "volume=50\nfullscreen=maybe\nkey_\x1b[2J=x\n");
    testing::internal::CaptureStderr();
    Settings settings = read_settings(dir.path / "damaged.conf");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.volume, 50);
    const std::string file = "keglarix: " + (dir.path / "damaged.conf").string();
    EXPECT_EQ(err, file + ": line 2: fullscreen wants yes or no; that line is ignored\n" + file +
                       ": line 3: unknown setting \"key_?[2J\"; that line is ignored\n");
}

TEST(Settings, AreWrittenIntoAFolderMadeForThem) {
    ScratchDirectory dir;
    // Neither folder on the way exists yet, so two levels have to be made.
    std::filesystem::path path = dir.path / "config/keglarix/keglarix.conf";
    ASSERT_TRUE(write_settings(path, Settings{.volume = 20}));
    EXPECT_EQ(read_settings(path).volume, 20);
    // The settings file must be the folder's one entry; a temporary file left beside it would make
    // the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    // Where it cannot be written: one line, and the game goes on.
    write_file(dir.path / "file", "");
    testing::internal::CaptureStderr();
    // A regular file stands where the folder would have to be, so the write fails whatever the
    // user's permissions are.
    EXPECT_FALSE(write_settings(dir.path / "file/keglarix.conf", Settings{}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot write the settings"), std::string::npos) << err;
}

// Two windows, each changing a setting of its own over a file the player
// wrote through a link: both changes are there, and everything else as it was.
TEST(Settings, AWriteChangesOnlyItsOwnSettingsInTheFileALinkLeadsTo) {
    ScratchDirectory dir;
    const std::string mine = "# my settings\nvolume=30   # quiet\nkey_up=W\n";
    write_file(dir.path / "real.conf", mine);
    // A newly made file would usually get wider permissions, so a write that replaced this one
    // without keeping its mode would show at the end.
    std::filesystem::permissions(dir.path / "real.conf", std::filesystem::perms(0600));
    // The target is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    std::filesystem::create_symlink("real.conf", dir.path / "keglarix.conf");
    ASSERT_TRUE(write_settings(dir.path / "keglarix.conf", Settings{.volume = 70}));
    // This call sets fullscreen alone, so the volume of 70 survives only if the write starts from
    // what the file now holds.
    ASSERT_TRUE(write_settings(dir.path / "keglarix.conf", Settings{.fullscreen = true}));
    // Putting a new file in place of the link would leave real.conf with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "keglarix.conf"));
    // The volume changes within its line, whose comment stays, two blanks after the value.
    // Fullscreen had no line, so it is added at the end.
    EXPECT_EQ(read_file(dir.path / "real.conf"), "# my settings\nvolume=70  # quiet\nkey_up=W\nfullscreen=yes\n");
    EXPECT_EQ(std::filesystem::status(dir.path / "real.conf").permissions(), std::filesystem::perms(0600));
}

TEST(Settings, TheCommandLineWinsForARun) {
    Settings kept = parse_settings("width=800\nheight=600\nfullscreen=yes\nvolume=30\n");
    Options options = parse_options({"--windowed", "--volume", "70", "--no-aspect"});
    // Values set in the second argument win and the others come from the first: volume 70 replaces
    // 30, while the width of 800, which the command line does not name, comes through.
    Settings run = overlay(kept, options.settings);
    EXPECT_EQ(run.volume, 70);
    // A binding changed in the window goes beside those kept.
    Settings bound = overlay(parse_settings("key_up=W\nkey_y=J\n"), Settings{.bindings = {{"key_y", "K"}}});
    EXPECT_EQ(bound.bindings, (std::map<std::string, std::string>{{"key_up", "W"}, {"key_y", "K"}}));
    EXPECT_EQ(run.fullscreen, false);
    EXPECT_EQ(run.width, 800);
    // The view holds plain values, so a setting that neither side gave needs a default here:
    // integer scaling comes out false.
    ViewSettings view = view_of(run, 0);
    EXPECT_EQ(view.width, 800);
    EXPECT_EQ(view.height, 600);
    EXPECT_FALSE(view.fullscreen);
    EXPECT_TRUE(view.square_pixels);
    EXPECT_FALSE(view.integer_scaling);
    // The scale is kept apart from the settings in Options, so it is handed over as an argument of
    // its own.
    EXPECT_EQ(view_of(run, 3).scale, 3);
}

}  // namespace
