// Reading a line of the game log: a small strict JSON reader for the flat
// objects the log holds.
#include "log_line.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// Reads one line from its start; every part must be where the grammar wants it.
class Reader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // The whole line as one object, nothing after it.
    std::optional<LogLine> object() {
        LogLine line;
        skip_blanks();
        if (!take('{')) return std::nullopt;
        skip_blanks();
        if (take('}')) return finish(line);
        // A comma promises another field. After `{"t": 1,` the next round finds `}` where a name
        // must begin, so string() fails and the line is refused.
        do {
            skip_blanks();
            auto name = string();
            skip_blanks();
            if (!name || !take(':')) return std::nullopt;
            auto item = value(0);
            // A name given twice is refused here, since emplace would silently keep the first
            // value and drop the second.
            if (!item || line.fields.count(*name)) return std::nullopt;
            line.fields.emplace(*name, std::move(*item));
            skip_blanks();
        } while (take(','));
        if (!take('}')) return std::nullopt;
        return finish(line);
    }

private:
    // The object read, when only blanks follow it.
    std::optional<LogLine> finish(LogLine& line) {
        skip_blanks();
        // A newline is not among the blanks skipped, so the line must be handed over without its
        // own.
        if (at_ != text_.size()) return std::nullopt;
        // The parameter is a reference, so without the move the whole map would be copied.
        return std::move(line);
    }

    // Blanks between the parts, and the parts that are single characters or words.
    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool take_word(std::string_view word) {
        // Nothing is asked about what follows the word. In `truex` the word is taken, and the x is
        // refused by the caller, which wants a comma or a closing bracket.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // A value; lists hold only plain values.
    std::optional<LogItem> value(int depth) {
        skip_blanks();
        if (at_ >= text_.size()) return std::nullopt;
        char c = text_[at_];
        if (c == '"') {
            auto s = string();
            if (!s) return std::nullopt;
            return LogItem{std::move(*s)};
        }
        // Depth is 0 for a field's value and 1 inside a list. An inner `[` therefore falls through
        // to number(), which refuses it for not being a digit, and that stops the recursion at one
        // level.
        if (c == '[' && depth == 0) return list();
        if (take_word("true")) return LogItem{true};
        if (take_word("false")) return LogItem{false};
        if (take_word("null")) return LogItem{nullptr};
        return number();
    }

    // A list of plain values.
    std::optional<LogItem> list() {
        take('[');
        std::vector<LogItem> items;
        skip_blanks();
        // The empty list is settled first, because the loop below demands a value in every round,
        // which also refuses a comma before the closing bracket.
        if (take(']')) return LogItem{std::move(items)};
        do {
            auto item = value(1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
            skip_blanks();
        } while (take(','));
        if (!take(']')) return std::nullopt;
        return LogItem{std::move(items)};
    }

    // A finite number.
    std::optional<LogItem> number() {
        std::size_t start = at_;
        take('-');
        // A digit is required here because from_chars would also accept words such as inf and nan.
        if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return std::nullopt;
        // Gathers every character a number could have and leaves the judging to from_chars, which
        // must use them all. From `1-2` it reads only the 1, so the end differs and the number is
        // refused; `1e999` fails as out of range.
        while (at_ < text_.size() &&
               std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos)
            ++at_;
        double v = 0;
        auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, v);
        if (error != std::errc{} || end != text_.data() + at_ || !std::isfinite(v)) return std::nullopt;
        return LogItem{v};
    }

    // A JSON string; control characters must be escaped, and the text must be UTF-8.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (at_ < text_.size()) {
            // Unsigned, so that the bytes of UTF-8 characters, 0x80 and up, are not negative and
            // do not fall under the test for control characters.
            auto c = static_cast<unsigned char>(text_[at_++]);
            // Checked once over the finished text; this suffices because the escapes add only
            // single ASCII characters.
            if (c == '"') return valid_utf8(out) ? std::optional(out) : std::nullopt;
            if (c < 0x20) return std::nullopt;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/': out += e; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at_ + 4 > text_.size()) return std::nullopt;
                unsigned code = 0;
                auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
                if (error != std::errc{} || end != text_.data() + at_ + 4 || code >= 0x80)
                    return std::nullopt;  // the log escapes only control characters
                out += static_cast<char>(code);
                at_ += 4;
                break;
            }
            default: return std::nullopt;
            }
        }
        // The text ran out before the closing quote.
        return std::nullopt;
    }

    // Whether the bytes are well-formed UTF-8.
    static bool valid_utf8(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            auto c = static_cast<unsigned char>(s[i]);
            // The top bits of the first byte tell how many bytes follow: 0xC3 shifted by 5 is 6,
            // so one follows. A byte that cannot begin a character gives -1.
            int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            // The last byte needed must lie inside the text. A lone 0xC3 has i = 0, extra = 1 and
            // size 1, so it is refused before the loop reads past the end.
            if (extra < 0 || i + extra >= s.size()) return false;
            for (int k = 1; k <= extra; ++k)
                if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
            i += extra + 1;
        }
        return true;
    }

    std::string_view text_;
    // The next byte to read. It never passes the end of the text, which take_word relies on, as
    // substr throws beyond it.
    std::size_t at_ = 0;
};

