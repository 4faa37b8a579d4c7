// Whole programs ending their games at the same moment in one directory: every
// finished game enters the honours table, however the two updates meet.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "child_program.h"
#include "soak_files.h"

namespace {

// The script of the short whole game with the player named otherwise.
std::string game_of(const std::string& name) {
    std::string script = whole_game_script();
    script.replace(script.find("type Al\n"), 8, "type " + name + "\n");
    return script;
}

TEST(GamesTogether, TwoProgramsEndingAtOnceBothEnterTheTable) {
    ScratchDirectory directory(ScratchDirectory::entered);
    write_file("al.txt", game_of("Al"));
    write_file("bo.txt", game_of("Bo"));
    const int pairs = 20;
    int lost = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        std::filesystem::remove("keglarix.scr");
        std::unique_ptr<ChildProgram> games[2];
        const char* scripts[] = {"al.txt", "bo.txt"};
        for (int g = 0; g < 2; ++g)
            games[g] = std::make_unique<ChildProgram>(keglarix_command({"--headless", "--script", scripts[g],
                                                                        "--clock", "08:00:00"}),
                                                      directory.path);
        for (auto& game : games) {
            ProgramRun run = game->finish();
            EXPECT_EQ(run.status, 0) << "pair " << pair << ": " << run.err;
        }
        std::string table = read_file("keglarix.scr");
        if (table.find("Al          ") == std::string::npos || table.find("Bo          ") == std::string::npos)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << pairs << " pairs";
}

}  // namespace
