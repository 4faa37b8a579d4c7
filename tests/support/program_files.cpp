// Helpers of the front-end tests: temporary directories, files, PNGs, runs.
#include "program_files.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "keglarix-XXXXXX").string();
    path = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

Picture read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        picture.pixels.push_back(std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return picture;
}

namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

ProgramRun run_keglarix(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                        const std::string& launcher) {
    // The player's folders of the run are its own, never the real home's.
    std::string command = "cd " + quoted(directory.string()) + " && XDG_CONFIG_HOME=" +
                          quoted((directory / ".config").string()) + " XDG_DATA_HOME=" +
                          quoted((directory / ".local/share").string()) + " " + launcher + " " +
                          quoted(KEGLARIX_BINARY);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " >run.out 2>run.err </dev/null";
    int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(directory / "run.out");
    run.err = read_file(directory / "run.err");
    std::filesystem::remove(directory / "run.out");
    std::filesystem::remove(directory / "run.err");
    return run;
}
