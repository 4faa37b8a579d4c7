// The world table: checks queued for a few threads, games entered once, and
// the best fifteen made by the game's own update, game after game in the
// order they were entered, so that the table is the one a single machine
// would hold had every game been played at it.
#include "server/world.h"

#include <nlohmann/json.hpp>

#include "control/game_state.h"
#include "honours/honours.h"
#include "system/record_file.h"

namespace {

// Takes replays in, has them checked on its own threads and answers requests for the resulting
// table. submit() queues a job, run_checks() takes it up, and check() runs it, stores its games
// and brings table_ up to date. The store is the lasting record, and table_ is worked out from it
// again at each start. One mutex guards the queue and the closing flag, the other the entering of
// games and table_. The store must outlast the World, whose threads use it until close() has
// joined them.
WorldAnswer answer_text(int status, const std::string& line) {
    return WorldAnswer{status, line + "\n", "text/plain; charset=utf-8"};
}

}  // namespace

World::World(Store& store, Setup setup) : store_(store), setup_(std::move(setup)) {
    std::error_code error;
    std::filesystem::create_directories(setup_.folder, error);
    std::filesystem::permissions(setup_.folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
    // Entered oldest first and before any thread starts, so table_ needs no lock here and comes
    // out as it was before the restart.
    for (const auto& players : store_.world_games()) enter_in_table(players);
    for (int i = 0; i < std::max(1, setup_.checkers); ++i) threads_.emplace_back([this] { run_checks(); });
}

World::~World() {
    close();
}

// May be called again: by then nothing is queued and no thread is left. A done callback on a
// checker's thread must not call it, since that thread would join itself.
void World::close() {
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Taken out under the lock, so that each checker finds the queue empty after its current
        // check and ends.
        left.swap(jobs_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    for (Job& job : left)
        if (job.done) job.done(answer_text(503, "the server is stopping: send the replay again later"));
}

void World::submit(std::string replay, std::string proof, std::string room,
                   std::function<void(WorldAnswer)> done) {
    {
        std::lock_guard lock(mutex_);
        if (!closing_ && jobs_.size() < setup_.queue) {
            jobs_.push_back(Job{std::move(replay), std::move(proof), std::move(room), std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    // Reached when the queue is full or closing. Here done runs on the submitter's own thread,
    // outside the lock.
    if (done) done(answer_text(503, "the server is busy checking replays: send it again later"));
}

void World::run_checks() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        WorldAnswer answer;
        try {
            answer = check(job);
        } catch (const std::exception& error) {
            answer = answer_text(500, std::string("the server could not check the replay: ") + error.what());
        }
        if (job.done) job.done(std::move(answer));
    }
}

// Runs the replay and enters each of its games not entered before.
WorldAnswer World::check(const Job& job) {
    // The long part runs without the table's lock, so that checks go on side by side.
    CheckOutcome outcome = check_replay(setup_.checker, setup_.folder, job.replay, setup_.limits);
    if (outcome.status != 0) return answer_text(outcome.status, outcome.refusal);
    nlohmann::json entered = nlohmann::json::array(), known = nlohmann::json::array();
    for (WorldGame& game : outcome.games) {
        game.proof = job.proof;
        game.room = job.room;
        game.replay = job.replay;
        // The store's insert and the table's update are one step under this lock. Otherwise games
        // 7 and 8 could reach the table as 8 and 7, and a restart, which enters them by id, could
        // build a different one.
        std::lock_guard lock(table_mutex_);
        std::optional<std::int64_t> id = store_.add_world_game(game);
        if (!id) {
            if (std::optional<std::int64_t> old = store_.world_game_of(game.identity)) known.push_back(*old);
            continue;
        }
        enter_in_table(game.players);
        nlohmann::json players = nlohmann::json::array();
        for (const auto& [name, score] : game.players) players.push_back({{"name", name}, {"score", score}});
        entered.push_back(
            {{"game", *id}, {"players", players}, {"replay", "/honours/" + std::to_string(*id) + "/replay"}});
    }
    if (entered.empty())
        return answer_text(409, "the world table has this replay's games already (game " +
                                    (known.empty() ? std::string("?") : known.front().dump()) + ")");
    nlohmann::json body{{"entered", entered}, {"known", known}};
    return WorldAnswer{201, body.dump() + "\n"};
}

// The game's own update, on this thread's game, against the table kept here.
void World::enter_in_table(const std::vector<std::pair<std::string, int>>& players) {
    // Starts as the present table, which therefore stays as it is should the update write nothing.
    std::string written = table_;
    // Swapped in rather than assigned: g++ 12's undefined-behaviour check takes
    // a lambda assigned to this thread's function for a null reference.
    std::function<RecordFileRead()> source = [this] { return RecordFileRead{table_, ""}; };
    std::function<void(const std::string&)> sink = [&written](const std::string& contents) { written = contents; };
    record_file_source.swap(source);
    record_file_sink.swap(sink);
    game.player_count = int16(players.size());
    for (std::size_t p = 0; p < players.size(); ++p) {
        game.players[p + 1].name = cp437_name(players[p].first).value_or("?");
        game.players[p + 1].score = float(players[p].second);
    }
    enter_honours();
    // The sink refers to the local string above, so it must not outlast this call.
    record_file_source = nullptr;
    record_file_sink = nullptr;
    table_ = written;
}

WorldAnswer World::page(std::int64_t number, int per_page) {
    const std::int64_t total = store_.world_entry_count();
    // Rounded up, and at least one: 101 entries at 50 a page give 3 pages, an empty table gives 1.
    // per_page is the divisor and must be above 0.
    const std::int64_t pages = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
    if (number < 1 || number > pages)
        return answer_text(404, "no such page: the world table has " + std::to_string(pages));
    nlohmann::json entries = nlohmann::json::array();
    // The number of entries before this page: page 3 starts from 100, and its first entry gets
    // place 101.
    std::int64_t place = (number - 1) * per_page;
    for (const WorldEntry& entry : store_.world_entries(place, per_page)) {
        entries.push_back({{"place", ++place},
                           {"name", entry.name},
                           {"score", entry.score},
                           {"game", entry.game},
                           {"seat", entry.seat},
                           {"proof", entry.proof},
                           {"replay", "/honours/" + std::to_string(entry.game) + "/replay"}});
        if (!entry.room.empty()) entries.back()["room"] = entry.room;
    }
    nlohmann::json body{{"page", number}, {"pages", pages}, {"total", total}, {"entries", entries}};
    if (number < pages) body["next"] = "/honours?page=" + std::to_string(number + 1);
    if (number > 1) body["previous"] = "/honours?page=" + std::to_string(number - 1);
    return WorldAnswer{200, body.dump() + "\n"};
}

WorldAnswer World::replay(std::int64_t game) {
    std::optional<std::string> text = store_.world_replay(game);
    if (!text) return answer_text(404, "no such game in the world table");
    return WorldAnswer{200, *text, "text/plain; charset=utf-8"};
}

std::string World::table() {
    // The copy is made under the lock, since a checker may be putting a new table in place.
    std::lock_guard lock(table_mutex_);
    return table_;
}
