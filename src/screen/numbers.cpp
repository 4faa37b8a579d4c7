// Rounding to whole numbers and the random number generator.
#include <cmath>
#include <cstring>
#include <limits>

#include "screen/costs.h"
#include "screen/pc_internal.h"

namespace {

constexpr std::uint32_t random_mask = 0xFFFFFF;  // the generator keeps 24 bits

// Rounds halves to even (the default rounding mode) and refuses what does not fit.
template <typename Whole>
Whole round_to(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<Whole>::min() && rounded <= std::numeric_limits<Whole>::max()))
        fail_program("Overflow");
    return static_cast<Whole>(rounded);
}

}  // namespace

std::int16_t nearest_int(double value) {
    return round_to<std::int16_t>(value);
}

std::int32_t nearest_long(double value) {
    return round_to<std::int32_t>(value);
}

float random_unit() {
    spend_on_service(cost::small_service);
    pc.random_state = (pc.random_state * 214013u + 2531011u) & random_mask;
    return static_cast<float>(pc.random_state) / static_cast<float>(random_mask + 1);
}

// The seed's single-precision bits, scrambled so that neighbouring seeds start
// far apart in the sequence.
void seed_random(double seed) {
    spend_on_service(cost::small_service);
    const float single = static_cast<float>(seed);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    pc.random_state = ((bits * 2654435761u) >> 8) & random_mask;
}
