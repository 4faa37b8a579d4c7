// The window's title in a room: what the player is told of the room outside
// the PC's picture.
#include <cstdio>

#include "window/window.h"

Uint32 RoomTitle::event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

void RoomTitle::wake() {
    SDL_Event event{};
    event.type = event_type();
    SDL_PushEvent(&event);
}

void RoomTitle::change(std::string RoomTitle::*part, std::string text) {
    {
        std::lock_guard lock(mutex_);
        this->*part = std::move(text);
    }
    wake();
}

void RoomTitle::joined(int seat) {
    change(&RoomTitle::seat_, seat >= 1 ? "seat " + std::to_string(seat) : "watching");
}

void RoomTitle::turn(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        refused_.clear();
    }
    change(&RoomTitle::turn_, text);
}

void RoomTitle::refused(const std::string& text) {
    change(&RoomTitle::refused_, text);
}

void RoomTitle::lost(std::int64_t pause_ms) {
    char pause[32];
    std::snprintf(pause, sizeof pause, "%.1f", static_cast<double>(pause_ms) / 1000);
    change(&RoomTitle::link_, "Lost the server: joining again in " + std::string(pause) + " s.");
}

void RoomTitle::back() {
    change(&RoomTitle::link_, "");
}

// "KEGLARIX - room CODE - seat 2 - Ann's turn (seat 1)."; while the link is
// lost that is said instead of the turn.
std::string RoomTitle::text() const {
    std::lock_guard lock(mutex_);
    if (seat_.empty()) return "KEGLARIX - joining room " + code_;
    std::string title = "KEGLARIX - room " + code_ + " - " + seat_;
    const std::string& news = !link_.empty() ? link_ : !refused_.empty() ? refused_ : turn_;
    if (!news.empty()) title += " - " + news;
    return title;
}
