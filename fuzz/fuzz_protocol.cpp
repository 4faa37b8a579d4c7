// Fuzzes the reader of a client's messages, the server's first line against
// whatever reaches it: any bytes are either a message or a refusal with a
// reason of one line; a message it takes reads back the same from the text
// the client would send for it.
#include <cstdlib>
#include <string_view>

#include "net/net.h"

namespace {

bool same(const ClientMessage& a, const ClientMessage& b) {
    if (a.index() != b.index()) return false;
    if (const auto* join = std::get_if<JoinMessage>(&a)) {
        const auto& other = std::get<JoinMessage>(b);
        return join->token == other.token && join->have == other.have;
    }
    const auto& keys = std::get<KeysMessage>(a);
    const auto& other = std::get<KeysMessage>(b);
    if (keys.at_ns != other.at_ns || keys.at_wait != other.at_wait || keys.number != other.number ||
        keys.keys.size() != other.keys.size())
        return false;
    for (std::size_t i = 0; i < keys.keys.size(); ++i)
        if (keys.keys[i].character != other.keys[i].character || keys.keys[i].scan != other.keys[i].scan)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = read_client_message(text);
    if (const auto* reason = std::get_if<std::string>(&read)) {
        if (reason->empty() || reason->find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const ClientMessage& message = std::get<ClientMessage>(read);
    if (const auto* keys = std::get_if<KeysMessage>(&message))
        if (keys->keys.empty() || keys->keys.size() > key_queue_capacity || keys->at_ns < 0 ||
            keys->at_ns >= latest_game_ns)
            std::abort();
    auto again = read_client_message(client_message_text(message));
    if (!std::holds_alternative<ClientMessage>(again) || !same(std::get<ClientMessage>(again), message))
        std::abort();
    return 0;
}
