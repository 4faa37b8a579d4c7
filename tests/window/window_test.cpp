// The window under a virtual X display: it shows what the headless front end
// draws, takes keys from the X keyboard, and plays silently without a sound card.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "log_line.h"
#include "program_files.h"
#include "server/server_fixture.h"
#include "sound_file.h"
#include "window_seen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls an outside process or window until `ready`, for at most `seconds`.
template <typename Ready>
bool within(double seconds, Ready ready) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

bool have_program(const std::string& name) {
    return run_program_in({"sh", "-c", "command -v " + name}, ".").status == 0;
}

std::string on_display(const std::string& display, const std::string& command);

// An X server of our own. It takes the first display number nobody holds
// and writes it on its standard output once it takes connections, so two
// servers starting at once cannot end up on one display. It is ended with
// SIGTERM, so that it takes its lock with it.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& directory) {
        server_ = std::make_unique<ChildProgram>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen",
                                                                          "0", "1280x800x24", "-nolisten", "tcp",
                                                                          "-fp", "built-ins"},
                                                 directory);
        server_->until([&] { return server_->out().find('\n') != std::string::npos; }, std::chrono::seconds(10));
        std::string number = server_->out();
        number = number.substr(0, number.find('\n'));
        if (!server_->running() || number.empty()) return;
        name_ = ":" + number;
        if (!within(10, [&] { return !on_display(name_, "xdotool getdisplaygeometry").empty(); })) name_.clear();
    }
    ~VirtualDisplay() {
        if (!server_) return;
        server_->signal(SIGTERM);
        server_->finish();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProgram> server_;
    std::string name_;
};

// Runs a shell command on the virtual display; its first line of output.
std::string on_display(const std::string& display, const std::string& command) {
    std::string out = run_program_in({"sh", "-c", command}, ".", {}, {"DISPLAY=" + display}).out;
    std::string line = out.substr(0, out.find('\n'));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

int channel_gap(std::uint32_t a, std::uint32_t b) {
    int gap = 0;
    for (int shift : {0, 8, 16}) gap = std::max(gap, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return gap;
}

// Whether the pixel's eight neighbours have its colour, so that however the
// window scales and filters, the middle of it shows that colour alone.
bool amid_its_colour(const Picture& screen, int x, int y) {
    std::uint32_t colour = screen.pixels[std::size_t(y) * screen.width + x];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int nx = std::clamp(x + dx, 0, screen.width - 1), ny = std::clamp(y + dy, 0, screen.height - 1);
            if (screen.pixels[std::size_t(ny) * screen.width + nx] != colour) return false;
        }
    return true;
}

// How many pixels of the PC's picture the window shows in another colour,
// looking at the middle of each pixel (amid its own colour) as drawn 4:3 in
// the window; -1 when there is no picture.
long unlike_pixels(const Picture& window, const Picture& screen) {
    if (window.pixels.empty() || screen.pixels.empty()) return -1;
    int width = window.width, height = window.height;
    if (width * 3 > height * 4) width = height * 4 / 3;
    else height = width * 3 / 4;
    int left = (window.width - width) / 2, top = (window.height - height) / 2;
    long unlike = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            if (!amid_its_colour(screen, x, y)) continue;
            int wx = left + int((x + 0.5) * width / screen.width);
            int wy = top + int((y + 0.5) * height / screen.height);
            std::uint32_t shown = window.pixels[std::size_t(wy) * window.width + wx];
            if (channel_gap(shown, screen.pixels[std::size_t(y) * screen.width + x]) > 24) ++unlike;
        }
    return unlike;
}

// Whether everything outside the 4:3 frame of the window is black.
bool bars_are_black(const Picture& window) {
    int width = window.width, height = window.height;
    if (width * 3 > height * 4) width = height * 4 / 3;
    else height = width * 3 / 4;
    int left = (window.width - width) / 2, top = (window.height - height) / 2;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            bool inside = x >= left + 1 && x < left + width - 1 && y >= top + 1 && y < top + height - 1;
            if (!inside && (x < left - 1 || x > left + width || y < top - 1 || y > top + height) &&
                channel_gap(window.pixels[std::size_t(y) * window.width + x], 0) > 8)
                return false;
        }
    return true;
}

// The game in a window on a virtual display of 1280 x 800 with a window
// manager, beside the pictures a headless run with the same keys drew.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KEGLARIX_WINDOW
        GTEST_SKIP() << "built without the window";
