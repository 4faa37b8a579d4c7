// What the server's tests share: a keglarix-server of their own on a free
// port of 127.0.0.1, HTTP requests to it, raw WebSocket clients, and the
// scripts with which headless clients play their seats through a game.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_program.h"
#include "seat_scripts.h"
#include "test_files.h"

// A server in a data folder of the test's; `start` again after `kill` goes
// on with the same store on the same port.
class TestServer {
public:
    // `extra`: more of the server's options.
    explicit TestServer(const std::filesystem::path& data, std::vector<std::string> extra = {});
    // Runs it and waits until it listens.
    void start();
    // Runs it; `listening` waits for it to listen, and learns its port.
    void launch();
    void listening();
    // Ends it at once, as kill -9 would.
    void kill();
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string err() const { return program_ ? program_->err() : ""; }
    // Whether it says `text` on its standard error within the limit.
    bool says(const std::string& text, std::chrono::milliseconds limit) const {
        return program_ && program_->says(text, limit);
    }

private:
    std::filesystem::path data_;
    std::vector<std::string> extra_;
    int port_ = 0;
    std::unique_ptr<ChildProgram> program_;
};

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// A header line of a request: its name and value.
using Header = std::pair<std::string, std::string>;

HttpAnswer http_request(int port, const std::string& method, const std::string& target,
                        const std::string& body = "", const std::vector<Header>& headers = {});
// Opens connections and drops each at once, saying nothing.
void drop_connections(int port, int count);
// Makes a room; its code.
std::string make_room(const TestServer& server);

// A link between clients and the server, on a free port of its own, that can
// be cut (every connection dropped, new ones closed at once) and restored.
class CuttableLink {
public:
    explicit CuttableLink(int server_port);
    ~CuttableLink();
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void cut();
    void restore();

private:
    struct Pumps;
    std::unique_ptr<Pumps> pumps_;
    int port_ = 0;
};

// A WebSocket client of a room that sends and reads raw messages; one that
// reads slowly gets a small receive buffer (bytes).
class RawClient {
public:
    RawClient(int port, const std::string& code, const std::vector<Header>& headers = {}, int receive_buffer = 0);
    ~RawClient();
    void send(const std::string& text, bool binary = false);
    // The next message; empty once the server has closed the connection.
    std::string read();
    // Reads until a message holds `part`; the messages read, that one last.
    std::vector<std::string> read_until(const std::string& part);
    // The code and reason the server gave when it closed the connection.
    int close_code() const;
    std::string close_reason() const;

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
};

// The clock of a room's replay.
std::int64_t replay_clock(const std::string& replay);

// Waits (a short nap at a time, 60 s at most) until the condition holds: for
// what only asking the server or the database tells.
bool eventually(const std::function<bool()>& condition);
