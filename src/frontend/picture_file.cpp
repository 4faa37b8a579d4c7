// Picture files: the screen as an unscaled RGB PNG.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/picture_file.h"

namespace {

// The picture as RGB bytes, row after row.
std::vector<std::uint8_t> rgb_bytes(const Picture& picture) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (std::uint32_t pixel : picture.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    return rgb;
}

png_image image_of(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

bool write_png_to(std::FILE* file, const Picture& picture) {
    std::vector<std::uint8_t> rgb = rgb_bytes(picture);
    png_image image = image_of(picture);
    int written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return written != 0;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = write_png_to(file, picture);
    return std::fclose(file) == 0 && written;
}

std::string write_numbered_png(const Picture& picture, const std::filesystem::path& directory,
                               std::string* reason) {
    auto failed = [reason](const std::string& why) {
        if (reason) *reason = why;
        return std::string();
    };
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return failed(error.message());
    for (int number = 1; number <= 9999; ++number) {
        char file_name[32];
        std::snprintf(file_name, sizeof file_name, "keglarix-%04d.png", number);
        std::string name = (directory / file_name).string();
        // Created only if it does not exist yet, so no file is ever overwritten.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(std::strerror(errno));
        }
        errno = 0;
        std::FILE* file = fdopen(fd, "wb");
        bool written = file && write_png_to(file, picture);
        if (file) written = std::fclose(file) == 0 && written;
        if (written) return name;
        int write_error = errno;
        std::remove(name.c_str());
        return failed(write_error ? std::strerror(write_error) : "the picture could not be written");
    }
    return failed("every number up to 9999 is taken");
}
