// Whole files as bytes, honours records and the short game's script.
#include "soak_files.h"

#include <fstream>
#include <sstream>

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
