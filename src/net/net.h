// The network between a room's server and its clients: the messages both
// ends speak (JSON objects, one a WebSocket message) and the client's link.
//
// A client's messages:
//   {"join": {"token": "...", "have": N}}   first: a seat (by its token; none
//                                           for a new one) and how many of the
//                                           stream's events it already has
//   {"keys": ["C:S", ...], "t": NS, "wait": true|false, "n": N}
//                                           keys pressed together at game time
//                                           NS, at a wait for a key or not; the
//                                           seat's Nth keys (1 on; without "n",
//                                           as older pages send them, unnumbered)
// The server's:
//   {"seat": N, "token": "...", "seats": N, "taken": N}
//                                           the seat joined (0: watching), its
//                                           token the first time only, and how
//                                           many of its numbered keys the room
//                                           has dealt with
//   {"head": "..."}                         the replay's first lines
//   {"events": ["await ...", ...], "from": N}  the stream from event N on
//   {"seats": N}                            the seats taken, when it changes
//   {"refused": "why"}                      a message not taken, and why
//   {"taken": N}                            the seat's keys up to the Nth are in
//                                           the stream or refused (with the
//                                           refusal, when it is theirs): a client
//                                           that joins again sends those after
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/together.h"

// The most bytes a client's message may have.
inline constexpr std::size_t largest_client_message = 1024;

struct JoinMessage {
    std::string token;  // empty: a new seat
    std::size_t have = 0;
};

struct KeysMessage {
    std::vector<Key> keys;
    std::int64_t at_ns = 0;
    bool at_wait = false;
    std::uint64_t number = 0;  // 0: unnumbered
};

using ClientMessage = std::variant<JoinMessage, KeysMessage>;

// A client's message, or why it is none (bad JSON or UTF-8, an unknown
// message, a bad key or time).
std::variant<ClientMessage, std::string> read_client_message(std::string_view text);
std::string client_message_text(const ClientMessage& message);

struct ServerMessage {
    std::optional<int> seat;
    std::string token;
    std::optional<int> seats;
    std::optional<std::string> head;
    std::optional<std::size_t> from;  // with events
    std::vector<std::string> events;
    std::string refused;
    std::optional<std::uint64_t> taken;
};

std::string server_message_text(const ServerMessage& message);
// A server's message; nothing for one this client cannot read.
std::optional<ServerMessage> read_server_message(std::string_view text);

// ---- The client ----------------------------------------------------------------

// Where a room is: http://HOST:PORT/rooms/CODE.
struct RoomAddress {
    std::string host;
    std::string port;
    std::string code;
};

std::optional<RoomAddress> room_address(std::string_view url);
// Where a server is: http://HOST:PORT (no code).
std::optional<RoomAddress> server_address(std::string_view url);
