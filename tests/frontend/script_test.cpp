// Reading headless scripts, key names, the starting clock and the command line.
#include <gtest/gtest.h>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/script.h"
#include "test_pc.h"

namespace {

// Every command of a script's text, as the run takes them one by one.
std::vector<ScriptCommand> commands_of(std::string_view text) {
    // The whole text is parsed here, before the first command is taken, so a bad line anywhere
    // throws from this call and no partial list comes back.
    Script script = parse_script(text, "s.txt");
    std::vector<ScriptCommand> commands;
    while (auto command = script.next()) commands.push_back(*command);
    return commands;
}

TEST(Script, ReadsEveryCommandAndSkipsCommentsAndBlankLines) {
    const auto c = commands_of(
        "# a comment\n"
        "\n"
        "key Enter Esc Up Down Left Right Backspace Space a Z F1 F10 Home End PgUp PgDn Ins Del Tab Ctrl+C\r\n"
        "type Ann Lee\n"
        "  push 7 Esc\n"
        "wait 2.25\n"
        "dump\n"
        "dump screens.txt\n"
        "png shot one.png\n"
        "   # indented comment\n"
        "quit\n");
    // This stops the test, since the indexing below would run past the vector if a command were
    // missing.
    ASSERT_EQ(c.size(), 8u);

    // Each pair is a character and a scan code, in the order of the names above. Up has no
    // character, so 0 and its scan code; a plain letter has its character and scan 0; Ctrl+C is
    // character 3 with scan 46.
    std::vector<Key> expected_keys{{13, 28}, {27, 1},  {0, 72},  {0, 80}, {0, 75}, {0, 77}, {8, 14},
                                   {32, 57}, {'a', 0}, {'Z', 0}, {0, 59}, {0, 68}, {0, 71}, {0, 79},
                                   {0, 73},  {0, 81},  {0, 82},  {0, 83}, {9, 15}, {3, 46}};
    EXPECT_EQ(c[0].verb, ScriptVerb::key);
    EXPECT_EQ(c[0].line, 3);
    ASSERT_EQ(c[0].keys.size(), expected_keys.size());
    for (std::size_t i = 0; i < expected_keys.size(); ++i) {
        EXPECT_EQ(c[0].keys[i].character, expected_keys[i].character) << i;
        EXPECT_EQ(c[0].keys[i].scan, expected_keys[i].scan) << i;
    }

    EXPECT_EQ(c[1].verb, ScriptVerb::type);
    std::string typed;
    // Each character is a key of its own, the blank between the words included.
    for (const Key& k : c[1].keys) typed += static_cast<char>(k.character);
    EXPECT_EQ(typed, "Ann Lee");

    EXPECT_EQ(c[2].verb, ScriptVerb::push);
    ASSERT_EQ(c[2].keys.size(), 2u);
    EXPECT_EQ(c[2].keys[1].character, 27);

    EXPECT_EQ(c[3].verb, ScriptVerb::wait);
    EXPECT_EQ(c[3].wait_ns, 2'250'000'000);
    EXPECT_EQ(c[4].verb, ScriptVerb::dump);
    // With no name after the verb the file stays empty, which tells a plain dump from one into a
    // file.
    EXPECT_EQ(c[4].file, "");
    EXPECT_EQ(c[5].file, "screens.txt");
    EXPECT_EQ(c[6].verb, ScriptVerb::png);
    // The name runs to the end of the line, so a blank inside does not split it.
    EXPECT_EQ(c[6].file, "shot one.png");
    EXPECT_EQ(c[7].verb, ScriptVerb::quit);
    EXPECT_EQ(c[7].line, 11);
}

TEST(Script, TypedCharactersBeyondAsciiTravelInCodePage437) {
    // The two UTF-8 bytes C3 BC become one key, so seven bytes of text give six keys. The hex
    // escape ends at the r, which is no hex digit.
    const auto commands = commands_of("type J\xC3\xBCrgen\n");  // "Jürgen"
    ASSERT_EQ(commands[0].keys.size(), 6u);
    EXPECT_EQ(commands[0].keys[1].character, unicode_to_cp437(U'\u00FC'));
    // Without this, the comparison above would hold as well if both sides were 0.
    EXPECT_NE(commands[0].keys[1].character, 0);
}

TEST(Script, ABadLineIsRefusedNamingTheFileAndLine) {
    struct Case {
        const char* line;
        const char* complaint;
    } cases[] = {
        {"kick A", "unknown command"},
        {"key", "no keys"},
        {"key Enter Foo", "unknown key \"Foo\""},
        {"key enter", "unknown key"},
        {"key F11", "unknown key"},
        {"key Ctrl+1", "unknown key"},
        {"push", "no keys"},
        {"type", "no text"},
        {"wait", "wait wants seconds"},
        {"wait -1", "wait wants seconds"},
        {"wait 1.5s", "wait wants seconds"},
        {"wait 1 2", "wait wants seconds"},
        {"png", "png needs a file name"},
        {"quit now", "quit takes nothing"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("key A\n# fine\n") + c.line + "\nkey B\n";
        ProgramEnd end = ending_of([&] { parse_script(text, "dir/s.txt"); });
        EXPECT_EQ(end.status, status_bad_argument) << c.line;
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // checks a prefix.
        EXPECT_EQ(end.message.rfind("dir/s.txt:3: ", 0), 0u) << c.line << " -> " << end.message;
        EXPECT_NE(end.message.find(c.complaint), std::string::npos) << c.line << " -> " << end.message;
    }
}

TEST(Script, AByteOrderMarkAtTheStartIsNoPartOfTheFirstCommand) {
    // If the three mark bytes stayed, they would be part of the verb and the line would be refused
    // as an unknown command.
    const auto commands = commands_of("\xEF\xBB\xBFkey N\r\nquit\r\n");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].verb, ScriptVerb::key);
    EXPECT_EQ(commands[0].keys[0].character, 'N');
}

TEST(Script, WaitsThatAddUpBeyondAnyGameAreRefused) {
    std::string text;
    // All 5000 waits come to about 5e18 ns, which still fits a signed 64-bit count, so the refusal
    // comes from the limit and not from an overflow.
    for (int line = 0; line < 5000; ++line) text += "wait 999999.999\n";
    ProgramEnd end = ending_of([&] { parse_script(text, "s.txt"); });
    EXPECT_EQ(end.status, status_bad_argument);
    // 2^60 ns is 1152921504.6 s: the 1153rd wait of a million seconds passes it.
    EXPECT_EQ(end.message.rfind("s.txt:1153: the waits add up", 0), 0u) << end.message;
    // Each line is 16 bytes with its newline, so the cut keeps 1152 whole lines: 1,151,999,998.848
    // s, just under the limit.
    EXPECT_EQ(commands_of(text.substr(0, 1152 * 16)).size(), 1152u);
}

TEST(Clock, ReadsTheTimeOfDayToTheHundredth) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ns;
    } cases[] = {
        {"00:00:00", 0},
        {"08:00:00", 8 * 3600 * 1'000'000'000LL},
        {"23:59:59.99", 86'399'990'000'000LL},
        {"12:30:05.07", (12 * 3600 + 30 * 60 + 5) * 1'000'000'000LL + 70'000'000},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"8:00:00", std::nullopt},
        {"12:00:00.5", std::nullopt},
        {"12:00:00,50", std::nullopt},
        {"12-00-00", std::nullopt},
        {"", std::nullopt},
    };
    // An empty optional is not equal to 0, so a refused time cannot pass for midnight. 12:30:05.07
    // is 45,005 s and 70 ms, or 45,005,070,000,000 ns.
    for (const Case& c : cases) EXPECT_EQ(parse_clock(c.text), c.ns) << c.text;
}

TEST(Options, ReadsTheHeadlessRunInEitherForm) {
    Options o = parse_options({"--headless", "--script", "a.txt", "--clock=07:15:00", "--log", "g.log"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script_path, "a.txt");
    EXPECT_EQ(o.log_path, "g.log");
    EXPECT_EQ(o.day_start_ns, parse_clock("07:15:00"));

    // Settings that are not named stay unset instead of taking a default, so that overlay can let
    // the settings file's values through.
    Options window = parse_options({});
    EXPECT_FALSE(window.headless);
    EXPECT_FALSE(window.day_start_ns.has_value());
    EXPECT_EQ(window.scale, 0);
    EXPECT_FALSE(window.settings.fullscreen.has_value());
    EXPECT_FALSE(window.settings.volume.has_value());
}

TEST(Options, ReadsTheWindowAndReplayOptions) {
    Options o = parse_options({"--scale", "3", "--fullscreen", "--integer-scaling", "--no-aspect", "--mute",
                               "--record=r.txt", "--volume=40"});
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.settings.fullscreen, true);
    EXPECT_EQ(o.settings.integer_scaling, true);
    // The setting has the opposite sense of the option: --no-aspect makes it true, --aspect below
    // makes it false.
    EXPECT_EQ(o.settings.square_pixels, true);
    EXPECT_EQ(o.settings.volume, 40);
    // The last word on a setting wins, so a settings file's choice can be undone for a run.
    Options undone = parse_options({"--fullscreen", "--windowed", "--no-integer-scaling", "--aspect"});
    EXPECT_EQ(undone.settings.fullscreen, false);
    EXPECT_EQ(undone.settings.integer_scaling, false);
    EXPECT_EQ(undone.settings.square_pixels, false);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.record_path, "r.txt");
    // A replay takes the script's place, so --headless is accepted here without --script; with
    // neither it is refused, as the cases below show.
    Options replay = parse_options({"--replay", "r.txt", "--headless", "--log", "g.log"});
    EXPECT_EQ(replay.replay_path, "r.txt");
    EXPECT_TRUE(replay.headless);
}