#endif
        for (const char* program : {"Xvfb", "xdotool", "import", "evilwm", "xprop"})
            if (!have_program(program))
                GTEST_SKIP() << program << " is not installed (./build.sh test installs it)";
        std::string script = "png screen0.png\n";
        for (std::size_t i = 0; i < keys_.size(); ++i)
            script += "key " + keys_[i] + "\npng screen" + std::to_string(i + 1) + ".png\n";
        write_file(dir_.path / "script.txt", script);
        ProgramRun headless = run_keglarix(dir_.path,
                                           {"--headless", "--script", "script.txt", "--clock", "08:00:00"});
        ASSERT_EQ(headless.status, 0) << headless.err;

        display_ = std::make_unique<VirtualDisplay>(dir_.path);
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        std::string setting = "DISPLAY=" + display_->name();
        // The window manager first, and up, so that it does not catch the
        // game's window half made.
        const std::string count_windows = "xdotool search --name '.*' | wc -l";
        std::string windows_before = x(count_windows);
        // Only the server's built-in fonts are there, whatever the machine has.
        manager_ = std::make_unique<ChildProgram>(std::vector<std::string>{"evilwm", "-fn", "fixed"}, dir_.path,
                                                  std::vector<std::string>{}, std::vector<std::string>{setting});
        ASSERT_TRUE(within(10, [&] { return x(count_windows) != windows_before; }))
            << "evilwm did not start; it said: " << manager_->err();
        start_game({"--clock", "08:00:00", "--log", "window.log", "--record", "window.replay"});
    }

    // Starts the game with the arguments, and waits for its window to show
    // with a title that `title` (a pattern of xdotool's) finds.
    void start_game(const std::vector<std::string>& arguments, const std::string& title = "^KEGLARIX$") {
        game_ = std::make_unique<ChildProgram>(keglarix_command(arguments), dir_.path, std::vector<std::string>{},
                                               player_settings("DISPLAY=" + display_->name()));
        ASSERT_TRUE(within(15,
                           [&] {
                               window_ = x("xdotool search --onlyvisible --name '" + title + "'");
                               return !window_.empty();
                           }))
            << "no window appeared; the game " << (game_->running() ? "runs" : "ended")
            << ", and said: " << game_->err();
        x("xdotool windowfocus --sync " + window_);
        ASSERT_TRUE(drawn());
    }

    // Whether the window comes to show a picture of the game's: the window
    // shows before the program takes keys in it, and is black until then.
    bool drawn() {
        return within(15, [&] {
            Picture shown = shot();
            for (std::uint32_t pixel : shown.pixels)
                if (channel_gap(pixel, 0) > 64) return true;
            return false;
        });
    }

    // The game's surroundings: the display, no sound device, and the player's
    // folders in the test's directory.
    std::vector<std::string> player_settings(const std::string& display) const {
        return {display, "SDL_AUDIODRIVER=no-such-driver", "XDG_CONFIG_HOME=" + (dir_.path / ".config").string(),
                "XDG_DATA_HOME=" + (dir_.path / ".local/share").string()};
    }

    std::string x(const std::string& command) {
        return on_display(display_->name(), command);
    }
    void press(const std::string& key) {
        x("xdotool key --delay 50 " + key);
    }

    Picture shot() {
        std::string file = (dir_.path / "shot.png").string();
        x("import -window " + window_ + " " + file);
        return read_png(file);
    }

    // Whether the window comes to show the headless picture of screen n, 4:3
    // with black bars (a cursor cell may blink); the last shot taken.
    bool shows(int n, Picture& last) {
        Picture screen = read_png(dir_.path / ("screen" + std::to_string(n) + ".png"));
        long unlike = -1;
        bool shown = within(15, [&] {
            last = shot();
            unlike = unlike_pixels(last, screen);
            return unlike >= 0 && unlike <= 16 && bars_are_black(last);
        });
        if (!shown) ADD_FAILURE() << "screen " << n << ": " << unlike << " pixels differ";
        return shown;
    }
    bool shows(int n) {
        Picture last;
        return shows(n, last);
    }

    // Closes the window as the desktop does; the program ends normally.
    void close_window() {
        game_->signal(SIGTERM);
        ASSERT_TRUE(within(10, [&] { return !game_->running(); }));
        EXPECT_EQ(game_->status(), 0);
    }

    const std::vector<std::string> keys_{"n", "y"};  // sound no; instructions yes
    ScratchDirectory dir_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ChildProgram> manager_, game_;
    std::string window_;
};

TEST_F(Window, ShowsTheHeadlessPicturesAndTakesKeysFromTheDesktop) {
    ASSERT_TRUE(shows(0));
    // The window shows the game's icon, at several sizes for the window
    // manager to choose from.
    std::string icon = x("xprop -id " + window_ + " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | paste -s -");
    for (const char* size :
         {"Icon (16 x 16)", "Icon (32 x 32)", "Icon (48 x 48)", "Icon (64 x 64)", "Icon (128 x 128)"})
        EXPECT_NE(icon.find(size), std::string::npos) << size;
    press("n");
    ASSERT_TRUE(shows(1));
    press("y");
    ASSERT_TRUE(shows(2));

    // F12 saves the screen in the player's screenshot folder, and the game goes on.
    press("F12");
    Picture saved;
    ASSERT_TRUE(within(10, [&] {
        saved = read_png(dir_.path / ".local/share/keglarix/screenshots/keglarix-0001.png");
        return !saved.pixels.empty();
    }));
    // As the player sees it: the text screen at 4:3, 1280 x 960.
    ASSERT_EQ(saved.width, 1280);
    ASSERT_EQ(saved.height, 960);
    EXPECT_LE(unlike_pixels(saved, read_png(dir_.path / "screen2.png")), 16)  // the cursor may blink
        << "the screen before differs by " << unlike_pixels(saved, read_png(dir_.path / "screen1.png"));
    EXPECT_TRUE(shows(2));

    close_window();
    std::string err = game_->err();
    std::size_t first = err.find("no sound device");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("no sound device", first + 1), std::string::npos) << err;
    // Nothing but the game's own lines: the sound libraries' complaints stay out.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("keglarix: ", 0), 0u) << line;
}