// A field of the kind asked for, or nothing.
template <typename T>
const T* item_of(const LogLine& line, std::string_view name) {
    // The pointer leads into the line's own map and holds only as long as the line does. A field
    // of another kind gives null, just like a missing one.
    auto found = line.fields.find(name);
    return found == line.fields.end() ? nullptr : std::get_if<T>(&found->second.value);
}

}  // namespace

double LogLine::number(std::string_view name) const {
    const double* v = item_of<double>(*this, name);
    // NaN equals nothing, itself included, so comparing a missing field with an expected number
    // fails instead of passing by chance.
    return v ? *v : std::nan("");
}

std::string LogLine::text(std::string_view name) const {
    const std::string* v = item_of<std::string>(*this, name);
    return v ? *v : std::string();
}

bool LogLine::flag(std::string_view name) const {
    const bool* v = item_of<bool>(*this, name);
    // A missing field and one that is not a flag both read as false.
    return v && *v;
}

std::vector<double> LogLine::numbers(std::string_view name) const {
    std::vector<double> out;
    // An item that is not a number stays in its place as NaN, so the positions of the others still
    // match the log.
    if (auto* items = item_of<std::vector<LogItem>>(*this, name))
        for (const LogItem& item : *items)
            out.push_back(std::holds_alternative<double>(item.value) ? std::get<double>(item.value)
                                                                     : std::nan(""));
    return out;
}

std::vector<std::string> LogLine::texts(std::string_view name) const {
    // Unlike numbers(), this leaves out items of another kind, so the result can be shorter than
    // the list.
    std::vector<std::string> out;
    if (auto* items = item_of<std::vector<LogItem>>(*this, name))
        for (const LogItem& item : *items)
            if (auto* s = std::get_if<std::string>(&item.value)) out.push_back(*s);
    return out;
}

std::optional<LogLine> read_log_line(std::string_view line) {
    return Reader(line).object();
}

std::vector<LogLine> read_log(std::string_view text) {
    std::vector<LogLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        std::optional<LogLine> read = read_log_line(line);
        if (!read) throw std::runtime_error("not a line of the game log: " + std::string(line));
        lines.push_back(std::move(*read));
        // The newline goes with its line, so one at the end of the log adds no empty line. Without
        // it, find gives npos and the rest counts as the last line. A blank line in between is no
        // object and throws.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::vector<LogLine> log_events(std::string_view text, std::string_view event) {
    std::vector<LogLine> lines;
    // Every line is read before any is picked, so a broken line of another event throws too.
    for (LogLine& line : read_log(text))
        if (line.event() == event) lines.push_back(std::move(line));
    return lines;
}

std::vector<LogLine> log_events_so_far(std::string_view text, std::string_view event) {
    // What follows the last newline may be half written and would throw, so it is cut off; with no
    // newline yet, no line counts.
    const std::size_t end = text.rfind('\n');
    return log_events(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1), event);
}
