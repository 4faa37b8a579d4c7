// Where a player's files go: the honours table, the settings and screenshots,
// under the folders the environment names, never the directory the program
// happens to be started in unless a table is already there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/picture_file.h"
#include "frontend/user_files.h"
#include "program_files.h"
#include "test_pc.h"

namespace {

// Runs in a scratch directory with HOME and the XDG folders of its own.
class UserFiles : public ::testing::Test {
protected:
    // Both XDG folders start out unset and HOME points into the scratch directory, so a test sees
    // the defaults until it sets a variable itself. The working directory becomes an empty folder
    // of its own, because a table named without a folder is looked for there.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directory(dir_.path / "here");
        std::filesystem::current_path(dir_.path / "here");
        // Saved before anything is changed, and copied into strings, since the pointer from getenv
        // may not outlive a later setenv. A variable that is not set gets no entry.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        setenv("HOME", (dir_.path / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    // Leaves the scratch directory before `dir_` is destroyed. The XDG variables are unset first
    // and the saved ones put back after, so one that was unset before the test ends up unset
    // again.
    void TearDown() override {
        std::filesystem::current_path(previous_);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

    ScratchDirectory dir_;
    std::filesystem::path previous_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The cases run down the order of precedence: a named table wins even with one here, and one here
// wins over the data folder. A relative XDG_DATA_HOME counts as unset, which gives the same path
// as the default case.
TEST_F(UserFiles, TheTableIsTheNamedOneTheOneHereOrTheOneInTheDataFolder) {
    std::string data = (dir_.path / "data").string();
    struct Case {
        const char* what;
        bool headless;
        std::string option;
        const char* xdg_data_home;  // nullptr: unset
        bool table_here;
        std::string table;
    } cases[] = {
        {"named", false, "/elsewhere/league.scr", data.c_str(), true, "/elsewhere/league.scr"},
        {"one here", false, "", data.c_str(), true, "keglarix.scr"},
        {"no user folder (headless, web)", true, "", data.c_str(), false, "keglarix.scr"},
        {"data folder", false, "", data.c_str(), false, data + "/keglarix/keglarix.scr"},
        {"default data folder", false, "", nullptr, false,
         (dir_.path / "home/.local/share/keglarix/keglarix.scr").string()},
        {"relative data folder", false, "", "relative", false,
         (dir_.path / "home/.local/share/keglarix/keglarix.scr").string()},
    };
    // Each case sets or clears both the variable and the table, so none depends on what the case
    // before it left behind.
    for (const Case& c : cases) {
        if (c.xdg_data_home) setenv("XDG_DATA_HOME", c.xdg_data_home, 1);
        else unsetenv("XDG_DATA_HOME");
        // An empty file is enough, since only the presence of a table decides the choice.
        if (c.table_here) write_file("keglarix.scr", "");
        else std::filesystem::remove("keglarix.scr");
        Options options;
        options.honours_path = c.option;
        std::string table = honours_file(options, !c.headless);
        EXPECT_EQ(table, c.table) << c.what;
        // The folder of a table in the data folder is there to be written in.
        if (table.starts_with("/") && c.option.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(table).parent_path())) << c.what;
        }
    }
}

// The variables change between the calls, so the folders have to be worked out afresh each time
// and not remembered from the first call.
TEST_F(UserFiles, SettingsAndScreenshotsHaveTheirOwnFolders) {
    EXPECT_EQ(config_directory(), dir_.path / "home/.config/keglarix");
    EXPECT_EQ(screenshot_directory(), dir_.path / "home/.local/share/keglarix/screenshots");
    setenv("XDG_CONFIG_HOME", "/config", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(config_directory(), "/config/keglarix");
    EXPECT_EQ(screenshot_directory(), "/data/keglarix/screenshots");
}

// With 0001 written and 0002 taken by a file of someone else's, the next picture has to become
// 0003. The test does not make the folder `shots`, so the first call must.
TEST_F(UserFiles, NumberedPicturesNeverGoOverAFile) {
    Picture picture{2, 1, {0xFF0000, 0x0000FF}};
    std::filesystem::path shots = dir_.path / "shots";
    EXPECT_EQ(write_numbered_png(picture, shots), (shots / "keglarix-0001.png").string());
    write_file(shots / "keglarix-0002.png", "mine");
    EXPECT_EQ(write_numbered_png(picture, shots), (shots / "keglarix-0003.png").string());
    EXPECT_EQ(read_file(shots / "keglarix-0002.png"), "mine");
    EXPECT_EQ(read_png(shots / "keglarix-0003.png").pixels, picture.pixels);
    // Where none can be written, it says why.
    write_file(dir_.path / "file", "");
    std::string reason;
    // A plain file stands where the parent folder should be, so the folder cannot be made. The
    // failure shows as an empty path, with the system's own words in `reason`.
    EXPECT_EQ(write_numbered_png(picture, dir_.path / "file/shots", &reason), "");
    EXPECT_EQ(reason, std::strerror(ENOTDIR));
}

TEST_F(UserFiles, ADataFolderThatCannotBeMadeSaysWhy) {
    write_file(dir_.path / "file", "");
    setenv("XDG_DATA_HOME", (dir_.path / "file").c_str(), 1);
    // The `true` lets honours_file use the data folder; with `false` it would settle for the table
    // here and never try to make one. The folder it fails on is `keglarix` below a plain file.
    const ProgramEnd end = ending_of([] { honours_file(Options{}, true); });
    EXPECT_EQ(end.status, status_bad_argument);
    EXPECT_EQ(end.message, (dir_.path / "file/keglarix").string() +
                               ": cannot make the folder for the honours table: " + std::strerror(ENOTDIR));
}

}  // namespace