// The window's notes go over the picture's corner for a moment, and are never
// part of the picture: a screenshot taken while one shows has none.
TEST_F(Window, NotesShowOverTheCornerOfThePictureAndNeverInTheScreenshot) {
    press("n");
    press("y");
    ASSERT_TRUE(shows(2));
    press("alt+Down");
    EXPECT_TRUE(within(5, [&] { return shows_note(shot(), "Volume 90 %"); }));
    press("F12");
    EXPECT_TRUE(within(5, [&] { return shows_note(shot(), "Saved keglarix-0001.png"); }));
    Picture saved = read_png(dir_.path / ".local/share/keglarix/screenshots/keglarix-0001.png");
    EXPECT_LE(unlike_pixels(saved, read_png(dir_.path / "screen2.png")), 16);  // the cursor may blink
    // Then it goes, and the picture shows whole again.
    EXPECT_TRUE(shows(2));
    EXPECT_FALSE(shows_note(shot(), "Saved keglarix-0001.png"));
    press("ctrl+F11");
    EXPECT_TRUE(within(5, [&] { return shows_note(shot(), "Integer scaling on", true); }));
    close_window();
}

// The Pause key holds the game where it stands: a key pressed meanwhile never
// reaches it, and after Pause again it goes on from the same question.
TEST_F(Window, PauseHoldsTheGameAndTheKeysPressedMeanwhile) {
    ASSERT_TRUE(shows(0));
    press("Pause");
    EXPECT_TRUE(within(5, [&] { return shows_note(shot(), "Paused"); }));
    press("n");
    press("Pause");
    EXPECT_TRUE(within(5, [&] { return shows_note(shot(), "Going on"); }));
    // Had the n gone in, this n would answer the second question.
    press("n");
    press("y");
    EXPECT_TRUE(shows(2));
    close_window();
}

// Keys bound in the settings file play as the keys they are bound to, and
// the mute key is the window's: the game sees nothing of either key's own.
TEST_F(Window, KeysBoundInTheSettingsPlayAndTheMuteKeyIsTheWindowsAlone) {
    close_window();
    std::filesystem::path settings = dir_.path / ".config/keglarix/keglarix.conf";
    std::filesystem::create_directories(settings.parent_path());
    write_file(settings, "key_n = K\nkey_y = J\nkey_esc = NoSuchKey\n");
    ASSERT_NO_FATAL_FAILURE(start_game({"--clock", "08:00:00", "--record", "bound.replay"}));
    ASSERT_TRUE(shows(0));
    press("alt+m");
    EXPECT_TRUE(within(5, [&] { return shows_note(shot(), "Sound off"); }));
    EXPECT_TRUE(within(5, [&] { return read_file(settings).find("\nmute=yes\n") != std::string::npos; }))
        << read_file(settings);
    press("k");
    ASSERT_TRUE(shows(1));
    press("j");
    ASSERT_TRUE(shows(2));
    close_window();
    // Only the keys bound to reached the game.
    std::string replay = read_file(dir_.path / "bound.replay");
    for (const char* key : {" 109:0", " 107:0", " 106:0"})
        EXPECT_EQ(replay.find(key), std::string::npos) << replay;
    // The bindings stay in the file the window wrote, as the player wrote them;
    // the bad one is said once.
    EXPECT_EQ(read_file(settings).rfind("key_n = K\nkey_y = J\nkey_esc = NoSuchKey\n", 0), 0u)
        << read_file(settings);
    std::string err = game_->err();
    EXPECT_NE(err.find("key_esc=NoSuchKey: SDL knows no key of that name"), std::string::npos) << err;
}

// Over the window the pointer hides once it has been still a while and shows
// again when it moves; while the window is fullscreen it never shows.
TEST_F(Window, ThePointerHidesWhenStillAndAlwaysWhileFullscreen) {
#ifndef KEGLARIX_XFIXES
    GTEST_SKIP() << "built without X's XFixes, which tells whether the pointer shows";
#endif
    std::string display = display_->name();
    x("xdotool mousemove --window " + window_ + " 100 100");
    ASSERT_TRUE(within(10, [&] { return !pointer_visible(display); })) << "the pointer never hid";
    x("xdotool mousemove --window " + window_ + " 200 150");
    EXPECT_TRUE(within(5, [&] { return pointer_visible(display); })) << "moved, the pointer stayed hidden";
    EXPECT_TRUE(within(10, [&] { return !pointer_visible(display); })) << "still, the pointer stayed";

    press("F11");
    ASSERT_TRUE(within(10, [&] { return shot().width == 1280; })) << "no fullscreen";
    // Moved, and then a key whose note shows the window has taken the motion.
    x("xdotool mousemove --window " + window_ + " 300 200");
    press("alt+Down");
    ASSERT_TRUE(within(5, [&] { return shows_note(shot(), "Volume 90 %"); }));
    EXPECT_FALSE(pointer_visible(display));
    close_window();
}

