// Writes the bash completion of the program's options, from its option table,
// to the file named (dist/keglarix.bash-completion; a test keeps the two the same).
//   make_completion OUT
#include <fstream>
#include <iostream>

#include "frontend/options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_completion OUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << bash_completion_script();
    if (!out.flush()) {
        std::cerr << "make_completion: " << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
