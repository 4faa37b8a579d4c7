// Fuzzes the honours file: load_honours on a file of any bytes, then the
// update of a game's scores over what it read, the honours screen left with
// Enter. The file written back must be fifteen records, 240 bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "control/control.h"
#include "honours/honours.h"
#include "keys.h"
#include "screen/pc.h"

namespace {

// Leaves every wait for a key with Enter.
class EnterFrontEnd : public FrontEnd {
public:
    void await_key() override { press_key(enter_key()); }
    void keep_pace() override {}
};

EnterFrontEnd enter_front_end;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The honours file lives in the current directory: a fresh one of our own.
    std::string directory = (std::filesystem::temp_directory_path() / "keglarix-fuzz-XXXXXX").string();
    if (!mkdtemp(directory.data()) || chdir(directory.c_str()) != 0) std::abort();
    return 0;
}

// The first bytes choose the players and their scores; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    power_on(8 * 3600LL * 1'000'000'000, &enter_front_end);
    start_run();
    std::size_t at = 0;
    auto next = [&](int otherwise) { return at < size ? data[at++] : otherwise; };
    game.player_count = static_cast<int16>(1 + next(0) % 4);
    const char* names[] = {"Ann", "Bob", "Zed", "Ann"};
    for (int p = 1; p <= game.player_count; ++p) {
        game.players[p].name = names[next(p) % 4];
        int high = next(0), low = next(0);
        game.players[p].score = static_cast<float>((high * 2 + low % 2) % 301);
    }
    {
        std::ofstream file("keglarix.scr", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(size - at));
    }
    try {
        update_honours();
    } catch (const ProgramEnd&) {
        std::abort();  // a file of any bytes can be read and written over
    }
    if (std::filesystem::file_size("keglarix.scr") != 240) std::abort();
    return 0;
}
