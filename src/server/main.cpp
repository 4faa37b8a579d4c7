// keglarix-server's entry: reads the command line and serves.
#include <cstdio>
#include <string>
#include <vector>

#include "server/server.h"

namespace {

// Turns the command line into a ServerOptions and hands it to run_server, whose result becomes the
// exit status. main calls parse_server_options, which walks the arguments once and sends the
// values that need checking through the small helpers here. A failed check ends in bad_argument,
// which throws ProgramEnd, so the code below a check may count on its having passed. main catches
// the throw and turns it into a line on stderr and a status. --help and --version only set flags
// while parsing, so a bad argument beside them still ends in the error.
[[noreturn]] void bad_argument(const std::string& message) {
    throw ProgramEnd{status_bad_argument, message + " (see --help)"};
}

// ADDR:PORT, [ADDR]:PORT for IPv6.
void set_listen(ServerOptions& options, const std::string& value) {
    // The last colon splits, since an IPv6 address has colons of its own: "[::1]:8080" gives the
    // host "[::1]" and the port "8080".
    std::size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon + 1 == value.size()) bad_argument("--listen wants ADDR:PORT");
    std::string host = value.substr(0, colon);
    // The size is tested first because front() and back() need a string that is not empty, as the
    // host of ":8080" is.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // The number serves only as the test; the port is kept as text. Port 0 passes here, though
    // --advertise refuses it.
    if (!whole_number(value.substr(colon + 1), 0, 65535)) bad_argument("--listen: not a port: " + value);
    options.host = host;
    options.port = value.substr(colon + 1);
}

void set_database(ServerOptions& options, const std::string& value) {
    // Only the scheme is looked at; the rest of the address is stored as given.
    if (!value.starts_with("postgresql://") && !value.starts_with("postgres://"))
        bad_argument("--database wants a postgresql:// address");
    options.database = value;
}

// HOST:PORT, as the other servers of the database reach this one.
void set_advertise(ServerOptions& options, const std::string& value) {
    std::size_t colon = value.rfind(':');
    // The npos test must come first: without a colon, colon + 1 wraps to 0, and a bare "8080"
    // would pass as the port. The value is stored whole, with any brackets.
    if (colon == std::string::npos || colon == 0 || !whole_number(value.substr(colon + 1), 1, 65535))
        bad_argument("--advertise wants HOST:PORT");
    options.advertise = value;
}

// One address or range, or several split by commas; the option may come again.
void add_trusted_proxies(ServerOptions& options, const std::string& value) {
    for (std::size_t start = 0; start <= value.size();) {
        // For the last entry find() gives npos; cut to the size, it makes start pass the end,
        // where npos + 1 would wrap to 0 and loop for ever.
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string proxy = value.substr(start, comma - start);
        if (!options.trusted_proxies.add(proxy)) bad_argument("--trusted-proxy wants ADDR or ADDR/BITS: " + proxy);
        start = comma + 1;
    }
}

int limit_of(const std::string& name, const std::string& value) {
    std::optional<int> limit = whole_number(value, 1, 1'000'000);
    if (!limit) bad_argument(name + " wants a whole number from 1 to 1000000");
    return *limit;
}

}  // namespace

