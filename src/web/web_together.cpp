// The page in a room: its link to the server is the page's WebSocket
// (together.js), and its game runs the room's stream as every client does.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

#include "control/game_state.h"
#include "frontend/together.h"
#include "system/record_file.h"
#include "web/web.h"

namespace {

EM_JS(int, page_room_seat, (), { return keglarix.room.seat; });

EM_JS(int, page_room_seats, (), { return keglarix.room.seats; });

EM_JS(char*, page_room_head, (), { return allocateUTF8(keglarix.room.head); });

// The next thing heard from the server ("e LINE": an event, "r WHY": a key
// refused, "s N": the seats taken, "t N": this seat's keys dealt with up to
// the Nth, "j": joined again), or null.
EM_JS(char*, page_room_take, (), {
    const item = keglarix.room.take();
    return item ? allocateUTF8(item) : 0;
});

EM_JS(void, page_room_send, (const char* keys, double at_ns, int at_wait, double number),
      { keglarix.room.send(UTF8ToString(keys), at_ns, at_wait != 0, number); });

// Sleeps until the server says something.
EM_ASYNC_JS(void, page_room_wait, (), { await keglarix.room.wait(); });

EM_JS(void, page_room_turn, (int keyboard_seat, int player, const char* name),
      { keglarix.room.turn(keyboard_seat, player, UTF8ToString(name)); });

EM_JS(void, page_room_refused, (int keyboard_seat), { keglarix.room.refused(keyboard_seat); });

EM_JS(void, page_room_runs, (), { keglarix.room.runs(); });

std::string taken_text(char* text) {
    std::string taken(text);
    std::free(text);
    return taken;
}

class PageRoomLink : public RoomLink {
public:
    void send_keys(const std::vector<Key>& keys, std::int64_t at_ns, bool at_wait, std::uint64_t number) override {
        std::string text;
        for (const Key& key : keys) text += (text.empty() ? "" : " ") + key_text(key);
        page_room_send(text.c_str(), static_cast<double>(at_ns), at_wait, static_cast<double>(number));
    }

    RoomNews news(bool wait) override {
        RoomNews news;
        for (bool heard = false;;) {
            while (char* item = page_room_take()) {
                heard = true;
                std::string text = taken_text(item);
                const std::string rest = text.size() > 2 ? text.substr(2) : "";
                if (text[0] == 'e') news.events.push_back(rest);
                else if (text[0] == 'r') news.refusals.push_back(rest);
                else if (text[0] == 's') news.seats = std::atoi(rest.c_str());
                else if (text[0] == 't')
                    news.taken = std::max<std::uint64_t>(news.taken, std::atoll(rest.c_str()));
                else if (text[0] == 'j') news.rejoined = true;
            }
            if (heard || !wait) return news;
            page_room_wait();
        }
    }
};

void show_turn(int keyboard_seat, int player) {
    const bool named = player >= 1 && player <= game.player_count;
    page_room_turn(keyboard_seat, player, named ? game.players[player].name.c_str() : "");
}

}  // namespace

int run_web_together(const Options& options) {
    // The room's table lives on the server: the browser's is not the game's here.
    record_file_path.clear();
    RoomView view;
    view.seat = page_room_seat();
    view.seats = page_room_seats();
    view.head = taken_text(page_room_head());
    view.day_start_ns = parse_replay(view.head, "the room's replay").day_start_ns;
    std::FILE* record = options.record_path.empty() ? nullptr : std::fopen(options.record_path.c_str(), "wb");
    PageRoomLink link;
    ProgramEnd end = play_on_page([&](RealTimeRunner& runner) {
        LiveJoinedFrontEnd front_end(runner, link, view, record, {show_turn, page_room_refused, page_room_runs});
        return run_joined_game(front_end);
    });
    if (record) std::fclose(record);
    report_end(end);
    return end.status;
}
