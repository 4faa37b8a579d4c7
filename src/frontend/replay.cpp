// Replays: recording what a front end does to the PC, and doing it again.
#include <charconv>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/replay.h"
#include "honours/honours.h"
#include "system/record_file.h"

namespace {

// Turns what reaches the game from outside (keys, clock moves, the program's end, honours tables)
// into lines of text, and plays such lines back at the same game times. RecordingFrontEnd wraps
// another front end and writes down what it brought in; ReplayFrontEnd takes events from a
// ReplayReader and does the same to the PC. Events must come in the recorded order and at the
// exact nanosecond, or the run ends as out of step. Both classes hook the reading of the honours
// table in their constructors and unhook it in their destructors.
constexpr std::string_view replay_header = "KEGLARIX replay 3";
constexpr std::string_view header_start = "KEGLARIX replay ";

// The upper bound is exclusive: latest_game_ns itself is refused.
bool game_time(std::int64_t ns) {
    return ns >= 0 && ns < latest_game_ns;
}

[[noreturn]] void bad_replay(const std::string& path, int line, const std::string& message) {
    std::string where = line > 0 ? path + ":" + std::to_string(line) : path;
    throw ProgramEnd{status_bad_argument, where + ": " + message};
}

template <typename Number>
bool read_number(std::string_view word, Number& number) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    // The whole word must be used up, so "12x" fails although from_chars reads 12 from it; an
    // empty word fails too.
    return error == std::errc{} && end == word.data() + word.size();
}

// The words are views into `text` and must not outlive it.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        // A blank at the very front gives no word, so runs of blanks count as one: "busy  7" gives
        // "busy" and "7".
        if (end != 0) words.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return words;
}

// The bytes as hex digits, after a blank; nothing for no bytes.
std::string hex_of(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = bytes.empty() ? "" : " ";
    // Unsigned, because a plain char may be negative from 0x80 up and the shift would then index
    // before the digits. 0xe1 gives 'e', then '1'.
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The bytes that hex digits stand for; false when they are none.
bool bytes_of_hex(std::string_view text, std::string& bytes) {
    auto value = [](char digit) {
        return digit >= '0' && digit <= '9' ? digit - '0' : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10 : -1;
    };
    // Each byte takes two digits, so an odd count is refused; empty text passes and gives no
    // bytes.
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t at = 0; at < text.size(); at += 2) {
        int high = value(text[at]), low = value(text[at + 1]);
        if (high < 0 || low < 0) return false;
        // For example "1f" gives 1 * 16 + 15 = 31. Capital digits are refused, as hex_of writes
        // small ones.
        bytes += char(high * 16 + low);
    }
    return true;
}

// A table the game read: honours AT, then its bytes in hex when it had any;
// or the records waiting beside it: waiting AT HEX.
ReplayEvent parse_table(const std::vector<std::string_view>& words, const std::string& path, int line) {
    ReplayEvent event;
    event.kind = words[0] == "waiting" ? ReplayEvent::waiting : ReplayEvent::honours;
    event.line = line;
    // The count is tested first, so that words[1] is there to read. Two words mean a table with no
    // bytes, which is how hex_of leaves it.
    if (words.size() > 3 || words.size() < 2 || !read_number(words[1], event.at_ns) || !game_time(event.at_ns) ||
        !bytes_of_hex(words.size() == 3 ? words[2] : "", event.table))
        bad_replay(path, line, std::string(words[0]) + " wants the game time and the table's bytes in hex");
    return event;
}

// One event line: await AT UNTIL KEY..., busy AT KEY..., quit await|busy AT,
// honours AT HEX, waiting AT HEX.
ReplayEvent parse_event(const std::vector<std::string_view>& words, const std::string& path, int line) {
    if (words[0] == "honours" || words[0] == "waiting") return parse_table(words, path, line);
    ReplayEvent event;
    event.line = line;
    std::size_t first_key = 0;
    bool ok = false;
    if (words[0] == "await" && words.size() >= 3) {
        // A wait may end at the moment it began, but not before; it may also bring no keys,
        // whereas a busy event needs at least one.
        ok = read_number(words[1], event.at_ns) && read_number(words[2], event.until_ns) &&
             event.until_ns >= event.at_ns;
        first_key = 3;
    } else if (words[0] == "busy" && words.size() >= 3) {
        event.kind = ReplayEvent::busy;
        ok = read_number(words[1], event.at_ns);
        first_key = 2;
    } else if (words[0] == "quit" && words.size() == 3 && (words[1] == "await" || words[1] == "busy")) {
        event.kind = words[1] == "await" ? ReplayEvent::quit_at_await : ReplayEvent::quit_when_busy;
        ok = read_number(words[2], event.at_ns);
        // A quit has exactly three words, so the key loop below finds nothing to read.
        first_key = 3;
    }
    // Kinds without an end time leave until_ns at 0, which passes the range check.
    ok = ok && game_time(event.at_ns) && game_time(event.until_ns);
    if (!ok) bad_replay(path, line, "not a replay event");
    for (std::size_t i = first_key; i < words.size(); ++i) {
        auto key = parse_key(words[i]);
        if (!key) bad_replay(path, line, "not a key: \"" + std::string(words[i]) + "\"");
        event.keys.push_back(*key);
    }
    return event;
}