TEST_F(Window, ResizingAndFullscreenKeep4To3AndTheGameNeverNotices) {
    press("n");
    press("y");
    ASSERT_TRUE(shows(2));  // "Press any key to continue": a stray Enter would go on

    x("xdotool windowsize " + window_ + " 900 500");
    Picture last;
    ASSERT_TRUE(shows(2, last));
    EXPECT_EQ(last.width, 900);
    EXPECT_EQ(last.height, 500);
    // The window keeps what the player chose for the next run.
    std::filesystem::path settings = dir_.path / ".config/keglarix/keglarix.conf";
    EXPECT_TRUE(within(5, [&] {
        return read_file(settings).find("width=900\nheight=500\n") != std::string::npos;
    })) << read_file(settings);

    press("alt+Return");
    ASSERT_TRUE(within(10, [&] { return shot().width == 1280; })) << "no fullscreen";
    ASSERT_TRUE(shows(2, last));
    EXPECT_EQ(last.height, 800);
    std::string full = read_file(settings);
    EXPECT_NE(full.find("width=900\nheight=500\nfullscreen=yes\n"), std::string::npos) << full;

    press("F11");
    ASSERT_TRUE(within(10, [&] { return shot().width == 900; })) << "still fullscreen";
    ASSERT_TRUE(shows(2));
    EXPECT_NE(read_file(settings).find("width=900\nheight=500\nfullscreen=no\n"), std::string::npos);
    // The volume keys belong to the window as well: the game sees nothing of them.
    press("alt+Down alt+Down");
    EXPECT_TRUE(within(5, [&] { return read_file(settings).find("volume=80\n") != std::string::npos; }))
        << read_file(settings);
    // So do integer scaling and the aspect, each turned on and off again.
    for (const char* setting : {"integer_scaling=yes", "integer_scaling=no", "aspect=square", "aspect=4:3"}) {
        press(std::string(setting).starts_with("integer") ? "ctrl+F11" : "ctrl+F12");
        EXPECT_TRUE(within(5, [&] { return read_file(settings).find(setting) != std::string::npos; }))
            << setting << ": " << read_file(settings);
    }
    ASSERT_TRUE(shows(2));
    close_window();
}

TEST_F(Window, OpensAsTheSettingsSayWithTheCommandLineWinningAndADamagedFileIgnored) {
    close_window();
    std::filesystem::path settings = dir_.path / ".config/keglarix/keglarix.conf";
    std::filesystem::create_directories(settings.parent_path());
    write_file(settings, "# by hand\nwidth=700\nheight=450\nvolume=40\n");
    std::string said;  // what the last game wrote on its standard error
    int height = 0;    // the last window's
    auto window_width = [&](const std::vector<std::string>& arguments) {
        ChildProgram game(keglarix_command(arguments), dir_.path, {},
                          player_settings("DISPLAY=" + display_->name()));
        int width = 0;
        within(15, [&] {
            window_ = x("xdotool search --onlyvisible --name '^KEGLARIX$'");
            Picture seen = window_.empty() ? Picture{} : shot();
            width = seen.width;
            height = seen.height;
            return width > 0;
        });
        game.signal(SIGTERM);
        within(10, [&] { return !game.running(); });
        said = game.err();
        return width;
    };
    EXPECT_EQ(window_width({}), 700);
    EXPECT_EQ(window_width({"--scale", "1"}), 320);
    // Nothing changed in the window: the file stays as the player wrote it.
    EXPECT_EQ(read_file(settings), "# by hand\nwidth=700\nheight=450\nvolume=40\n");

    // A size saved on a larger desktop (or by hand) is fitted into this one's 1280 x 800, at 4:3.
    write_file(settings, "width=16384\nheight=16384\n");
    EXPECT_EQ(window_width({}), 1013);
    EXPECT_EQ(height, 759);
    EXPECT_EQ(window_width({"--scale", "16"}), 1013);

    write_file(settings, "width=700\nheight=tall\n");
    EXPECT_GT(window_width({}), 0);
    EXPECT_EQ(said.rfind("keglarix: " + settings.string() + ": line 2: height wants a number of pixels", 0), 0u)
        << said;

    // A settings folder that cannot be made is named once, however often a setting changes.
    write_file(dir_.path / "not-a-folder", "");
    std::vector<std::string> blocked = player_settings("DISPLAY=" + display_->name());
    blocked.push_back("XDG_CONFIG_HOME=" + (dir_.path / "not-a-folder").string());
    ChildProgram game(keglarix_command({}), dir_.path, {}, blocked);
    ASSERT_TRUE(within(15, [&] {
        window_ = x("xdotool search --onlyvisible --name '^KEGLARIX$'");
        return !window_.empty();
    }));
    x("xdotool windowfocus --sync " + window_);
    ASSERT_TRUE(drawn());
    for (const char* size : {"700 500", "800 600"}) x("xdotool windowsize " + window_ + " " + size);
    press("alt+Down");
    EXPECT_TRUE(within(5, [&] { return game.err().find("cannot write the settings") != std::string::npos; }));
    std::string err = game.err();
    EXPECT_EQ(err.find("cannot write the settings"), err.rfind("cannot write the settings")) << err;
    EXPECT_TRUE(game.running());
}

