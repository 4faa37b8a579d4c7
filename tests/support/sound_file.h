// Sound as samples (32-bit floats, one channel, 48 kHz, as SDL's disk audio
// driver writes them), read back as stretches of sound between silences.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

inline constexpr double sound_rate = 48'000;

// A stretch of sound between silences, as sample positions [start, end).
struct Stretch {
    std::size_t start = 0, end = 0;
    std::size_t length() const { return end - start; }
};

std::vector<float> read_sound(const std::filesystem::path& path);
// The stretches that at least `quiet` silent samples keep apart.
std::vector<Stretch> stretches_of(const std::vector<float>& samples, std::size_t quiet = 100);
// Where the wave crosses zero (upwards only, or both ways), to a fraction of a sample.
std::vector<double> crossings(const std::vector<float>& samples, std::size_t from, std::size_t to, bool both);
// The frequency of the wave over [from, to): whole periods between the first
// and last upward crossing; 0 with fewer than two.
double frequency_over(const std::vector<float>& samples, std::size_t from, std::size_t to);
