// The messages of a room's server and its clients, as JSON text.
#include <nlohmann/json.hpp>

#include "net/net.h"

using Json = nlohmann::json;

namespace {

// Refuses a message: why it is none.
struct Refusal {
    std::string reason;
};

// Bytes that are not UTF-8 become U+FFFD here; with its default handler, dump would throw on them.
std::string quoted(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The reference points into the object, which must outlive it. The lookup uses find because
// operator[] on a const object has undefined behaviour for a missing name.
const Json& member(const Json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end()) throw Refusal{std::string("\"") + name + "\" is missing"};
    return *found;
}

// Only the names a message is known to have.
void only_members(const Json& object, std::initializer_list<const char*> names) {
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const char* allowed : names) known = known || name == allowed;
        // Quoted as JSON: a name may hold a line break or a quote of its own,
        // and a reason is one line.
        if (!known) throw Refusal{quoted(name) + " is no part of this message"};
    }
}

// Both members may be absent: {"join": {}} gives an empty token and 0 events, so a new seat that
// wants the whole stream. An empty "token" reads the same as none.
JoinMessage join_of(const Json& body) {
    if (!body.is_object()) throw Refusal{"\"join\" wants an object"};
    only_members(body, {"token", "have"});
    JoinMessage join;
    if (body.contains("token")) {
        const Json& token = body["token"];
        // The limit counts bytes: 64 pass, 65 do not. The type is tested first, since get would
        // throw a JSON exception on a number or null.
        if (!token.is_string() || token.get<std::string>().size() > 64) throw Refusal{"\"token\" is not a token"};
        join.token = token.get<std::string>();
    }
    if (body.contains("have")) {
        const Json& have = body["have"];
        // The parser stores an integer as unsigned only when it has no minus sign and fits 64
        // bits, so -1, 2.0 and 1e3 are all refused here.
        if (!have.is_number_unsigned()) throw Refusal{"\"have\" wants a count of events"};
        join.have = have.get<std::size_t>();
    }
    return join;
}

KeysMessage keys_of(const Json& object) {
    only_members(object, {"keys", "t", "wait", "n"});
    const Json& keys = member(object, "keys");
    // The reason spells the limit out as a word, so a change to key_queue_capacity needs a change
    // there too. Refusing an empty list means a KeysMessage read here holds at least one key.
    if (!keys.is_array() || keys.empty() || keys.size() > key_queue_capacity)
        throw Refusal{"\"keys\" wants one to fifteen keys"};
    KeysMessage message;
    for (const Json& text : keys) {
        // The type test must come before get: on a non-string, get throws a JSON exception, which
        // read_client_message does not catch, as it catches only Refusal.
        std::optional<Key> key = text.is_string() ? parse_key(text.get<std::string>()) : std::nullopt;
        if (!key) throw Refusal{"a key is \"CHARACTER:SCAN\", such as \"13:28\""};
        message.keys.push_back(*key);
    }
    const Json& time = member(object, "t");
    // Compared as unsigned before the conversion to a signed time: a number above the signed range
    // would otherwise turn negative and slip under the limit. What passes is 0 to latest_game_ns -
    // 1.
    if (!time.is_number_unsigned() || time.get<std::uint64_t>() >= std::uint64_t(latest_game_ns))
        throw Refusal{"\"t\" wants the game's time in nanoseconds"};
    message.at_ns = time.get<std::int64_t>();
    const Json& wait = member(object, "wait");
    if (!wait.is_boolean()) throw Refusal{"\"wait\" wants true or false"};
    message.at_wait = wait.get<bool>();
    if (object.contains("n")) {
        const Json& number = object["n"];
        // 0 is refused because KeysMessage uses it for unnumbered keys. The top number, 2^53 - 1,
        // is still one that a double, such as a JavaScript number, tells from its neighbours.
        if (!number.is_number_unsigned() || number.get<std::uint64_t>() == 0 ||
            number.get<std::uint64_t>() >= std::uint64_t(1) << 53)
            throw Refusal{"\"n\" wants the keys' number, from 1"};
        message.number = number.get<std::uint64_t>();
    }
    return message;
}

}  // namespace

// The size is checked before parsing, so an oversized text costs no parse. The helpers throw
// Refusal from any depth, and the catch below turns it into the returned reason.
std::variant<ClientMessage, std::string> read_client_message(std::string_view text) {
    if (text.size() > largest_client_message) return std::string("the message is too long");
    // The reader refuses text that is not UTF-8, as well as what is not JSON.
    Json object = Json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded()) return std::string("the message is not JSON in UTF-8");
    if (!object.is_object()) return std::string("a message is a JSON object");
    try {
        // "join" is looked for first, so a message with both "join" and "keys" is refused, with
        // "keys" named as no part of it.
        if (object.contains("join")) {
            only_members(object, {"join"});
            return ClientMessage{join_of(object["join"])};
        }
        if (object.contains("keys")) return ClientMessage{keys_of(object)};
    } catch (const Refusal& refusal) {
        return refusal.reason;
    }
    return std::string("a client sends only \"join\" and \"keys\"");
}

