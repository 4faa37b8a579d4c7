// Sending a replay to a server's world table: one HTTP request, its answer
// printed as it came, the exit status by what the server made of the replay.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>

#include "frontend/frontend.h"
#include "net/net.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr int status_refused = 3;
constexpr int status_known = 4;
// A check takes the server a moment; a queue of them, some seconds more.
constexpr auto answer_time = std::chrono::seconds(60);

// 409 has to be tested before the 4xx range that contains it. Only 201 counts as success: a 200, a
// redirect or a 5xx ends as a runtime error.
int status_of(unsigned answer) {
    if (answer == 201) return status_normal;
    if (answer == 409) return status_known;
    if (answer >= 400 && answer < 500) return status_refused;
    return status_runtime_error;
}

}  // namespace

// The address and the replay file are both dealt with before the network is touched, so a bad
// argument sends nothing.
int run_submit(const Options& options) {
    std::optional<RoomAddress> address = server_address(options.submit_url);
    if (!address)
        throw ProgramEnd{status_bad_argument,
                         "--submit wants http://HOST:PORT, not \"" + options.submit_url + "\""};
    const std::string replay = read_input_file(options.submit_path, "replay");
    asio::io_context io;
    beast::tcp_stream stream(io);
    http::response<http::string_body> response;
    try {
        tcp::resolver resolver(io);
        stream.expires_after(answer_time);
        // Resolving may give several endpoints; connect tries them in turn until one accepts.
        stream.connect(resolver.resolve(address->host, address->port));
        http::request<http::string_body> request(http::verb::post, "/replays", 11);
        request.set(http::field::host, address->host + ":" + address->port);
        request.set(http::field::content_type, "text/plain");
        request.body() = replay;
        // Sets Content-Length from the body, so it must come after the body is assigned and before
        // the write.
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // The limit is 1 MiB. A longer answer makes read throw, and so ends in the catch below
        // like a failed connection.
        parser.body_limit(1 << 20);
        http::read(stream, buffer, parser);
        response = parser.release();
    } catch (const boost::system::system_error& error) {
        throw ProgramEnd{status_runtime_error, options.submit_url + ": no answer: " + error.code().message()};
    }
    // The body is printed whatever the status, so a refusal's text reaches the user too.
    std::fwrite(response.body().data(), 1, response.body().size(), stdout);
    // Output is buffered, so a failed write may show only at the flush; it then takes precedence
    // over the server's answer.
    if (std::fflush(stdout) != 0) throw ProgramEnd{status_runtime_error, "cannot write the standard output"};
    return status_of(response.result_int());
}
