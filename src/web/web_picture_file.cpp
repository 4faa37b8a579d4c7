// Picture files without libpng: an RGB PNG whose pixels are stored
// uncompressed, which any PNG reader takes (the page has no zlib).
#include <algorithm>
#include <array>
#include <cstdio>

#include "frontend/picture_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Passing an earlier result as `crc` carries the sum on over more data: the inversion on entry
// undoes the one on return. The default 0 starts afresh from all ones.
std::uint32_t crc_of(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // The CRC-32 polynomial with its bits reversed, so the shifts go right and the lowest
            // bit decides.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, the order PNG and the zlib checksum use.
void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, but the CRC covers the type as well, so both are joined before
// summing. `type` must have four characters.
void put_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_u32(out, crc_of(typed.data(), typed.size()));
}

// The rows (each after its filter byte 0) as a zlib stream of stored blocks.
Bytes zlib_stored(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    // The Adler-32 sums; reducing them at each byte keeps them from overflowing.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    // A stored block's length has 16 bits, so 100000 bytes become blocks of 65535 (flag 0) and
    // 34465 (flag 1, the last). Testing at the end gives empty input its one final block too.
    do {
        const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
        out.push_back(at + size == raw.size() ? 1 : 0);
        // The length and then its complement, lowest byte first, unlike the checksum at the end.
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(~size));
        out.push_back(static_cast<std::uint8_t>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    put_u32(out, (b << 16) | a);
    return out;
}

Bytes png_of(const Picture& picture) {
    Bytes raw;
    raw.reserve(picture.pixels.size() * 3 + static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < picture.width; ++x) {
            // `pixels` must hold width times height values, row by row; the top byte of each is
            // dropped.
            const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            raw.push_back(static_cast<std::uint8_t>(pixel >> 16));
            raw.push_back(static_cast<std::uint8_t>(pixel >> 8));
            raw.push_back(static_cast<std::uint8_t>(pixel));
        }
    }
    Bytes header;
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const Bytes png = png_of(picture);
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // The close comes first so that it runs even after a short write; it can fail itself when it
    // flushes the last bytes.
    return std::fclose(file) == 0 && written;
}
