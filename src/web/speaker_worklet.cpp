// The page's speaker inside its audio worklet: the window's synthesis, built
// as a WebAssembly module of its own (speaker.wasm) that imports nothing.
// speaker.js runs it; times are the page's milliseconds.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "frontend/tone_synth.h"

namespace {

constexpr double ns_per_ms = 1e6;
constexpr int most_samples = 1024;

std::optional<ToneSynth> synth;
float samples[most_samples];

}  // namespace

extern "C" {

// Starts the synthesis at the audio context's rate.
EMSCRIPTEN_KEEPALIVE void synth_start(double sample_rate) {
    synth.emplace(sample_rate);
}

// A tone in page time; 0 when the synthesis has no room for it yet.
EMSCRIPTEN_KEEPALIVE int synth_add(double start_ms, double end_ms, double frequency) {
    return synth->add(start_ms * ns_per_ms, end_ms * ns_per_ms, frequency);
}

// The next `count` samples (at most 1024), the first at page time `now_ms`:
// where they are in the module's memory.
EMSCRIPTEN_KEEPALIVE float* synth_fill(int count, double now_ms) {
    synth->fill_following(samples, std::min(count, most_samples), now_ms * ns_per_ms,
                          std::numeric_limits<double>::infinity());
    return samples;
}
}
