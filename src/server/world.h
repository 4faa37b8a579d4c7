// The world honours table: the best of every game the server has proven,
// those finished in its rooms and those of replays submitted to it. The
// server trusts no score it is sent: it runs each replay again in a child
// process of the headless program, held to limits and shut off from files,
// the network and other processes, and enters the scores that run reaches
// at Game Over. A game counts once, however often it is sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/store.h"

// What a check may take: the replay's size, and its run's processor time,
// memory, log and real time.
struct CheckLimits {
    std::size_t largest_replay = 1 << 20;
    int processor_seconds = 2;
    std::size_t memory = std::size_t(512) << 20;
    std::size_t largest_log = std::size_t(16) << 20;
    std::chrono::seconds real_time{20};
};

// What the check of a replay found: the games, or why it is refused (an
// HTTP status and one line).
struct CheckOutcome {
    std::vector<WorldGame> games;  // identities and players

    int status = 0;
    std::string refusal;
};

// Runs the replay in a child process of `program` (the headless keglarix)
// in the empty folder `folder`, within the limits.
CheckOutcome check_replay(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& replay, const CheckLimits& limits);
// The games of a checker's log; a log the game could not have written is refused.
CheckOutcome games_of_log(const std::string& clock_line, const std::string& log);
// A name of the log (UTF-8) as the game's code page 437 bytes; none when it
// is none the game could have.
std::optional<std::string> cp437_name(const std::string& text);

// An answer of the world table to an HTTP request.
struct WorldAnswer {
    int status = 200;
    std::string body;
    std::string type = "application/json";
};

// The world table: checks on threads of their own, a few at once, and the
// best fifteen kept as the game's own table file.
class World {
public:
    struct Setup {
        std::filesystem::path checker;  // the headless program
        std::filesystem::path folder;   // an empty folder for its runs
        CheckLimits limits;
        int checkers = 2;         // runs at once
        std::size_t queue = 256;  // replays waiting at most
    };
    World(Store& store, Setup setup);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Finishes the checks under way and refuses the rest, each told so.
    void close();

    // Checks a replay and enters its games; `done` hears the answer on a
    // checker's thread. A full queue is answered at once.
    void submit(std::string replay, std::string proof, std::string room, std::function<void(WorldAnswer)> done);
    // GET /honours?page=N: the entries of a page, JSON.
    WorldAnswer page(std::int64_t number, int per_page = 50);
    WorldAnswer replay(std::int64_t game);
    // The best fifteen, 240 bytes as the game writes its table.
    std::string table();

private:
    struct Job {
        std::string replay, proof, room;
        std::function<void(WorldAnswer)> done;
    };
    void run_checks();
    WorldAnswer check(const Job& job);
    void enter_in_table(const std::vector<std::pair<std::string, int>>& players);

    Store& store_;
    Setup setup_;
    std::mutex table_mutex_;  // entering: the store's order is the table's
    std::string table_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
