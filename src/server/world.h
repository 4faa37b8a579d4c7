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

// What a check may take: the replay's size, and its run's processor time,
// memory, log and real time.
struct CheckLimits {
    std::size_t largest_replay = 1 << 20;
    int processor_seconds = 2;
    std::size_t memory = std::size_t(512) << 20;
    std::size_t largest_log = std::size_t(16) << 20;
    std::chrono::seconds real_time{20};
};

// A game the run reached Game Over in: its players' names (code page 437
// bytes) and final scores, and what makes it this game: a hash of the clock
// it started from and of its log as far as Game Over.
struct ProvenGame {
    std::string identity;
    std::vector<std::pair<std::string, int>> players;
};

// What the check of a replay found: the games, or why it is refused (an
// HTTP status and one line).
struct CheckOutcome {
    std::vector<ProvenGame> games;
    int status = 0;
    std::string refusal;
};

// Runs the replay in a child process of `program` (the headless keglarix)
// in the empty folder `folder`, within the limits.
CheckOutcome check_replay(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& replay, const CheckLimits& limits);
// The games of a checker's log; a log the game could not have written is refused.
CheckOutcome games_of_log(const std::string& clock_line, const std::string& log);

// One entry of the world table: a player's score in a game.
struct WorldEntry {
    std::int64_t game = 0;
    int seat = 0;
    std::string name;  // code page 437
    int score = 0;
    std::string proof;  // "room" (played here) or "replay" (submitted)
    std::string room;
};

// The world table in SQLite (its own file in the data folder); every text
// goes in as a bound value.
class WorldStore {
public:
    explicit WorldStore(const std::filesystem::path& file);
    ~WorldStore();
    WorldStore(const WorldStore&) = delete;
    WorldStore& operator=(const WorldStore&) = delete;

    // Enters a game; its number, or none when a game of its identity is in already.
    std::optional<std::int64_t> add_game(const ProvenGame& game, const std::string& proof, const std::string& room,
                                         const std::string& replay);
    std::optional<std::int64_t> game_of(const std::string& identity);
    // Every game's players in the order the games were entered.
    std::vector<std::vector<std::pair<std::string, int>>> games_in_order();
    // The entries best first (equal scores in the order entered), from `offset` on.
    std::vector<WorldEntry> entries(std::int64_t offset, int count);
    std::int64_t entry_count();
    std::optional<std::string> replay(std::int64_t game);

private:
    struct Database;
    std::unique_ptr<Database> database_;
    std::mutex mutex_;
};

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
    World(WorldStore& store, Setup setup);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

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

    WorldStore& store_;
    Setup setup_;
    std::mutex table_mutex_;  // entering: the store's order is the table's
    std::string table_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
