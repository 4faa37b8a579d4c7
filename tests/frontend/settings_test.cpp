// The window's settings file: what it holds, how a damaged one is met, and
// how the command line stands in for it for one run.
#include <gtest/gtest.h>

#include "frontend/options.h"
#include "frontend/settings.h"
#include "program_files.h"

namespace {

TEST(Settings, TheFileHoldsEverySettingAndReadsBackTheSame) {
    Settings settings{1024, 768, true, false, true, 35, true, {{"pad_enter", "leftshoulder"}, {"key_up", "W"}}};
    std::string text = settings_text(settings);
    EXPECT_EQ(text.substr(text.find("width")),
              "width=1024\nheight=768\nfullscreen=yes\ninteger_scaling=no\naspect=square\nvolume=35\nmute=yes\n"
              "key_up=W\npad_enter=leftshoulder\n");
    Settings back = parse_settings(text);
    EXPECT_EQ(settings_text(back), text);
    // Unset: the defaults, no size, so that the window opens as large as fits,
    // and no binding.
    EXPECT_EQ(settings_text(Settings{}).substr(text.find("fullscreen") - 22),
              "fullscreen=no\ninteger_scaling=no\naspect=4:3\nvolume=100\nmute=no\n");
    EXPECT_EQ(settings_text(Settings{}).find("width"), std::string::npos);
}

TEST(Settings, KeysAndValuesMayHaveBlanksCommentsAndWindowsLineEnds) {
    Settings settings = parse_settings("# mine\r\n\n  volume = 0 \r\n\tfullscreen=no\n");
    EXPECT_EQ(settings.volume, 0);
    EXPECT_EQ(settings.fullscreen, false);
    EXPECT_FALSE(settings.width.has_value());
}

TEST(Settings, ADamagedFileNamesTheLineAndWhatIsWrong) {
    struct Case {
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
    };
    for (const Case& c : cases) {
        try {
            parse_settings(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.message, c.message);
        }
    }
}

TEST(Settings, ADamagedOrUnreadableFileIsOneLineOnStderrAndIgnored) {
    ScratchDirectory dir;
    write_file(dir.path / "damaged.conf", "volume=50\nfullscreen=maybe\n");
    std::filesystem::create_directory(dir.path / "folder.conf");
    for (const char* name : {"damaged.conf", "folder.conf"}) {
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

TEST(Settings, AreWrittenWholeIntoAFolderMadeForThem) {
    ScratchDirectory dir;
    std::filesystem::path path = dir.path / "config/keglarix/keglarix.conf";
    ASSERT_TRUE(write_settings(path, Settings{.volume = 20}));
    EXPECT_EQ(read_file(path), settings_text(Settings{.volume = 20}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    // Where it cannot be written: one line, and the game goes on.
    write_file(dir.path / "file", "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_settings(dir.path / "file/keglarix.conf", Settings{}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot write the settings"), std::string::npos) << err;
}

TEST(Settings, TheCommandLineWinsForARun) {
    Settings kept = parse_settings("width=800\nheight=600\nfullscreen=yes\nvolume=30\n");
    Options options = parse_options({"--windowed", "--volume", "70", "--no-aspect"});
    Settings run = overlay(kept, options.settings);
    EXPECT_EQ(run.volume, 70);
    // A binding changed in the window goes beside those kept.
    Settings bound = overlay(parse_settings("key_up=W\nkey_y=J\n"), Settings{.bindings = {{"key_y", "K"}}});
    EXPECT_EQ(bound.bindings, (std::map<std::string, std::string>{{"key_up", "W"}, {"key_y", "K"}}));
    EXPECT_EQ(run.fullscreen, false);
    EXPECT_EQ(run.width, 800);
    ViewSettings view = view_of(run, 0);
    EXPECT_EQ(view.width, 800);
    EXPECT_EQ(view.height, 600);
    EXPECT_FALSE(view.fullscreen);
    EXPECT_TRUE(view.square_pixels);
    EXPECT_FALSE(view.integer_scaling);
    EXPECT_EQ(view_of(run, 3).scale, 3);
}

}  // namespace