// Some of these are refused for their company: --script without --headless, or --replay beside
// --script, --clock or --record. Others are a missing value, a value given to a flag, or a number
// just out of range, such as scale 0 and 17.
TEST(Options, RefusesWhatItDoesNotKnow) {
    std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"game.txt"},
        {"--headless"},
        {"--script", "a.txt"},
        {"--headless", "--script"},
        {"--clock", "25:00:00"},
        {"--headless=yes", "--script", "a.txt"},
        {"--log"},
        {"--scale", "0"},
        {"--scale", "17"},
        {"--scale", "2x"},
        {"--mute=yes"},
        {"--volume", "101"},
        {"--volume", "-1"},
        {"--volume", "loud"},
        {"--windowed=no"},
        {"--headless", "--script", "a.txt", "--replay", "r.txt"},
        {"--replay", "r.txt", "--clock", "08:00:00"},
        {"--replay", "r.txt", "--record", "s.txt"},
    };
    for (const auto& arguments : cases) {
        ProgramEnd end = ending_of([&] { parse_options(arguments); });
        EXPECT_EQ(end.status, status_bad_argument) << arguments[0];
        EXPECT_FALSE(end.message.empty());
        EXPECT_EQ(end.message.find('\n'), std::string::npos);
    }
}

}  // namespace
