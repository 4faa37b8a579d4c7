// Where a player's files live: the honours table, the settings and the
// screenshots, in the folders the desktop's conventions (XDG) name.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "frontend/frontend.h"
#include "frontend/options.h"
#include "frontend/user_files.h"
#include "honours/honours.h"

namespace {

// The home directory: $HOME, else the password database's; empty when neither.
std::filesystem::path home_directory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return {};
}

// $VARIABLE/keglarix, or ~/FALLBACK/keglarix when it is unset or not absolute,
// as the conventions ask; empty when there is no home either.
std::filesystem::path user_directory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return std::filesystem::path(value) / program_name;
    std::filesystem::path home = home_directory();
    if (home.empty()) return {};
    return home / fallback / program_name;
}

}  // namespace

std::filesystem::path data_directory() {
    return user_directory("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path config_directory() {
    return user_directory("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path screenshot_directory() {
    std::filesystem::path data = data_directory();
    return data.empty() ? std::filesystem::path(".") : data / "screenshots";
}

std::string honours_file(const Options& options, bool in_user_folder) {
    if (!options.honours_path.empty()) return options.honours_path;
    std::error_code error;
    if (!in_user_folder || std::filesystem::exists(honours_file_name, error)) return honours_file_name;
    std::filesystem::path data = data_directory();
    if (data.empty()) return honours_file_name;
    // Said here, with its reason: the table's own check could only tell that
    // the folder is missing.
    if (!std::filesystem::create_directories(data, error) && error)
        throw ProgramEnd{status_bad_argument,
                         data.string() + ": cannot make the folder for the honours table: " + error.message()};
    return (data / honours_file_name).string();
}
