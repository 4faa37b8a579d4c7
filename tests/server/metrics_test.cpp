// The server's figures: the key latencies' quantiles cover every key, each
// given no lower than its key's latency and at most a bucket above it.
#include <gtest/gtest.h>

#include <regex>

#include "server/server.h"

namespace {

double figure(const std::string& text, const std::string& name) {
    std::smatch found;
    const std::regex line("\n" + std::regex_replace(name, std::regex(R"([{}"."])"), R"(\$&)") + " ([0-9.e+-]+)\n");
    EXPECT_TRUE(std::regex_search(text, found, line)) << name << " in\n" << text;
    return found.empty() ? -1 : std::stod(found[1]);
}

const std::string p50 = "keglarix_key_to_broadcast_seconds{quantile=\"0.5\"}";
const std::string p99 = "keglarix_key_to_broadcast_seconds{quantile=\"0.99\"}";
const std::string count = "keglarix_key_to_broadcast_seconds_count";

}  // namespace

TEST(Metrics, KeyLatencyQuantilesCoverEveryKeyToWithinABucket) {
    Metrics none;
    EXPECT_EQ(figure(none.text(), p99), 0);
    EXPECT_EQ(figure(none.text(), count), 0);

    // 10 us to 10 ms in steps of 10 us, in a shuffled order; far more keys
    // than a window of the latest would keep, the slowest first.
    Metrics metrics;
    for (int round = 0; round < 20; ++round)
        for (int i = 1000; i >= 1; --i) metrics.key_latency(std::chrono::microseconds((i * 389 % 1000 + 1) * 10));
    const std::string text = metrics.text();
    EXPECT_EQ(figure(text, count), 20000);
    // The 51st and the 991st of each thousand.
    for (auto [name, seconds] : {std::pair{p50, 5.01e-3}, std::pair{p99, 9.91e-3}}) {
        EXPECT_GE(figure(text, name), seconds) << name;
        EXPECT_LE(figure(text, name), seconds * 1.022) << name;
    }

    // One key past every bucket, and none below the first, still count.
    metrics.key_latency(std::chrono::hours(3));
    metrics.key_latency(std::chrono::nanoseconds(0));
    EXPECT_EQ(figure(metrics.text(), count), 20002);
}
