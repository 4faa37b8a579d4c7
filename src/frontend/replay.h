// Replays: what a front end did to the PC, written as it happens and played
// back so that the game runs the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/pc.h"
#include "system/record_file.h"

// One thing the front end did to the PC, or the game read from outside: at a
// wait for a key (entered at `at_ns`), the clock moved on to `until_ns` and the
// keys went in; or while the game was busy, at `at_ns`, the keys went in; or
// the program was ended there; or at `at_ns` the game read the honours table,
// which held `table`, or found the records `table` waiting beside it.
struct ReplayEvent {
    enum Kind { await, busy, quit_at_await, quit_when_busy, honours, waiting } kind = await;
    std::int64_t at_ns = 0;
    std::int64_t until_ns = 0;
    std::vector<Key> keys;
    std::string table;
    int line = 0;
};

struct Replay {
    std::string path;
    std::int64_t day_start_ns = 0;
    std::vector<ReplayEvent> events;
};

// A key as a replay writes it, "CHARACTER:SCAN", and back.
std::string key_text(const Key& key);
std::optional<Key> parse_key(std::string_view word);
// The first lines of a replay: its format and the clock.
std::string replay_head(std::int64_t day_start_ns);
// An event as its line of a replay (no newline), and a line as its event (a
// bad one throws ProgramEnd with status 2, naming the path and line number).
std::string replay_line(const ReplayEvent& event);
ReplayEvent parse_replay_line(std::string_view line, const std::string& path, int number);
// Parses a replay's text; anything wrong throws ProgramEnd with status 2.
Replay parse_replay(std::string_view text, const std::string& path);
// The table a replay's game read first, the one it starts from; none when it
// never read one. A replay refused as parse_replay refuses it throws the same.
std::optional<std::string> first_table(std::string_view text, const std::string& path);
// Reads a replay file: a missing, empty, binary or enormous one is refused.
Replay load_replay(const std::string& path);

// A replay's events one at a time, as a replay plays. From a replay's text,
// every line is checked at the start (refused as parse_replay refuses it) and
// each event is read when the game comes to it, so that a replay of any
// length costs its text and one event; or the events of a parsed replay.
class ReplayReader {
public:
    ReplayReader(std::shared_ptr<const std::string> text, std::string path);
    explicit ReplayReader(Replay replay);
    const std::string& path() const { return path_; }
    std::int64_t day_start_ns() const { return day_start_ns_; }
    // The event the game comes to next; none when the replay is used up.
    const ReplayEvent* current() const;
    void advance();

private:
    void read_next();

    std::string path_;
    std::int64_t day_start_ns_ = 0;
    std::shared_ptr<const std::string> text_;  // read from, when given one
    std::string_view rest_;
    int line_ = 0;
    std::optional<ReplayEvent> current_;
    std::vector<ReplayEvent> events_;  // a parsed replay's
    std::size_t index_ = 0;
};

// Writes a replay of what the front end it wraps does to the PC.
class RecordingFrontEnd : public FrontEnd {
public:
    // While it exists, every table the game reads goes into the replay.
    RecordingFrontEnd(FrontEnd& inner, std::FILE* file, std::int64_t day_start_ns);
    ~RecordingFrontEnd() override;
    RecordingFrontEnd(const RecordingFrontEnd&) = delete;
    RecordingFrontEnd& operator=(const RecordingFrontEnd&) = delete;
    void await_key() override;
    void keep_pace() override;
    void key_taken(const Key& key) override { inner_.key_taken(key); }
    bool plays_tones() const override { return inner_.plays_tones(); }

private:
    void write_line(const std::string& line);
    std::string keys_since(std::size_t queued_before) const;

    FrontEnd& inner_;
    std::FILE* file_;
    bool awaiting_ = false;
};

// Does to the PC exactly what a recorded front end did, so the game runs
// the same; used alone (headless) or by a live front end to show it in real time.
class ReplayFrontEnd : public FrontEnd {
public:
    // While it exists, each table the game reads is the one the recorded game
    // read there, and none is read from the file system.
    explicit ReplayFrontEnd(ReplayReader reader);
    explicit ReplayFrontEnd(Replay replay) : ReplayFrontEnd(ReplayReader(std::move(replay))) {}
    ~ReplayFrontEnd() override;
    ReplayFrontEnd(const ReplayFrontEnd&) = delete;
    ReplayFrontEnd& operator=(const ReplayFrontEnd&) = delete;
    void await_key() override;
    void keep_pace() override;
    // Alone it is headless; in a window the window's front end plays them.
    bool plays_tones() const override { return false; }
    // The game time at which the coming wait for a key ends, if one is due.
    std::optional<std::int64_t> next_wait_end() const;
    std::int64_t day_start_ns() const { return reader_.day_start_ns(); }
    // Whether every event has been played: the player may take over from here,
    // the tables coming from the file system again once it lets them go.
    bool finished() const { return reader_.current() == nullptr; }
    void stop_reading_tables();

private:
    [[noreturn]] void out_of_step(const ReplayEvent& event) const;
    RecordFileRead table_read();

    ReplayReader reader_;
    bool awaiting_ = false;
};