// The first line names the format; an older one's pacing cannot be played exactly.
void check_header(std::string_view row, const std::string& path) {
    if (row == replay_header) return;
    // The right start with another number is a replay of another format, which gets a message
    // naming that format.
    if (row.starts_with(header_start))
        bad_replay(path, 1,
                   "a replay of format " + std::string(row.substr(header_start.size())) +
                       ", which this version cannot play (it plays format 3)");
    bad_replay(path, 1, "not a replay (no \"" + std::string(replay_header) + "\" line)");
}

// The next line of a replay's text that says something, split into words and
// moved past; none at the end. The first line must name the format; blank
// lines and comments are skipped, and `line` counts every line.
std::optional<std::vector<std::string_view>> next_words(std::string_view& text, int& line,
                                                        const std::string& path) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        // The last row may lack its newline; then the rest becomes empty and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line;
        // Lines ending in CR LF are taken too.
        if (row.ends_with('\r')) row.remove_suffix(1);
        if (line == 1) {
            check_header(row, path);
            // The header is not handed out, so callers see the clock line and the events.
            continue;
        }
        auto words = split_words(row);
        if (!words.empty() && !words[0].starts_with("#")) return words;
    }
    return std::nullopt;
}

// Reads a whole replay's text: its clock, and each event handed to `take`;
// anything wrong throws ProgramEnd with status 2.
template <typename Take>
void read_replay(std::string_view text, const std::string& path, std::int64_t& day_start_ns, Take take) {
    // `text` is the caller's view by value: moving through it here leaves the caller's own at the
    // start, which ReplayReader relies on to read the text a second time.
    if (text.empty()) bad_replay(path, 0, "the replay is empty");
    if (text.find('\0') != std::string_view::npos) bad_replay(path, 0, "not a replay (binary data)");
    int line = 0;
    bool clock_seen = false;
    while (auto words = next_words(text, line, path)) {
        if ((*words)[0] == "clock") {
            // The clock must lie within one day: 24 hours are 86,400,000,000,000 ns, and that
            // value itself is refused.
            if (clock_seen || words->size() != 2 || !read_number((*words)[1], day_start_ns) || day_start_ns < 0 ||
                day_start_ns >= 86'400'000'000'000LL)
                bad_replay(path, line, "clock wants nanoseconds after midnight, once");
            clock_seen = true;
            continue;
        }
        if (!clock_seen) bad_replay(path, line, "the clock line must come first");
        take(parse_event(*words, path, line));
    }
    if (!clock_seen) bad_replay(path, line, "the replay has no clock line");
}

}  // namespace

std::string key_text(const Key& key) {
    return std::to_string(key.character) + ":" + std::to_string(key.scan);
}

// "13:28" gives character 13 and scan 28. Both are read as unsigned and held to 255 before being
// narrowed, so "300:1" is refused instead of wrapping to 44.
std::optional<Key> parse_key(std::string_view word) {
    std::size_t colon = word.find(':');
    unsigned character = 0, scan = 0;
    if (colon == std::string_view::npos || !read_number(word.substr(0, colon), character) ||
        !read_number(word.substr(colon + 1), scan) || character > 255 || scan > 255)
        return std::nullopt;
    return Key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}

std::string replay_head(std::int64_t day_start_ns) {
    return std::string(replay_header) + "\nclock " + std::to_string(day_start_ns) + "\n";
}

// The inverse of parse_event. Quits and tables return at once, as they carry no keys; an await
// from 5 to 9 with one key becomes "await 5 9 13:28".
std::string replay_line(const ReplayEvent& event) {
    const std::string at = std::to_string(event.at_ns);
    std::string line;
    switch (event.kind) {
    case ReplayEvent::await: line = "await " + at + " " + std::to_string(event.until_ns); break;
    case ReplayEvent::busy: line = "busy " + at; break;
    case ReplayEvent::quit_at_await: return "quit await " + at;
    case ReplayEvent::quit_when_busy: return "quit busy " + at;
    case ReplayEvent::honours: return "honours " + at + hex_of(event.table);
    case ReplayEvent::waiting: return "waiting " + at + hex_of(event.table);
    }
    for (const Key& key : event.keys) line += " " + key_text(key);
    return line;
}