TEST_F(Window, AGameRecordedInTheWindowPlaysBackTheSameHeadless) {
    for (const char* key : {"n", "n"}) press(key);
    // The speed is measured in real time; then the players are asked for.
    ASSERT_TRUE(
        within(20, [&] { return !log_events_so_far(read_file(dir_.path / "window.log"), "calibrated").empty(); }));
    for (const char* key : {"1", "Return", "A", "n", "n", "Return", "7", "Return", "n"}) press(key);
    ASSERT_TRUE(
        within(15, [&] { return !log_events_so_far(read_file(dir_.path / "window.log"), "prompt").empty(); }));
    close_window();

    ProgramRun replay = run_keglarix(dir_.path,
                                     {"--headless", "--replay", "window.replay", "--log", "replay.log"});
    EXPECT_EQ(replay.status, 0) << replay.err;
    std::string live = read_file(dir_.path / "window.log");
    const std::vector<LogLine> setups = log_events(live, "setup");
    ASSERT_EQ(setups.size(), 1u) << live;
    EXPECT_EQ(setups[0].texts("names"), std::vector<std::string>{"Ann"});
    EXPECT_EQ(read_file(dir_.path / "replay.log"), live);

    // In the window the replay plays in real time, and ends where the live run did.
    ChildProgram again(keglarix_command({"--replay", "window.replay", "--log", "again.log"}), dir_.path, {},
                       player_settings("DISPLAY=" + display_->name()));
    ASSERT_TRUE(within(60, [&] { return !again.running(); }));
    EXPECT_EQ(again.status(), 0);
    EXPECT_EQ(read_file(dir_.path / "again.log"), live);
}

// A replay played headless in this process, keeping every tone the
// speaker was given, in order.
class ToneKeeper : public FrontEnd {
public:
    explicit ToneKeeper(ReplayFrontEnd& replay) : replay_(replay) {}
    void await_key() override {
        keep();
        replay_.await_key();
    }
    void keep_pace() override {
        keep();
        replay_.keep_pace();
    }
    void key_taken(const Key& key) override { replay_.key_taken(key); }
    void keep() {
        for (const Tone& tone : take_tones()) tones.push_back(tone);
    }
    std::vector<Tone> tones;

private:
    ReplayFrontEnd& replay_;
};

std::vector<Tone> tones_of_replay(const std::filesystem::path& path) {
    ReplayFrontEnd replay(load_replay(path.string()));
    ToneKeeper keeper(replay);
    run_program(replay.day_start_ns(), keeper);
    keeper.keep();
    return keeper.tones;
}

// Silences shorter than this (in samples) do not part two stretches of sound.
constexpr std::size_t parting_silence = 10;

// The sound the speaker makes of tones: those less than a parting silence
// apart sound as one stretch; each tone lasts its length in whole samples.
struct ToneStretch {
    std::size_t length = 0;
    std::vector<int> frequencies;
};

std::vector<ToneStretch> stretches_of_tones(const std::vector<Tone>& tones) {
    const double sample_ns = 1e9 / sound_rate;
    std::vector<ToneStretch> stretches;
    std::int64_t last_end = 0;
    for (const Tone& tone : tones) {
        if (stretches.empty() || (tone.start_ns - last_end) / sample_ns >= parting_silence)
            stretches.emplace_back();
        stretches.back().length += std::size_t(std::llround((tone.end_ns - tone.start_ns) / sample_ns));
        stretches.back().frequencies.push_back(tone.frequency);
        last_end = tone.end_ns;
    }
    return stretches;
}

// What a stretch of the game's sound is: beeps, a step of the delivery, the
// gutter tune or the crash tune.
std::string kind_of(const ToneStretch& stretch) {
    const std::vector<int>& f = stretch.frequencies;
    if (std::all_of(f.begin(), f.end(), [](int hz) { return hz == 880; })) return "beep";
    if (f == std::vector<int>{98}) return "step";
    if (f == std::vector<int>{123, 98}) return "gutter";
    if (f == std::vector<int>{98, 110, 65, 87, 123, 73}) return "crash";
    return "other";
}

// How often each of Xlib's own messages and the game's line on a lost display
// stand in what the programs said.
struct XComplaints {
    int xlib = 0, ours = 0;
};
XComplaints x_complaints(const std::string& err) {
    XComplaints found;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        found.xlib += line.find("X Error") != std::string::npos || line.find("XIO") != std::string::npos;
        found.ours += line == "keglarix: the connection to the X display was lost";
    }
    return found;
}

TEST_F(Window, AWindowDestroyedByAnotherClientEndsTheProgramAsClosingItDoes) {
    ASSERT_TRUE(shows(0));
    x("xdotool windowclose " + window_);
    ASSERT_TRUE(within(10, [&] { return !game_->running(); })) << game_->err();
    EXPECT_EQ(game_->status(), 0);
    std::string err = game_->err();
    EXPECT_EQ(x_complaints(err).xlib, 0) << err;
}

// The window manager's close (evilwm's Ctrl+Alt+Escape) asks the window to
// close through its protocols, as a desktop's close button does.
TEST_F(Window, TheWindowManagersCloseEndsTheProgramAsClosingItDoes) {
    ASSERT_TRUE(shows(0));
    x("xdotool mousemove --window " + window_ + " 100 100");
    press("ctrl+alt+Escape");
    ASSERT_TRUE(within(10, [&] { return !game_->running(); })) << "the game runs on";
    EXPECT_EQ(game_->status(), 0) << game_->err();
}

