// The window under a virtual X display: it shows what the headless front end
// draws, takes keys from the X keyboard, and plays silently without a sound card.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>

#include "host_test_files.h"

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
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process, killed at the end of the test if it is still running.
class Child {
public:
    // Starts argv in `directory` with extra NAME=VALUE settings, its output
    // to files there; `keep_fd` stays open in the child.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
          const std::filesystem::path& directory, int keep_fd = -1) {
        pid_ = fork();
        if (pid_ != 0) return;
        if (chdir(directory.c_str()) != 0) _exit(127);
        for (const std::string& setting : settings) putenv(const_cast<char*>(setting.c_str()));
        int out = open("child.out", O_WRONLY | O_CREAT | O_APPEND, 0644);
        int err = open("child.err", O_WRONLY | O_CREAT | O_APPEND, 0644);
        int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keep_fd) close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Child() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() {
        if (pid_ <= 0 || exited_) return false;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        return !exited_;
    }
    void signal(int number) { kill(pid_, number); }
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// An X server of our own, on whatever display number is free.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& directory) {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, directory, fds[1]);
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char number[16] = {};
        if (poll(&ready, 1, 10'000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
            name_ = ":" + std::string(number, strcspn(number, "\n"));
        close(fds[0]);
    }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

// Runs a shell command on the virtual display; its first line of output.
std::string on_display(const std::string& display, const std::string& command) {
    std::string line;
    if (FILE* pipe = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (fgets(buffer, sizeof buffer, pipe)) line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

int channel_gap(std::uint32_t a, std::uint32_t b) {
    int gap = 0;
    for (int shift : {0, 8, 16})
        gap = std::max(gap, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return gap;
}

// How many pixels of the PC's picture the window shows in another colour,
// looking at the middle of each pixel as drawn 4:3 in the window.
long unlike_pixels(const Picture& window, const Picture& screen) {
    if (window.pixels.empty() || screen.pixels.empty()) return -1;
    int width = window.width, height = window.height;
    if (width * 3 > height * 4) width = height * 4 / 3; else height = width * 3 / 4;
    int left = (window.width - width) / 2, top = (window.height - height) / 2;
    long unlike = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            int wx = left + int((x + 0.5) * width / screen.width);
            int wy = top + int((y + 0.5) * height / screen.height);
            std::uint32_t shown = window.pixels[std::size_t(wy) * window.width + wx];
            if (channel_gap(shown, screen.pixels[std::size_t(y) * screen.width + x]) > 24) ++unlike;
        }
    return unlike;
}

TEST(Window, ShowsTheHeadlessPicturesAndTakesKeysFromTheDesktop) {
    if (!have_program("Xvfb") || !have_program("xdotool") || !have_program("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed (./build.sh test installs them)";
    TempDir dir;
    // The same keys, headless: the picture after each.
    const std::vector<std::pair<std::string, std::string>> keys{{"n", "n"}, {"y", "y"}};
    std::string script = "png screen0.png\n";
    for (std::size_t i = 0; i < keys.size(); ++i)
        script += "key " + keys[i].first + "\npng screen" + std::to_string(i + 1) + ".png\n";
    write_file(dir.path / "script.txt", script);
    ProgramRun headless = run_keglarix(dir.path, {"--headless", "--script", "script.txt", "--clock", "08:00:00"});
    ASSERT_EQ(headless.status, 0) << headless.err;

    VirtualDisplay display(dir.path);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Child game({KEGLARIX_BINARY, "--clock", "08:00:00"},
               {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=no-such-driver"}, dir.path);
    std::string window;
    ASSERT_TRUE(within(15, [&] {
        window = on_display(display.name(), "xdotool search --name '^KEGLARIX$'");
        return !window.empty();
    })) << "no window appeared";
    on_display(display.name(), "xdotool windowfocus --sync " + window);

    for (std::size_t i = 0; i <= keys.size(); ++i) {
        if (i > 0) on_display(display.name(), "xdotool key --delay 50 " + keys[i - 1].second);
        Picture screen = read_png(dir.path / ("screen" + std::to_string(i) + ".png"));
        ASSERT_FALSE(screen.pixels.empty());
        long unlike = -1;
        // The window shows the picture once the game has drawn it (a cursor
        // cell may blink).
        bool shown = within(15, [&] {
            on_display(display.name(), "import -window " + window + " " + (dir.path / "shot.png").string());
            unlike = unlike_pixels(read_png(dir.path / "shot.png"), screen);
            return unlike >= 0 && unlike <= 16;
        });
        EXPECT_TRUE(shown) << "screen " << i << ": " << unlike << " pixels differ";
        if (!shown) break;
    }

    game.signal(SIGTERM);   // as the desktop closes it
    ASSERT_TRUE(within(10, [&] { return !game.running(); }));
    EXPECT_EQ(game.status(), 0);
    std::string err = read_file(dir.path / "child.err");
    std::size_t first = err.find("no sound device");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("no sound device", first + 1), std::string::npos) << err;
}

}  // namespace