// Takes an event line by itself, without asking for a header or clock; a line with no words is
// refused here because parse_event reads words[0] unasked.
ReplayEvent parse_replay_line(std::string_view line, const std::string& path, int number) {
    auto words = split_words(line);
    if (words.empty()) bad_replay(path, number, "not a replay event");
    return parse_event(words, path, number);
}

Replay parse_replay(std::string_view text, const std::string& path) {
    Replay replay{path, 0, {}};
    read_replay(text, path, replay.day_start_ns,
                [&](ReplayEvent event) { replay.events.push_back(std::move(event)); });
    return replay;
}

// An empty string means a table was read and held no bytes, which differs from none at all.
std::optional<std::string> first_table(std::string_view text, const std::string& path) {
    for (int line = 1; !text.empty(); ++line) {
        std::size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (row.ends_with('\r')) row.remove_suffix(1);
        if (line == 1) check_header(row, path);
        else if (row.starts_with("honours ") || row == "honours")
            return parse_table(split_words(row), path, line).table;
    }
    return std::nullopt;
}

Replay load_replay(const std::string& path) {
    return parse_replay(read_input_file(path, "replay"), path);
}

// ---- Reading as it plays

ReplayReader::ReplayReader(std::shared_ptr<const std::string> text, std::string path)
    : path_(std::move(path)), text_(std::move(text)), rest_(*text_) {
    // The first pass checks the text and sets the clock, dropping the events. It leaves rest_ and
    // line_ untouched, so read_next starts again from the header with the right line numbers.
    read_replay(rest_, path_, day_start_ns_, [](const ReplayEvent&) {});
    read_next();
}

ReplayReader::ReplayReader(Replay replay)
    : path_(std::move(replay.path)), day_start_ns_(replay.day_start_ns), events_(std::move(replay.events)) {}

// Whether text_ is set tells which source is in use. The pointer is good until the next advance,
// so callers copy what they still need before moving on.
const ReplayEvent* ReplayReader::current() const {
    if (text_) return current_ ? &*current_ : nullptr;
    return index_ < events_.size() ? &events_[index_] : nullptr;
}

void ReplayReader::advance() {
    if (text_) read_next();
    else ++index_;
}

// The next event of the text, past the clock line; the text was checked whole.
void ReplayReader::read_next() {
    // Cleared first, so that running out of lines leaves no current event.
    current_.reset();
    while (auto words = next_words(rest_, line_, path_)) {
        if ((*words)[0] == "clock") continue;
        current_ = parse_event(*words, path_, line_);
        return;
    }
}

// ---- Recording

RecordingFrontEnd::RecordingFrontEnd(FrontEnd& inner, std::FILE* file, std::int64_t day_start_ns)
    : inner_(inner), file_(file) {
    write_line(std::string(replay_header));
    write_line("clock " + std::to_string(day_start_ns));
    // The hook holds `this`, so it must be cleared before the object goes. The waiting line
    // follows its honours line, where table_read looks for it.
    record_file_watcher = [this](const RecordFileRead& read) {
        write_line("honours " + std::to_string(game_time_ns()) + hex_of(read.contents));
        if (!read.waiting.empty()) write_line("waiting " + std::to_string(game_time_ns()) + hex_of(read.waiting));
    };
}

RecordingFrontEnd::~RecordingFrontEnd() {
    record_file_watcher = nullptr;
}

void RecordingFrontEnd::write_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), file_);
    // Flushed line by line, so that a run that breaks off still leaves the events before it in the
    // file.
    std::fflush(file_);
}

// Counts on the queue having only grown since: with 2 keys before and 3 now, just keys[2] is
// written.
std::string RecordingFrontEnd::keys_since(std::size_t queued_before) const {
    std::string text;
    const std::vector<Key> keys = waiting_keys();
    for (std::size_t i = queued_before; i < keys.size(); ++i) text += " " + key_text(keys[i]);
    return text;
}

