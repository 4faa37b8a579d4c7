// The seats' scripts of a whole game on a room's clock, for bench/latency:
// writes DIR/seat1.txt ... DIR/seatN.txt.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "seat_scripts.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: latency_scripts CLOCK SEATS DIR\n");
        return 2;
    }
    const std::vector<std::string> scripts = seat_scripts(std::atoll(argv[1]), std::atoi(argv[2]));
    for (std::size_t seat = 0; seat < scripts.size(); ++seat) {
        std::ofstream out(std::string(argv[3]) + "/seat" + std::to_string(seat + 1) + ".txt");
        out << scripts[seat];
    }
    return 0;
}
