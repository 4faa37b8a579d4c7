// Picture files: the screen as an unscaled RGB PNG.
#include <dlfcn.h>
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
    // Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts drop
    // the rest, so 0x00AA5501 becomes AA, 55, 01.
    for (std::uint32_t pixel : picture.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    return rgb;
}

// Describes the picture to libpng. The braces zero the fields not set here, and libpng checks the
// version before it writes.
png_image image_of(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

// Two steps, because # does not expand its argument: used directly, it would give the constant's
// name instead of its number.
#define KEGLARIX_TEXT(number) #number
#define KEGLARIX_NUMBER_TEXT(number) KEGLARIX_TEXT(number)

// libpng, loaded at the first picture written: a run that writes none (most
// headless runs, --version) starts without it, zlib and the maths library.
struct Libpng {
    decltype(&png_image_write_to_stdio) write_to_stdio = nullptr;
    decltype(&png_image_free) free = nullptr;
    std::string missing;  // why it could not be loaded
};

// The lambda runs once, at the first call, and its result is kept, a failure included: a library
// that could not be loaded is not tried again.
const Libpng& libpng() {
    static const Libpng loaded = [] {
        Libpng found;
        // The name follows the headers compiled against: if both numbers are 16, it is
        // "libpng16.so.16".
        const char* name = "libpng" KEGLARIX_NUMBER_TEXT(PNG_LIBPNG_VER_DLLNUM) ".so." KEGLARIX_NUMBER_TEXT(
            PNG_LIBPNG_VER_SONUM);
        // The handle is never closed, so the function pointers stay valid until the program ends.
        void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            found.missing = dlerror();
            return found;
        }
        found.write_to_stdio = reinterpret_cast<decltype(&png_image_write_to_stdio)>(
            dlsym(library, "png_image_write_to_stdio"));
        found.free = reinterpret_cast<decltype(&png_image_free)>(dlsym(library, "png_image_free"));
        if (!found.write_to_stdio || !found.free) found.missing = std::string(name) + " lacks the simplified API";
        return found;
    }();
    return loaded;
}

bool write_png_to(std::FILE* file, const Picture& picture) {
    const Libpng& png = libpng();
    if (!png.missing.empty()) return false;
    std::vector<std::uint8_t> rgb = rgb_bytes(picture);
    png_image image = image_of(picture);
    // The zero stride means rows packed without gaps, as rgb_bytes lays them out.
    int written = png.write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
    png.free(&image);
    return written != 0;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = write_png_to(file, picture);
    // Closing comes first so that it happens even after a failed write; it also flushes the
    // buffer, so a full disk may show only here.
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
            // A taken number leads to the next one; another error, such as a directory without
            // write permission, ends the search.
            if (errno == EEXIST) continue;
            return failed(std::strerror(errno));
        }
        // Cleared so that an old error is not reported as the reason for this failure.
        errno = 0;
        std::FILE* file = fdopen(fd, "wb");
        bool written = file && write_png_to(file, picture);
        if (file) written = std::fclose(file) == 0 && written;
        if (written) return name;
        // Saved before remove, which may change errno.
        int write_error = errno;
        // A half-written picture would otherwise stay and use up its number.
        std::remove(name.c_str());
        // A missing library is asked about first, since errno need not tell of it.
        if (!libpng().missing.empty()) return failed(libpng().missing);
        return failed(write_error ? std::strerror(write_error) : "the picture could not be written");
    }
    return failed("every number up to 9999 is taken");
}
