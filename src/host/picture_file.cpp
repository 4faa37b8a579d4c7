// Picture files: the screen as an unscaled RGB PNG.
#include <png.h>

#include "host/host.h"

// Repacks each pixel into three bytes, red first, and has libpng write them; false means the write
// failed. A pixel 0x00123456 becomes 0x12, 0x34, 0x56, its top byte dropped.
bool write_png(const std::string& path, const Picture& picture) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (std::uint32_t pixel : picture.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // The zero stride tells libpng that rows follow each other without padding.
    int written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return written != 0;
}