// The whole wait is one event: every key it brought and where the clock
// ended up, whatever happened within it.
void RecordingFrontEnd::await_key() {
    // Taken before the inner wait moves the clock; playback compares this start with its own game
    // time.
    std::int64_t at = game_time_ns();
    std::size_t queued = keys_waiting();
    // While this is set keep_pace writes nothing, so keys that come during the wait are not
    // recorded twice.
    awaiting_ = true;
    try {
        inner_.await_key();
    } catch (const ProgramEnd& end) {
        awaiting_ = false;
        // Only a normal end is an event to play back; another status passes on unwritten.
        if (end.status == status_normal) write_line("quit await " + std::to_string(at));
        throw;
    }
    awaiting_ = false;
    write_line("await " + std::to_string(at) + " " + std::to_string(game_time_ns()) + keys_since(queued));
}

void RecordingFrontEnd::keep_pace() {
    if (awaiting_) {
        inner_.keep_pace();
        return;
    }
    std::size_t queued = keys_waiting();
    try {
        inner_.keep_pace();
    } catch (const ProgramEnd& end) {
        if (end.status == status_normal) write_line("quit busy " + std::to_string(game_time_ns()));
        throw;
    }
    // Nothing is written when no key came in, so idle calls leave no trace in the replay.
    if (keys_waiting() > queued) write_line("busy " + std::to_string(game_time_ns()) + keys_since(queued));
}

// ---- Playing back

ReplayFrontEnd::ReplayFrontEnd(ReplayReader reader) : reader_(std::move(reader)) {
    record_file_source = [this] { return table_read(); };
}

ReplayFrontEnd::~ReplayFrontEnd() {
    stop_reading_tables();
}

void ReplayFrontEnd::stop_reading_tables() {
    record_file_source = nullptr;
}

// The game reads the table: it gets the bytes the recorded game read there,
// and the records it found waiting beside it.
RecordFileRead ReplayFrontEnd::table_read() {
    const ReplayEvent* event = reader_.current();
    // A replay that is used up ends the program normally, without a message.
    if (!event) throw ProgramEnd{status_normal, ""};
    if (event->kind != ReplayEvent::honours || event->at_ns != game_time_ns()) out_of_step(*event);
    RecordFileRead read{event->table, ""};
    // Kept aside because advance may replace the event the pointer shows.
    const std::int64_t at = event->at_ns;
    reader_.advance();
    // Records belong to this read only when their line comes next and bears the same time.
    if (const ReplayEvent* next = reader_.current();
        next && next->kind == ReplayEvent::waiting && next->at_ns == at) {
        read.waiting = next->table;
        reader_.advance();
    }
    return read;
}

void ReplayFrontEnd::out_of_step(const ReplayEvent& event) const {
    throw ProgramEnd{status_runtime_error, reader_.path() + ":" + std::to_string(event.line) +
                                               ": the game is out of step with the replay"};
}

// A quit ends the wait at the moment it began. Any other coming event gives none, even if a wait
// follows it.
std::optional<std::int64_t> ReplayFrontEnd::next_wait_end() const {
    const ReplayEvent* event = reader_.current();
    if (!event) return std::nullopt;
    if (event->kind == ReplayEvent::await) return event->until_ns;
    if (event->kind == ReplayEvent::quit_at_await) return event->at_ns;
    return std::nullopt;
}

void ReplayFrontEnd::await_key() {
    const ReplayEvent* current = reader_.current();
    if (!current) throw ProgramEnd{status_normal, ""};
    bool at_wait = current->kind == ReplayEvent::await || current->kind == ReplayEvent::quit_at_await;
    if (!at_wait || current->at_ns != game_time_ns()) out_of_step(*current);
    if (current->kind == ReplayEvent::quit_at_await) throw ProgramEnd{status_normal, ""};
    // A copy, since the reader moves on before the end time and keys are used.
    const ReplayEvent event = *current;
    reader_.advance();
    // The reader already stands on the next event; with this set, keep_pace cannot play it or call
    // it late while the clock moves.
    awaiting_ = true;
    advance_clock_to(event.until_ns);
    awaiting_ = false;
    // The keys go in after the clock has reached the end of the wait, as recorded.
    for (const Key& key : event.keys) press_key(key);
}

void ReplayFrontEnd::keep_pace() {
    const ReplayEvent* current = reader_.current();
    if (awaiting_ || !current) return;
    bool when_busy = current->kind == ReplayEvent::busy || current->kind == ReplayEvent::quit_when_busy;
    // An event still ahead is left for a later call, and a wait or table for its own method. For
    // busy at 500, time 400 returns here, 500 plays it, and 600 is out of step.
    if (!when_busy || current->at_ns > game_time_ns()) return;
    if (current->at_ns < game_time_ns()) out_of_step(*current);
    if (current->kind == ReplayEvent::quit_when_busy) throw ProgramEnd{status_normal, ""};
    const std::vector<Key> keys = current->keys;
    reader_.advance();
    for (const Key& key : keys) press_key(key);
}