// A name typed with a dead key goes in composed, as the desktop's input
// method makes it: an acute accent, then e, is one letter.
TEST_F(Window, ANameTypedWithADeadKeyGoesInComposed) {
    close_window();
    x("setxkbmap -layout us -variant intl");
    std::vector<std::string> settings = player_settings("DISPLAY=" + display_->name());
    settings.insert(settings.end(), {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
    game_ = std::make_unique<ChildProgram>(keglarix_command({"--clock", "08:00:00", "--log", "named.log"}),
                                           dir_.path, std::vector<std::string>{}, settings);
    ASSERT_TRUE(within(15, [&] {
        window_ = x("xdotool search --onlyvisible --name '^KEGLARIX$'");
        return !window_.empty();
    }));
    x("xdotool windowfocus --sync " + window_);
    ASSERT_TRUE(drawn());
    for (const char* key : {"n", "n"}) press(key);
    ASSERT_TRUE(
        within(20, [&] { return !log_events_so_far(read_file(dir_.path / "named.log"), "calibrated").empty(); }));
    for (const char* key : {"1", "Return", "J", "o", "s", "dead_acute", "e", "Return", "7", "Return", "n"})
        press(key);
    ASSERT_TRUE(
        within(15, [&] { return !log_events_so_far(read_file(dir_.path / "named.log"), "prompt").empty(); }));
    close_window();
    const std::vector<LogLine> setups = log_events(read_file(dir_.path / "named.log"), "setup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].texts("names"), std::vector<std::string>{"Jos\xC3\xA9"});
}

// Two game windows opened without a window manager, so that the newer one
// covers the older: the older, destroyed without the focus and with nothing
// to draw, ends its program as closing it does, and the other plays on.
TEST_F(Window, ACoveredWindowDestroyedByAnotherClientEndsItsProgram) {
    close_window();
    manager_->signal(SIGTERM);
    ASSERT_TRUE(within(10, [&] { return !manager_->running(); }));
    auto open_game = [&](std::string& id, const std::string& other) {
        auto game = std::make_unique<ChildProgram>(keglarix_command({"--clock", "08:00:00"}), dir_.path,
                                                   std::vector<std::string>{},
                                                   player_settings("DISPLAY=" + display_->name()));
        within(15, [&] {
            id = x("xdotool search --onlyvisible --name '^KEGLARIX$' | grep -vx '" + other + "'");
            return !id.empty();
        });
        window_ = id;
        shows(0);  // its first picture drawn
        return game;
    };
    std::string older, newer;
    auto covered = open_game(older, "none");
    auto covering = open_game(newer, older);
    ASSERT_FALSE(older.empty() || newer.empty()) << covered->err() << covering->err();
    x("xdotool windowfocus --sync " + newer);
    x("xdotool windowclose " + older);
    EXPECT_TRUE(within(10, [&] { return !covered->running(); })) << "it runs on without a window";
    EXPECT_EQ(covered->status(), 0) << covered->err();
    EXPECT_EQ(x_complaints(covered->err()).xlib, 0) << covered->err();
    EXPECT_TRUE(covering->running());
    covering->signal(SIGTERM);
}

TEST_F(Window, ALostDisplayEndsTheProgramWithOneLineOfItsOwn) {
    ASSERT_TRUE(shows(0));
    display_.reset();  // the X server goes away
    ASSERT_TRUE(within(10, [&] { return !game_->running(); }));
    EXPECT_EQ(game_->status(), 1);
    std::string err = game_->err();
    XComplaints found = x_complaints(err);
    EXPECT_EQ(found.xlib, 0) << err;
    EXPECT_EQ(found.ours, 1) << err;
}

// The live path: a recorded game played in the window in real time, its
// sound written by SDL's disk driver at that driver's own pace (a little
// faster than real time, in bursts). Every tone the game made is heard, at
// its length, in order. KEGLARIX_SOUND_SCRIPT names another script to play.
TEST_F(Window, EveryToneOfARecordedGameSoundsWholeAndInOrderThroughTheDiskDriver) {
    close_window();
    const char* chosen = std::getenv("KEGLARIX_SOUND_SCRIPT");
    std::string script = chosen ? chosen : KEGLARIX_SOURCE_DIR "/tests/window/sound_game.txt";
    ProgramRun recorded = run_keglarix(dir_.path, {"--headless", "--script", script, "--clock", "08:00:00",
                                                   "--record", "sound.replay"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    std::vector<ToneStretch> made = stretches_of_tones(tones_of_replay(dir_.path / "sound.replay"));

    std::vector<std::string> settings = player_settings("DISPLAY=" + display_->name());
    for (std::string& setting : settings)
        if (setting.starts_with("SDL_AUDIODRIVER=")) setting = "SDL_AUDIODRIVER=disk";
    settings.push_back("SDL_DISKAUDIOFILE=" + (dir_.path / "sound.raw").string());
    ChildProgram played(keglarix_command({"--replay", "sound.replay"}), dir_.path, {"SDL_DISKAUDIODELAY"},
                        settings);
    ASSERT_TRUE(within(1200, [&] { return !played.running(); }));
    ASSERT_EQ(played.status(), 0) << played.err();

    std::vector<float> sound = read_sound(dir_.path / "sound.raw");
    std::vector<Stretch> heard = stretches_of(sound, parting_silence);
    std::map<std::string, int> counts;
    std::size_t beeps = 0;
    for (const ToneStretch& stretch : made) {
        ++counts[kind_of(stretch)];
        if (kind_of(stretch) == "beep") beeps += stretch.frequencies.size();
    }
    std::printf("made %zu stretches of sound:", made.size());
    for (const auto& [kind, count] : counts) std::printf(" %d %s", count, kind.c_str());
    std::printf(" (%zu beeps in all); heard %zu in %.1f s\n", beeps, heard.size(), sound.size() / sound_rate);
    EXPECT_GT(counts["step"], 0);
    EXPECT_GT(counts["gutter"], 0);
    EXPECT_GT(counts["beep"], 0);
    EXPECT_EQ(heard.size(), made.size());
    std::size_t longest_miss = 0;
    for (std::size_t i = 0; i < std::min(made.size(), heard.size()); ++i) {
        std::size_t miss = std::max(heard[i].length(), made[i].length) -
                           std::min(heard[i].length(), made[i].length);
        longest_miss = std::max(longest_miss, miss);
        std::string hertz;
        for (int f : made[i].frequencies) hertz += " " + std::to_string(f);
        EXPECT_LE(miss, 2u) << "stretch " << i << " (" << kind_of(made[i]) << ":" << hertz << "): heard "
                            << heard[i].length() << " samples of " << made[i].length;
        if (kind_of(made[i]) == "beep") {
            EXPECT_NEAR(frequency_over(sound, heard[i].start, heard[i].end), 880, 2) << "stretch " << i;
        }
        if (miss > 2) break;  // the rest would only follow from this one
    }
    std::printf("every stretch within %zu samples of its length\n", longest_miss);
}

TEST_F(Window, ARuntimeErrorIsShownInTheWindowUntilAKey) {
    close_window();
    // A replay the game does not follow: its first wait comes at another time.
    write_file(dir_.path / "astray.replay", "KEGLARIX replay 3\nclock 0\nawait 5 5 110:0\n");
    ChildProgram failing(keglarix_command({"--replay", "astray.replay"}), dir_.path, {},
                         player_settings("DISPLAY=" + display_->name()));
    std::string message = "astray.replay:3: the game is out of step with the replay";
    ASSERT_TRUE(within(15, [&] { return failing.err().find(message) != std::string::npos; }));
    ASSERT_TRUE(within(15, [&] {
        window_ = x("xdotool search --onlyvisible --name '^KEGLARIX$'");
        return !window_.empty();
    }));
    // White text on black at the top left: the message, and nothing else lit.
    auto lit_rows = [](const Picture& shown, int from, int to) {
        long lit = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < shown.width; ++x)
                lit += channel_gap(shown.pixels[std::size_t(y) * shown.width + x], 0) > 128;
        return lit;
    };
    long at_top = 0, below = -1;
    bool shown = within(10, [&] {
        Picture picture = shot();
        if (picture.pixels.empty()) return false;
        at_top = lit_rows(picture, 0, picture.height / 4);
        below = lit_rows(picture, picture.height / 4, picture.height);
        return at_top > 100 && below == 0;
    });
    EXPECT_TRUE(shown) << at_top << " pixels lit at the top, " << below << " below";
    EXPECT_TRUE(failing.running());  // still showing it
    x("xdotool windowfocus --sync " + window_);
    press("space");
    ASSERT_TRUE(within(10, [&] { return !failing.running(); }));
    EXPECT_EQ(failing.status(), 1);

    // The window destroyed by another client while it shows the message
    // ends the program too, with the failure's status.
    ChildProgram again(keglarix_command({"--replay", "astray.replay"}), dir_.path, {},
                       player_settings("DISPLAY=" + display_->name()));
    ASSERT_TRUE(within(15, [&] { return again.err().find(message) != std::string::npos; }));
    ASSERT_TRUE(within(15, [&] {
        window_ = x("xdotool search --onlyvisible --name '^KEGLARIX$'");
        return !window_.empty();
    }));
    x("xdotool windowclose " + window_);
    EXPECT_TRUE(again.ends_within(std::chrono::seconds(10))) << "the message shows on";
    EXPECT_EQ(again.status(), 1);
}

}  // namespace

// A window in a room with a headless client in the other seat, through a
// short game: the title says whose turn it is, the window's keys reach the
// room only while the keyboard is its seat's, and the window's log and
// recording, like the other client's, are the room's replay's.
TEST_F(Window, PlaysARoomBesideAHeadlessClientItsLogTheRoomsReplays) {
#ifndef KEGLARIX_SERVER_BINARY
    GTEST_SKIP() << "built without keglarix-server";
#else
    close_window();
    TestServer server(dir_.path / "data");
    server.start();
    const std::string code = make_room(server);
    ASSERT_FALSE(code.empty()) << server.err();
    const std::string room = server.url() + "/rooms/" + code;
    ASSERT_NO_FATAL_FAILURE(
        start_game({"--join", room, "--log", "window.log", "--record", "window.rec"}, "^KEGLARIX - "));
    ASSERT_TRUE(within(15, [&] { return game_->err().find("seat 1 in room " + code) != std::string::npos; }))
        << game_->err();
    write_file(dir_.path / "bob.txt",
               "wait turn\ntype Bob\nkey Enter\nwait turn\nkey Enter\nkey Enter\nkey Enter\n");
    ChildProgram bob(keglarix_command({"--headless", "--script", "bob.txt", "--join", room, "--log", "bob.log",
                                       "--record", "bob.rec"}),
                     dir_.path);
    ASSERT_TRUE(within(15, [&] { return bob.err().find("seat 2 in room " + code) != std::string::npos; }))
        << bob.err();

    // The window says each turn once on stderr as its title changes: waits
    // for the next line saying `text`.
    std::size_t heard = 0;
    const auto said = [&](const std::string& text) {
        const std::string line = "keglarix: " + text + "\n";
        std::size_t at = std::string::npos;
        const bool found = within(30, [&] { return (at = game_->err().find(line, heard)) != std::string::npos; });
        if (found) heard = at + line.size();
        return found;
    };
    const auto logged = [&](const std::string& part) {
        return within(30, [&] { return read_file(dir_.path / "window.log").find(part) != std::string::npos; });
    };
    const std::string title = "KEGLARIX - room " + code + " - seat 1 - ";
    ASSERT_TRUE(said("Your keys (seat 1, the host).")) << game_->err();
    press("n n 2");
    ASSERT_TRUE(said("Your turn: Player 1 (seat 1).")) << game_->err();
    EXPECT_EQ(x("xdotool getwindowname " + window_), title + "Your turn: Player 1 (seat 1).");
    x("xdotool type --delay 50 Ann");
    press("Return");
    ASSERT_TRUE(said("Player 2's turn (seat 2).")) << game_->err() << bob.err();
    ASSERT_TRUE(said("Your keys (seat 1, the host).")) << game_->err() << bob.err();
    press("y 5 n");
    ASSERT_TRUE(logged(R"("event": "prompt", "player": 1, "frame": 1)")) << game_->err();
    press("Return Return");
    // The second ball, once the first has rolled (the game takes no key typed ahead of it).
    ASSERT_TRUE(logged(R"("player": 1, "frame": 1, "ball": 1)")) << game_->err();
    press("Return");

    // Bob's frame: a key of the window's is refused, and the title says so.
    ASSERT_TRUE(said("Bob's turn (seat 2).")) << game_->err() << bob.err();
    press("x");
    ASSERT_TRUE(said("Not your turn: the keys are seat 2's.")) << game_->err();
    EXPECT_TRUE(within(5, [&] {
        return x("xdotool getwindowname " + window_) == title + "Not your turn: the keys are seat 2's.";
    })) << x("xdotool getwindowname " + window_);
    ASSERT_TRUE(said("Your turn: Ann (seat 1).")) << game_->err() << bob.err();
    EXPECT_EQ(x("xdotool getwindowname " + window_), title + "Your turn: Ann (seat 1).");
    ASSERT_TRUE(logged(R"("event": "prompt", "player": 1, "frame": 2)")) << game_->err();
    // The server dies and comes back: the title says so, and the window goes on.
    server.kill();
    EXPECT_TRUE(within(10, [&] {
        return x("xdotool getwindowname " + window_).starts_with(title + "Lost the server: joining again in ");
    })) << x("xdotool getwindowname " + window_);
    server.start();
    EXPECT_TRUE(within(15, [&] {
        return x("xdotool getwindowname " + window_) == title + "Your turn: Ann (seat 1).";
    })) << x("xdotool getwindowname " + window_);
    press("Escape y");
    ASSERT_TRUE(logged(R"("event": "end_game_question", "answer": "Y")")) << game_->err();
    // Any key returns to DOS (one key: another would reach the room after
    // the other client's game had ended).
    press("Return");
    ASSERT_TRUE(within(30, [&] { return !game_->running(); })) << game_->err();
    EXPECT_EQ(game_->status(), 0) << game_->err();
    ASSERT_TRUE(within(30, [&] { return !bob.running(); })) << bob.err();
    EXPECT_EQ(bob.status(), 0) << bob.err();

    HttpAnswer replay = http_request(server.port(), "GET", "/rooms/" + code + "/replay");
    ASSERT_EQ(replay.status, 200);
    write_file(dir_.path / "room.rec", replay.body);
    ProgramRun replayed = run_keglarix(dir_.path, {"--headless", "--replay", "room.rec", "--log", "room.log"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const std::string room_log = read_file(dir_.path / "room.log");
    EXPECT_NE(room_log.find(R"("event": "end_game_question", "answer": "Y")"), std::string::npos) << room_log;
    EXPECT_EQ(read_file(dir_.path / "window.log"), room_log);
    EXPECT_EQ(read_file(dir_.path / "bob.log"), room_log);
    EXPECT_EQ(read_file(dir_.path / "window.rec"), replay.body);
    EXPECT_EQ(read_file(dir_.path / "bob.rec"), replay.body);
    // The x never reached the room.
    EXPECT_EQ(replay.body.find(" 120:0"), std::string::npos) << replay.body;
#endif
}