// A repeated option overwrites its earlier value, except --trusted-proxy, which adds to the list.
// A value must be an argument of its own: "--data=x" is an unknown option.
ServerOptions parse_server_options(const std::vector<std::string>& arguments) {
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // An option with a value is named twice, in the list below and in the chain that stores
        // it. One added to the list alone would fall to the chain's last else and set
        // connections_per_address.
        if (name == "--help") options.help = true;
        else if (name == "--version") options.version = true;
        else if (name == "--listen" || name == "--data" || name == "--site" || name == "--rooms-per-address" ||
                 name == "--connections-per-address" || name == "--replays-per-address" || name == "--checker" ||
                 name == "--checkers" || name == "--database" || name == "--advertise" ||
                 name == "--idle-timeout" || name == "--request-timeout" || name == "--trusted-proxy" ||
                 name == "--send-backlog") {
            if (i + 1 == arguments.size()) bad_argument(name + " wants a value");
            // Stepping i here keeps the value from being read as an option next round. It is taken
            // whatever it looks like: "--data --help" sets data to "--help".
            const std::string& value = arguments[++i];
            // Some numbers change on the way: --checkers 500 is lowered to 64 without an error,
            // and --send-backlog 1024 becomes 1048576 bytes.
            if (name == "--listen") set_listen(options, value);
            else if (name == "--data") options.data = value;
            else if (name == "--site") options.site = value;
            else if (name == "--checker") options.checker = value;
            else if (name == "--checkers") options.checkers = std::min(limit_of(name, value), 64);
            else if (name == "--idle-timeout") options.limits.idle = std::chrono::seconds(limit_of(name, value));
            else if (name == "--request-timeout")
                options.limits.request_time = std::chrono::seconds(limit_of(name, value));
            else if (name == "--send-backlog")
                options.limits.largest_backlog = std::size_t(limit_of(name, value)) * 1024;
            else if (name == "--replays-per-address") options.limits.replays_per_address = limit_of(name, value);
            else if (name == "--database") set_database(options, value);
            else if (name == "--advertise") set_advertise(options, value);
            else if (name == "--trusted-proxy") add_trusted_proxies(options, value);
            else if (name == "--rooms-per-address") options.limits.rooms_per_address = limit_of(name, value);
            else options.limits.connections_per_address = limit_of(name, value);
        } else bad_argument("unknown option \"" + name + "\"");
    }
    return options;
}

std::string server_usage_text() {
    // The defaults quoted here are plain text, so a changed default has to be changed here too.
    return "usage: keglarix-server [OPTIONS]\n"
           "\n"
           "Rooms in which one to four players at several homes play one game of KEGLARIX.\n"
           "\n"
           "  --listen ADDR:PORT  where to listen (default 127.0.0.1:8080; port 0: any free one)\n"
           "  --data DIR          the rooms' store (default $XDG_DATA_HOME/keglarix-server)\n"
           "  --site DIR          the web edition's site to serve as well\n"
           "  --database postgresql://USER@HOST/NAME\n"
           "                      keep the rooms in PostgreSQL, shared with the other servers\n"
           "                      on it (the password from PGPASSWORD or ~/.pgpass)\n"
           "  --advertise HOST:PORT  where the other servers reach this one (default the\n"
           "                      address it listens on)\n"
           "  --trusted-proxy ADDR         a balancer (or ADDR/BITS, a range of them; again for more)\n"
           "                      whose X-Forwarded-For or X-Real-IP says which client's address a\n"
           "                      request counts under for the limits below (default: none; the\n"
           "                      headers of any other peer are ignored)\n"
           "  --rooms-per-address N        rooms one address may make an hour (default 20)\n"
           "  --connections-per-address N  connections one address may hold at once (default 64)\n"
           "  --replays-per-address N      replays one address may send an hour (default 600)\n"
           "  --idle-timeout S    seconds a room's connection may stay silent, not even answering a ping\n"
           "                      (default 300)\n"
           "  --request-timeout S seconds to send one HTTP request and take its answer (default 10)\n"
           "  --send-backlog KB   kilobytes of a room's messages that may wait for a client that does\n"
           "                      not read them before it is closed (default 1024)\n"
           "  --checker PROGRAM   the headless keglarix that checks replays (default: the one beside this)\n"
           "  --checkers N        replays checked at once (default: one a processor, at most 8)\n"
           "  --help              show this text\n"
           "  --version           show the version\n"
           "\n"
           "POST /rooms makes a room; keglarix --join http://HOST:PORT/rooms/CODE plays in it.\n"
           "POST /replays enters a replay's games in the world table (GET /honours, /honours.scr).\n";
}

int main(int argc, char** argv) {
    try {
        ServerOptions options = parse_server_options(std::vector<std::string>(argv + 1, argv + argc));
        // fputs and printf return a negative number on failure, so the comparison gives status 1
        // then and 0 otherwise. With both flags set, help wins.
        if (options.help) return std::fputs(server_usage_text().c_str(), stdout) < 0;
        if (options.version) return std::printf("%s %s\n", server_name, KEGLARIX_VERSION) < 0;
        return run_server(options);
    } catch (const ProgramEnd& end) {
        // A ProgramEnd with an empty message ends the program with its status and prints nothing.
        if (!end.message.empty()) std::fprintf(stderr, "%s: %s\n", server_name, end.message.c_str());
        return end.status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", server_name, error.what());
        return status_runtime_error;
    }
}
