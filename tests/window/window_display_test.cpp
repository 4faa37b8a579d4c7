// What the window settles before SDL starts: whether D-Bus may look for a
// session bus, which it does by running its dbus-launch program.
#if defined(KEGLARIX_WINDOW) && defined(__linux__)
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test_files.h"
#include "window/window.h"

namespace {

// An environment variable set (or unset) for a test, as it was afterwards.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (before_) setenv(name_, before_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> before_;
};

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(SessionBus, IsRuledOutOnlyWhereNothingCouldFindOne) {
    if (std::filesystem::exists("/usr/bin/dbus-launch"))
        GTEST_SKIP() << "dbus-launch is installed here: D-Bus always has a way to look";
    ScratchDirectory dir;
    // A runtime folder holding the bus's socket, one without it, and folders
    // for PATH: one with a dbus-launch that may run, one with one that may not.
    std::filesystem::create_directories(dir.path / "runtime");
    std::filesystem::create_directories(dir.path / "empty_runtime");
    std::filesystem::create_directories(dir.path / "launcher");
    std::filesystem::create_directories(dir.path / "not_runnable");
    write_file(dir.path / "launcher/dbus-launch", "#!/bin/sh\n");
    chmod((dir.path / "launcher/dbus-launch").c_str(), 0755);
    write_file(dir.path / "not_runnable/dbus-launch", "");
    int bus = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string bus_path = (dir.path / "runtime/bus").string();
    ASSERT_LT(bus_path.size(), sizeof address.sun_path);
    bus_path.copy(address.sun_path, bus_path.size());
    ASSERT_EQ(bind(bus, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string nowhere = (dir.path / "not_runnable").string() + ":" + (dir.path / "nothing").string();
    struct Case {
        const char* what;
        std::optional<std::string> address, runtime, path;
        const char* after;  // nullptr: unset
    } cases[] = {
        {"nothing to find", std::nullopt, (dir.path / "empty_runtime").string(), nowhere, "disabled:"},
        {"no runtime folder, no PATH", std::nullopt, std::nullopt, std::nullopt, "disabled:"},
        {"an empty address", "", std::nullopt, nowhere, "disabled:"},
        {"a bus named", "unix:path=/run/bus", std::nullopt, nowhere, "unix:path=/run/bus"},
        {"a bus at its usual place", std::nullopt, (dir.path / "runtime").string(), nowhere, nullptr},
        {"dbus-launch on PATH", std::nullopt, std::nullopt, nowhere + ":" + (dir.path / "launcher").string(),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentVariable named("DBUS_SESSION_BUS_ADDRESS", c.address);
        EnvironmentVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        EnvironmentVariable path("PATH", c.path);
        forgo_hopeless_bus_search();
        EXPECT_EQ(environment("DBUS_SESSION_BUS_ADDRESS"),
                  c.after ? std::optional<std::string>(c.after) : std::nullopt);
    }
    close(bus);
}

}  // namespace
#endif
