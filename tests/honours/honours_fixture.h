// A fresh temporary directory as the current directory for every honours test,
// and helpers to build and read the file of records.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/pc.h"
#include "test_files.h"

// One record as the file holds it: the name in 12 bytes, the score text in 4.
std::string record(const std::string& name, const std::string& score_text);

// Table entries as names and the digits of their scores.
using Entries = std::vector<std::pair<std::string, std::string>>;
// The records of the entries alone; records made 240 bytes with blank records
// after them; the entries so made into the file the game writes.
std::string records_of(const Entries& entries);
std::string padded(std::string records);
std::string file_of(const Entries& entries);

// The update at the end of a one-player game, its screen left with Enter.
void update_with_player(const std::string& name, float score);

// A user of the machine other than the test's: its user, group and
// supplementary groups.
struct Identity {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
};
// Users that exist on every Debian system, given a group of our choosing.
inline constexpr uid_t daemon_user = 1, nobody_user = 65534;
inline constexpr gid_t users_group = 100, nogroup_group = 65534;

// What a child process may not do: be someone else, write files beyond a size.
struct ChildLimits {
    std::optional<Identity> as;
    long file_size_limit = -1;
};
// Runs the routine in a child process, after the fork, with the limits given;
// how it ended there (status -1, "returned", when it came back; -2 when the
// child died).
ProgramEnd in_child(const std::function<void()>& routine, const ChildLimits& limits = {});
// The identity to run a permission case as: a second user when the test runs as
// root, none (the test's own) otherwise, where permission bits stop it anyway.
std::optional<Identity> unprivileged();
// Gives a path another owner and mode (the test runs as root to do so).
void give(const std::filesystem::path& path, uid_t user, gid_t group, int mode);

// The directory is made the current one, the test PC is powered on and the
// game state is cleared.
class HonoursTest : public ::testing::Test {
protected:
    void SetUp() override;
    ScratchDirectory scratch{ScratchDirectory::entered};
    const std::filesystem::path& directory = scratch.path;
};
