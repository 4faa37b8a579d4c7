// The title picture: unpacking the program's packed copy into graphics memory.
#include "screen/costs.h"
#include "screen/pc_internal.h"

// Unpacks picture codes into memory from offset 0 on: 0x00 ends, 0x01..0x7F copy
// that many bytes, 0x80 does nothing, 0x81..0xFF repeat the next byte (code -
// 0x80) times. A stream that would run past the memory or past its own end
// stops there. Returns the bytes written.
std::size_t unpack_picture(const std::vector<std::uint8_t>& packed,
                           std::array<std::uint8_t, graphics_memory_size>& memory) {
    std::size_t in = 0, out = 0;
    auto write = [&](std::uint8_t byte) {
        if (out < memory.size()) memory[out++] = byte;
    };
    while (in < packed.size() && out < memory.size()) {
        std::uint8_t code = packed[in++];
        if (code == 0x00) break;
        if (code == 0x80) continue;
        if (code < 0x80) {
            for (int i = 0; i < code && in < packed.size(); ++i) write(packed[in++]);
        } else if (in < packed.size()) {
            std::uint8_t byte = packed[in++];
            for (int i = 0; i < code - 0x80; ++i) write(byte);
        }
    }
    return out;
}

// Puts the title picture over the whole graphics screen; the colours in force
// decide how it looks. It covers whatever text was printed there.
void show_title_picture() {
    std::size_t written = unpack_picture(packed_title_picture, pc.graphics_memory);
    pc.graphics_text.fill(' ');
    spend(static_cast<std::int64_t>(written) * cost::picture_byte);
    ++pc.picture_serial;
}
