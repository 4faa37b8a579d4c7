// The server's figures in Prometheus' text format.
#include <algorithm>
#include <cmath>

#include "server/server.h"

namespace {

// The latency buckets: the first ends at a microsecond, each next one 1/32
// of a doubling wider, the last takes the rest (past an hour).
constexpr double first_bucket_seconds = 1e-6;
constexpr double buckets_per_doubling = 32;

std::size_t bucket_of(double seconds, std::size_t buckets) {
    if (seconds <= first_bucket_seconds) return 0;
    const double bucket = std::ceil(std::log2(seconds / first_bucket_seconds) * buckets_per_doubling);
    return std::min(buckets - 1, std::size_t(bucket));
}

// Where a bucket ends: a quantile is given as the end of its bucket.
double bucket_end(std::size_t bucket) {
    return first_bucket_seconds * std::exp2(double(bucket) / buckets_per_doubling);
}

std::string line(const std::string& name, const std::string& help, const std::string& type, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", value);
    return "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + number + "\n";
}

}  // namespace

void Metrics::key_latency(std::chrono::nanoseconds took) {
    const double seconds = std::chrono::duration<double>(took).count();
    ++latency_counts_[bucket_of(seconds, latency_counts_.size())];
}

std::string Metrics::text() {
    std::vector<long> counts;
    for (const std::atomic<long>& count : latency_counts_) counts.push_back(count.load());
    long total = 0;
    for (long count : counts) total += count;
    auto quantile = [&](double q) {
        // The first bucket by which more than q of the keys have come.
        long seen = 0;
        for (std::size_t bucket = 0; bucket < counts.size(); ++bucket) {
            seen += counts[bucket];
            if (double(seen) > q * double(total)) return bucket_end(bucket);
        }
        return 0.0;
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
        "# HELP keglarix_key_to_broadcast_seconds From a key's arrival to its broadcast (every key since the "
        "server started, to within 2.2 per cent).\n"
        "# TYPE keglarix_key_to_broadcast_seconds summary\n";
    for (double q : {0.5, 0.99}) {
        char number[96];
        std::snprintf(number, sizeof number, "keglarix_key_to_broadcast_seconds{quantile=\"%g\"} %.9g\n", q,
                      quantile(q));
        text += number;
    }
    text += "keglarix_key_to_broadcast_seconds_count " + std::to_string(total) + "\n";
    return text;
}
