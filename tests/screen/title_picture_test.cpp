// The title picture: the packed stream unpacks exactly as its codes say, the
// stored picture fills graphics memory as the game expects, and the committed
// stream is what the generator makes of its description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_program.h"
#include "screen/costs.h"
#include "screen/pc_internal.h"
#include "test_files.h"
#include "test_pc.h"

namespace {

namespace fs = std::filesystem;

using Memory = std::array<std::uint8_t, graphics_memory_size>;

// Runs the unpacker on small hand-made streams and on the stored title stream, then looks at the
// memory it leaves. A code of 01 to 7F copies that many following bytes, 81 to FF repeats the next
// byte code - 80h times, 80 does nothing and 00 ends the stream. Memory is filled with A5
// beforehand where a test must tell written bytes from untouched ones, and pixel_at reads single
// pixels where the drawing itself is checked. The last tests cover the call that puts the picture
// on the screen, and rebuild the stream with the generator.
constexpr std::size_t shown_bytes = 0x3F40;

// Memory filled with a byte no picture code here writes, to see what is left alone.
Memory untouched_memory() {
    Memory memory;
    memory.fill(0xA5);
    return memory;
}

// Pixel value 0..3 of (x, y) in interlaced graphics memory.
int pixel_at(const Memory& memory, int x, int y) {
    // Even rows lie in the first 2000h bytes and odd rows in the next, 80 bytes a row, four pixels
    // a byte with the leftmost in the top bits. Pixel (5, 3) is in byte 2000h + 80 + 1 = 2051h,
    // shifted right by 4.
    std::uint8_t byte = memory[(y % 2) * 0x2000 + (y / 2) * 80 + x / 4];
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

Memory stored_picture() {
    Memory memory{};
    unpack_picture(packed_title_picture, memory);
    return memory;
}

TEST(UnpackPicture, FollowsEachCodeKind) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> packed;
        std::vector<std::uint8_t> written;
    };
    const Case cases[] = {
        {"copy", {0x03, 0x10, 0x20, 0x30, 0x00}, {0x10, 0x20, 0x30}},
        {"repeat", {0x84, 0x77, 0x00}, {0x77, 0x77, 0x77, 0x77}},
        {"copy of one byte and repeat of one", {0x01, 0x00, 0x81, 0x00, 0x00}, {0x00, 0x00}},
        {"repeat of the most", {0xFF, 0x3C, 0x00}, std::vector<std::uint8_t>(127, 0x3C)},
        {"copy of the most",
         [] {
             // Code 7F copies the 127 bytes that follow. The first of them is 00, which must land
             // in memory as data and not end the stream.
             std::vector<std::uint8_t> p{0x7F};
             for (int i = 0; i < 127; ++i) p.push_back(static_cast<std::uint8_t>(i));
             p.push_back(0x00);
             return p;
         }(),
         [] {
             std::vector<std::uint8_t> w;
             for (int i = 0; i < 127; ++i) w.push_back(static_cast<std::uint8_t>(i));
             return w;
         }()},
        {"no-op writes nothing", {0x80, 0x80, 0x82, 0x05, 0x80, 0x01, 0x06, 0x00}, {0x05, 0x05, 0x06}},
        {"nothing after the end code", {0x82, 0x09, 0x00, 0x83, 0x01}, {0x09, 0x09}},
        {"a stream without end code stops at its end", {0x82, 0x0B, 0x01, 0x0C}, {0x0B, 0x0B, 0x0C}},
        {"a copy cut short keeps what is there", {0x01, 0x0D, 0x05, 0x0E, 0x0F}, {0x0D, 0x0E, 0x0F}},
        {"a repeat without its byte writes nothing", {0x01, 0x0D, 0x85}, {0x0D}},
    };
    for (const Case& c : cases) {
        Memory memory = untouched_memory();
        EXPECT_EQ(unpack_picture(c.packed, memory), c.written.size()) << c.what;
        EXPECT_TRUE(std::equal(c.written.begin(), c.written.end(), memory.begin())) << c.what;
        // The byte just after the expected ones must still hold the fill, so that writing one byte
        // too many shows up.
        EXPECT_EQ(memory[c.written.size()], 0xA5) << c.what;
    }
}

TEST(UnpackPicture, NoOpBetweenTwoRunsChangesNothing) {
    const std::vector<std::uint8_t> plain{0x84, 0x11, 0x83, 0x22, 0x02, 0x33, 0x44, 0x00};
    const std::vector<std::uint8_t> with_no_op{0x84, 0x11, 0x80, 0x83, 0x22, 0x80, 0x02, 0x33, 0x44, 0x00};
    Memory a = untouched_memory(), b = untouched_memory();
    EXPECT_EQ(unpack_picture(plain, a), 9u);
    EXPECT_EQ(unpack_picture(with_no_op, b), 9u);
    EXPECT_EQ(a, b);
}