// Writes what read_client_message reads, but checks nothing: a negative time would be written and
// then refused at the other end. The plain dump at the end throws if the token is not UTF-8.
std::string client_message_text(const ClientMessage& message) {
    Json object;
    if (const auto* join = std::get_if<JoinMessage>(&message)) {
        Json body = Json::object();
        if (!join->token.empty()) body["token"] = join->token;
        body["have"] = join->have;
        object["join"] = body;
    } else {
        const auto& keys = std::get<KeysMessage>(message);
        Json texts = Json::array();
        for (const Key& key : keys.keys) texts.push_back(key_text(key));
        object["keys"] = texts;
        object["t"] = keys.at_ns;
        object["wait"] = keys.at_wait;
        // A number of 0 has to be left out, since keys_of refuses "n": 0.
        if (keys.number) object["n"] = keys.number;
    }
    return object.dump();
}

// Writes only the parts that are set, so one message can carry several, and one with none set
// becomes {} rather than null.
std::string server_message_text(const ServerMessage& message) {
    Json object = Json::object();
    if (message.seat) object["seat"] = *message.seat;
    if (!message.token.empty()) object["token"] = message.token;
    if (message.seats) object["seats"] = *message.seats;
    if (message.head) object["head"] = *message.head;
    // "from" decides for both: events without it are not sent, while a set "from" with no events
    // sends an empty list.
    if (message.from) {
        object["from"] = *message.from;
        object["events"] = message.events;
    }
    if (!message.refused.empty()) object["refused"] = message.refused;
    if (message.taken) object["taken"] = *message.taken;
    // A reason may quote what a client sent: never anything but UTF-8 out.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Looser than the reader of client messages: members it does not know are ignored, so a server can
// add some without breaking this client.
std::optional<ServerMessage> read_server_message(std::string_view text) {
    Json object = Json::parse(text.begin(), text.end(), nullptr, false);
    // Text that fails to parse gives a discarded value, which is no object either, so this one
    // test covers both cases.
    if (!object.is_object()) return std::nullopt;
    ServerMessage message;
    try {
        if (object.contains("seat")) message.seat = object["seat"].get<int>();
        if (object.contains("token")) message.token = object["token"].get<std::string>();
        if (object.contains("seats")) message.seats = object["seats"].get<int>();
        if (object.contains("head")) message.head = object["head"].get<std::string>();
        if (object.contains("from")) {
            message.from = object["from"].get<std::size_t>();
            // If "events" is missing, operator[] adds a null, whose conversion to a vector throws,
            // so the whole message counts as unreadable.
            message.events = object["events"].get<std::vector<std::string>>();
        }
        if (object.contains("refused")) message.refused = object["refused"].get<std::string>();
        if (object.contains("taken")) message.taken = object["taken"].get<std::uint64_t>();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return message;
}

namespace {

// HOST[:PORT] of a URL's authority (port 80 when none is given).
std::optional<RoomAddress> host_and_port(std::string_view authority) {
    // "localhost:8080" splits into "localhost" and "8080". Without a colon, substr up to npos
    // takes the whole text as host; "localhost:" has an empty port and gives nothing.
    std::size_t colon = authority.rfind(':');
    RoomAddress address;
    address.host = std::string(authority.substr(0, colon));
    address.port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));
    if (address.host.empty() || address.port.empty()) return std::nullopt;
    return address;
}

}  // namespace

std::optional<RoomAddress> room_address(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = url.substr(0, slash), path = url.substr(slash);
    constexpr std::string_view rooms = "/rooms/";
    if (!path.starts_with(rooms) || path.size() == rooms.size()) return std::nullopt;
    std::string_view code = path.substr(rooms.size());
    if (code.ends_with('/')) code.remove_suffix(1);
    // A further slash, a query or a percent escape fails here. The cast matters: isalnum has
    // undefined behaviour for a negative char.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    std::optional<RoomAddress> address = host_and_port(authority);
    // The code can still be empty: "/rooms//" passes the length test above, then loses its last
    // slash.
    if (!address || code.empty()) return std::nullopt;
    address->code = std::string(code);
    return address;
}

// One closing slash is allowed, but a longer path such as "/rooms/AB12" is not. The code stays
// empty in the result.
std::optional<RoomAddress> server_address(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    if (url.ends_with('/')) url.remove_suffix(1);
    if (url.find('/') != std::string_view::npos) return std::nullopt;
    return host_and_port(url);
}
