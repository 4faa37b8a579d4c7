// The honours table: reading it from "keglarix.scr" and entering the final
// scores of a game.
#include <algorithm>
#include <string>
#include <vector>

#include "control/game_log.h"
#include "honours/honours.h"

namespace {

constexpr int table_size = 15;
constexpr int name_width = 12;
constexpr int score_width = 4;

// The value of an entry's score text, held as the player's score is held: in
// single precision, so a carried score never outranks the entry it came from.
float entry_score(int entry) {
    return static_cast<float>(text_to_number(game.honours_table[entry].score_text));
}

// Takes entry K out of the table; the entries below move up and 15 is emptied.
void remove_entry(int k) {
    auto& table = game.honours_table;
    std::move(table.begin() + k + 1, table.end(), table.begin() + k);
    table[table_size] = HonoursEntry{};
}

// One player's walk down the table with the name and score it carries; true
// when it made an exchange.
bool walk_player(Player& player) {
    auto& table = game.honours_table;
    bool exchanged = false;
    player.name = left_justify(name_width, player.name);
    int remembered = 0;
    for (int k = 1; k <= table_size; ++k) {
        if (table[remembered].name == table[k].name) remove_entry(k);
        if (player.score > entry_score(k)) {
            std::swap(player.name, table[k].name);
            if (remembered == 0) remembered = k;
            exchanged = true;
            float old_score = player.score;
            player.score = entry_score(k);
            table[k].score_text = number_to_text(old_score);
        }
        if (player.name == table[k].name) player.score = 0;
        if (player.score == 0) break;
    }
    return exchanged;
}

// Puts the fifteen entries in the file and closes it.
void write_honours() {
    for (int k = 1; k <= table_size; ++k) {
        const HonoursEntry& entry = game.honours_table[k];
        record_buffer = left_justify(name_width, entry.name) + left_justify(score_width, entry.score_text);
        write_record(k);
    }
    close_record_file();
}

// Tells the log what the table holds now.
void log_honours() {
    std::vector<std::string> names;
    std::vector<double> scores;
    for (int k = 1; k <= table_size; ++k) {
        const HonoursEntry& entry = game.honours_table[k];
        names.push_back(entry.name.substr(0, entry.name.find_last_not_of(' ') + 1));
        scores.push_back(text_to_number(entry.score_text));
    }
    log_event("honours", {{"names", names}, {"scores", scores}});
}

// The scores waiting beside the table, each as a player carrying its record.
std::vector<Player> waiting_players() {
    const std::string& records = waiting_records();
    std::vector<Player> players;
    for (std::size_t at = 0; at + 16 <= records.size(); at += 16) {
        Player player;
        player.name = records.substr(at, name_width);
        player.score = static_cast<float>(text_to_number(records.substr(at + name_width, score_width)));
        players.push_back(player);
    }
    return players;
}

// This game's final scores as records of the table.
std::string own_records() {
    std::string records;
    for (int p = 1; p <= game.player_count; ++p)
        records += left_justify(name_width, game.players[p].name) +
                   left_justify(score_width, number_to_text(game.players[p].score));
    return records;
}

}  // namespace

// Opens the file and reads its records into an emptied table; the file stays open.
void load_honours() {
    open_record_file(honours_file_name, name_width + score_width);
    game.honours_table.fill(HonoursEntry{});
    // Only the count's rounding matters below 16 records; beyond that the
    // table takes the first 15.
    long length = std::min<long>(record_file_length(), 16L * (table_size + 1));
    int count = std::min<int>(nearest_long(length / 16.0), table_size);
    for (int k = 1; k <= count; ++k) {
        read_record(k);
        game.honours_table[k].name = record_buffer.substr(0, name_width);
        game.honours_table[k].score_text = record_buffer.substr(name_width, score_width);
    }
}

// Enters the final scores of the game and writes the table back. Scores that
// other games left waiting beside the table, having found it held by another
// program, are entered first; where this game finds it so held, its own
// scores are left waiting in turn.
void enter_honours() {
    load_honours();
    std::vector<Player> waiting = waiting_players();
    if (!record_file_held()) hold_back_records(own_records());
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (Player& player : waiting) exchanged = walk_player(player) || exchanged;
        for (int p = 1; p <= game.player_count; ++p) exchanged = walk_player(game.players[p]) || exchanged;
    }
    write_honours();
    log_honours();
}

// Enters the final scores of the game, writes the table back and shows it.
void update_honours() {
    enter_honours();
    show_honours();
}
