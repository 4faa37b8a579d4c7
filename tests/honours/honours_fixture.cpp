// The temporary directory and file helpers of the honours tests.
#include "honours_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "honours/honours.h"
#include "test_pc.h"

std::string record(const std::string& name, const std::string& score_text) {
    return left_justify(12, name) + left_justify(4, score_text);
}

std::string records_of(const Entries& entries) {
    std::string bytes;
    for (const auto& [name, digits] : entries) bytes += record(name, " " + digits);
    return bytes;
}

std::string padded(std::string records) {
    records.resize(15 * 16, ' ');
    return records;
}

std::string file_of(const Entries& entries) {
    return padded(records_of(entries));
}

void HonoursTest::SetUp() {
    previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "honours-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
    start_test_pc();
    record_file_space = -1;
}

void HonoursTest::TearDown() {
    record_file_space = -1;
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory, ignored);
}
