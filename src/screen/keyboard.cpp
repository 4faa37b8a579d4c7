// The keyboard: the queue of waiting keys and the three ways of reading it.
#include <optional>

#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, double_quote = '"';
constexpr std::size_t longest_line = 255;

// Hands control to the front end until a key waits.
void await_any_key() {
    while (pc.keys.empty()) {
        if (pc.front_end) pc.front_end->await_key();
        else fail_program("No keyboard attached");
    }
}

Key take_key() {
    const Key key = pc.keys.front();
    pc.keys.pop_front();
    if (pc.front_end) pc.front_end->key_taken(key);
    return key;
}

// Waits for the next key, as input_line reads it.
Key next_key() {
    spend(cost::key_poll);
    await_any_key();
    return take_key();
}

// Takes back the last echoed character: the cursor steps back and blanks it.
void erase_echo() {
    if (pc.cursor_column > 1) {
        --pc.cursor_column;
    } else if (pc.cursor_row > 1) {
        --pc.cursor_row;
        pc.cursor_column = columns_shown();
    }
    const int row = pc.cursor_row, column = pc.cursor_column;
    print_text(" ");
    pc.cursor_row = row;
    pc.cursor_column = column;
}

// Reads keys with echo up to Enter.
std::string read_line() {
    std::string line;
    for (;;) {
        const Key key = next_key();
        if (key.extended()) continue;
        if (key.character == enter) return line;
        if (key.character == backspace) {
            if (!line.empty()) {
                line.pop_back();
                erase_echo();
            }
        } else if (key.character >= ' ' && line.size() < longest_line) {
            line += static_cast<char>(key.character);
            print_text(std::string_view(&line.back(), 1));
        }
    }
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The answer a typed line gives, or nothing when it holds a comma outside quotes.
std::optional<std::string> answer_of(std::string_view line) {
    const std::string_view text = trim_blanks(line);
    if (!text.empty() && text.front() == double_quote) {
        const std::size_t close = text.find(double_quote, 1);
        if (close == std::string_view::npos) return std::string(text.substr(1));
        if (text.find(',', close) != std::string_view::npos) return std::nullopt;
        return std::string(text.substr(1, close - 1));
    }
    if (text.find(',') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

}  // namespace

bool press_key(Key key) {
    if (pc.keys.size() >= key_queue_capacity) return false;
    pc.keys.push_back(key);
    return true;
}

std::size_t keys_waiting() {
    return pc.keys.size();
}

std::vector<Key> waiting_keys() {
    return {pc.keys.begin(), pc.keys.end()};
}

bool reading_line() {
    return pc.reading_line;
}

std::string poll_key() {
    if (pc.last_service_was_poll && pc.keys.empty() && pc.pending_scan < 0 && pc.front_end)
        pc.front_end->await_key();
    pc.last_service_was_poll = true;
    spend(cost::key_poll);
    if (pc.pending_scan >= 0) {
        const char scan = static_cast<char>(pc.pending_scan);
        pc.pending_scan = -1;
        return std::string(1, scan);
    }
    if (pc.keys.empty()) return {};
    const Key key = take_key();
    if (key.extended()) return std::string{'\0', static_cast<char>(key.scan)};
    return std::string(1, static_cast<char>(key.character));
}

std::string wait_key() {
    spend_on_service(cost::key_poll);
    if (pc.pending_scan >= 0) {
        const char scan = static_cast<char>(pc.pending_scan);
        pc.pending_scan = -1;
        return std::string(1, scan);
    }
    await_any_key();
    const Key key = take_key();
    if (key.extended()) pc.pending_scan = key.scan;
    return std::string(1, static_cast<char>(key.character));
}

// The cursor shows while the line is typed, so the player sees where the
// letters go; afterwards it is shown or hidden as it was.
std::string input_line() {
    pc.last_service_was_poll = false;
    const bool cursor_was_visible = pc.cursor_visible;
    pc.cursor_visible = true;
    pc.reading_line = true;
    ++pc.picture_serial;
    std::optional<std::string> answer;
    while (!answer) {
        print_text("? ");
        const std::string line = read_line();
        print_text("", line_break);
        answer = answer_of(line);
        if (!answer) print_text("Redo from start", line_break);
    }
    pc.cursor_visible = cursor_was_visible;
    pc.reading_line = false;
    ++pc.picture_serial;
    return *answer;
}
