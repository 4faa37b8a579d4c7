// Reading back the sound of SDL's disk audio driver.
#include "sound_file.h"

#include <cstring>

#include "test_files.h"

// Turns raw sound bytes into samples, cuts them into stretches and measures pitch from upward zero
// crossings, with sample indexes as positions throughout.
std::vector<float> read_sound(const std::filesystem::path& path) {
    std::string bytes = read_file(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<Stretch> stretches_of(const std::vector<float>& samples, std::size_t quiet) {
    std::vector<Stretch> found;
    std::size_t i = 0;
    while (i < samples.size()) {
        while (i < samples.size() && samples[i] == 0.0f) ++i;
        if (i == samples.size()) break;
        Stretch s{i, i};
        std::size_t silent = 0;
        for (; i < samples.size() && silent < quiet; ++i) {
            // A run of fewer than `quiet` zeros, as where a wave touches zero, does not end the
            // stretch.
            silent = samples[i] == 0.0f ? silent + 1 : 0;
            if (silent == 0) s.end = i + 1;
        }
        found.push_back(s);
    }
    return found;
}

std::vector<double> crossings(const std::vector<float>& samples, std::size_t from, std::size_t to, bool both) {
    std::vector<double> at;
    for (std::size_t i = from + 1; i < to; ++i) {
        bool up = samples[i - 1] < 0 && samples[i] >= 0, down = samples[i - 1] >= 0 && samples[i] < 0;
        // A straight line between the two samples: -1 at sample 4 and 3 at sample 5 cross at 4 +
        // -1 / (-1 - 3) = 4.25.
        if (up || (both && down)) at.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
    return at;
}

double frequency_over(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    auto at = crossings(samples, from, to, false);
    if (at.size() < 2) return 0;
    // Three crossings spanning 96 samples are two periods: 48000 * 2 / 96 = 1000 Hz.
    return sound_rate * double(at.size() - 1) / (at.back() - at.front());
}
