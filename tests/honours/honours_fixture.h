// A fresh temporary directory as the current directory for every honours test,
// and helpers to build and read the file of records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_files.h"

// One record as the file holds it: the name in 12 bytes, the score text in 4.
std::string record(const std::string& name, const std::string& score_text);

// Table entries as names and the digits of their scores.
using Entries = std::vector<std::pair<std::string, std::string>>;
// The records of the entries alone; records made 240 bytes with blank records
// after them; the entries so made into the file the game writes.
std::string records_of(const Entries& entries);
std::string padded(std::string records);
std::string file_of(const Entries& entries);

// The directory is made the current one, the test PC is powered on and the
// game state is cleared.
class HonoursTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path directory;

private:
    std::filesystem::path previous;
};
