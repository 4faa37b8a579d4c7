// Whole files as bytes, honours records and the short game's script.
#include "soak_files.h"

#include <fstream>
#include <sstream>

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string honours_record(std::string name, std::string score) {
    name.resize(12, ' ');
    score.resize(4, ' ');
    return name + score;
}

std::string whole_game_script() {
    std::string script = "type N\ntype N\nkey Enter\ntype Al\nkey Enter\nkey 9\ntype N\n";
    for (int i = 0; i < 80; ++i) script += "key Enter\n";
    return script;
}
