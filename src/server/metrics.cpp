// The server's figures in Prometheus' text format.
#include <algorithm>

#include "server/server.h"

namespace {

// The latest key latencies kept for the quantiles.
constexpr std::size_t kept_latencies = 4096;

std::string line(const std::string& name, const std::string& help, const std::string& type, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", value);
    return "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + number + "\n";
}

}  // namespace

void Metrics::key_latency(std::chrono::nanoseconds took) {
    std::lock_guard lock(mutex_);
    const double seconds = std::chrono::duration<double>(took).count();
    if (latencies_.size() < kept_latencies) latencies_.push_back(seconds);
    else latencies_[next_] = seconds;
    next_ = (next_ + 1) % kept_latencies;
}

std::string Metrics::text() {
    std::vector<double> latencies;
    {
        std::lock_guard lock(mutex_);
        latencies = latencies_;
    }
    std::sort(latencies.begin(), latencies.end());
    auto quantile = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))];
    };
    std::string text;
    text += line("keglarix_rooms", "Rooms whose games run.", "gauge", double(rooms.load()));
    text += line("keglarix_clients", "Clients connected to rooms.", "gauge", double(clients.load()));
    text += line("keglarix_keys_total", "Keys taken into rooms' games.", "counter", double(keys.load()));
    text += line("keglarix_refused_total", "Messages and keys refused.", "counter", double(refused.load()));
    text += line("keglarix_connections_closed_total", "Room connections ended.", "counter",
                 double(connections_closed.load()));
    text += line("keglarix_connections_timed_out_total", "Connections closed for silence or slowness.", "counter",
                 double(timed_out.load()));
    text +=
        "# HELP keglarix_key_to_broadcast_seconds From a key's arrival to its broadcast (the latest 4096).\n"
        "# TYPE keglarix_key_to_broadcast_seconds summary\n";
    for (double q : {0.5, 0.99}) {
        char number[96];
        std::snprintf(number, sizeof number, "keglarix_key_to_broadcast_seconds{quantile=\"%g\"} %.9g\n", q,
                      quantile(q));
        text += number;
    }
    text += "keglarix_key_to_broadcast_seconds_count " + std::to_string(latencies.size()) + "\n";
    return text;
}