TEST(UnpackPicture, NeverWritesPastTheMemory) {
    // 130 repeats of 127 bytes are 16,510 bytes, more than the memory holds.
    std::vector<std::uint8_t> packed;
    for (int i = 0; i < 130; ++i) packed.insert(packed.end(), {0xFF, 0x5A});
    packed.push_back(0x00);
    Memory memory = untouched_memory();
    // The count stops at the memory's size, not at 16,510: the run that reaches the end is cut
    // short.
    EXPECT_EQ(unpack_picture(packed, memory), memory.size());
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

TEST(StoredPicture, EndsAtItsEndCodeAfterExactlyTheShownBytes) {
    Memory memory = untouched_memory();
    // 3F40h bytes are the 2000h of the even rows' half plus 100 odd rows of 80 bytes (1F40h); what
    // follows is not shown.
    EXPECT_EQ(unpack_picture(packed_title_picture, memory), shown_bytes);
    for (std::size_t offset = shown_bytes; offset < memory.size(); ++offset)
        ASSERT_EQ(memory[offset], 0xA5) << "written beyond the picture at " << offset;
    // The 192 bytes between the last even row and the first odd one are not on the screen, yet the
    // stream must write them, as zeros in place of the A5 fill.
    for (std::size_t offset = 0x1F40; offset < 0x2000; ++offset)
        ASSERT_EQ(memory[offset], 0) << "hidden byte " << offset;
}

TEST(StoredPicture, UsesEveryCodeKindAndEndsWithTheEndCode) {
    int copies = 0, repeats = 0, no_ops = 0, ends = 0;
    std::size_t at = 0;
    while (at < packed_title_picture.size()) {
        std::uint8_t code = packed_title_picture[at++];
        if (code == 0x00) {
            ++ends;
            break;
        }
        // Data bytes are stepped over, or a 00 or 80 among them would be counted as a code. A copy
        // skips as many bytes as its code says, a repeat skips one.
        if (code == 0x80) ++no_ops;
        else if (code < 0x80) ++copies, at += code;
        else ++repeats, at += 1;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(at, packed_title_picture.size()) << "the end code is the stream's last byte";
    EXPECT_GT(copies, 0);
    EXPECT_GT(repeats, 0);
    EXPECT_GT(no_ops, 0);
}

TEST(StoredPicture, FieldIsGreenAndTheBottomBarIsBackground) {
    Memory memory = stored_picture();
    // Colour 1 fills the field: most of the picture, and its left and right
    // edges above the bar.
    int field = 0;
    for (int y = 0; y < graphics_height; ++y)
        for (int x = 0; x < graphics_width; ++x) field += pixel_at(memory, x, y) == 1;
    EXPECT_GT(field, graphics_width * graphics_height / 2);
    for (int y = 0; y < 192; ++y) {
        EXPECT_EQ(pixel_at(memory, 0, y), 1) << y;
        EXPECT_EQ(pixel_at(memory, graphics_width - 1, y), 1) << y;
    }
    // The credit line and the questions are written in colour 3 on a bar of
    // colour 0 along text row 25, which covers at least the 38 columns from 2.
    for (int y = 192; y < 200; ++y)
        for (int x = 8; x < 8 + 38 * 8; ++x) ASSERT_EQ(pixel_at(memory, x, y), 0) << x << "," << y;
}

TEST(StoredPicture, TitleBandBelowTheFirstTextRowBearsTheName) {
    // Text row 1 is the game's: the band starts below it and carries the
    // brightest colour (3) of the lettering.
    Memory memory = stored_picture();
    int lettering = 0;
    // Pixel rows 8 to 71 are text rows 2 to 9.
    for (int y = 8; y < 72; ++y)
        for (int x = 0; x < graphics_width; ++x) lettering += pixel_at(memory, x, y) == 3;
    EXPECT_GT(lettering, 500);
}

TEST(ShowTitlePicture, UnpacksIntoGraphicsMemoryAtItsCost) {
    start_test_pc();
    set_screen_mode(ScreenMode::graphics);
    print_text("OLD");
    // Filled after the text is printed, so that bytes the stream leaves alone can be compared too:
    // expected starts from the same A5.
    pc.graphics_memory.fill(0xA5);
    // Read after the set-up, so that the differences in serial and time belong to
    // show_title_picture alone.
    std::uint64_t serial = pc.picture_serial;
    std::int64_t before = pc.now_ns;
    show_title_picture();
    Memory expected = untouched_memory();
    unpack_picture(packed_title_picture, expected);
    EXPECT_EQ(pc.graphics_memory, expected);
    // The cost is counted per byte written, 16,192 of them, not for the whole memory.
    EXPECT_EQ(pc.now_ns - before, static_cast<std::int64_t>(shown_bytes) * cost::picture_byte);
    EXPECT_EQ(pc.picture_serial, serial + 1);
    EXPECT_EQ(screen_text().find("OLD"), std::string::npos) << "the picture covers the text printed before";
}

TEST(StoredPicture, IsWhatTheGeneratorMakesOfItsDescription) {
    const fs::path source = KEGLARIX_SOURCE_DIR;
    ScratchDirectory dir;
    // The generator gets the description, the font and the two files to write. Both outputs go to
    // the scratch folder, so the committed stream stays as it is for the comparison.
    ProgramRun made = run_program_in({KEGLARIX_MAKE_TITLE, (source / "assets/title.txt").string(),
                                      (source / "assets/font.txt").string(), (dir.path / "title.cpp").string(),
                                      (dir.path / "title.png").string()},
                                     dir.path);
    ASSERT_EQ(made.status, 0) << made.err;
    // Compared byte for byte, so a change to the description, the font or the generator that
    // alters its output needs title_picture_data.cpp to be made again.
    EXPECT_EQ(read_file(dir.path / "title.cpp"), read_file(source / "src/screen/title_picture_data.cpp"));
    EXPECT_EQ(read_file(dir.path / "title.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
