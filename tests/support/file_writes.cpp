// Waits on inotify's word of writes to files, and on a writer's end.
#include "file_writes.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

FileWrites::FileWrites(const std::vector<std::filesystem::path>& files, int ended)
    : inotify_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), ended_(ended) {
    if (inotify_ < 0) throw std::runtime_error("inotify_init1 failed");
    for (const auto& file : files)
        if (inotify_add_watch(inotify_, file.c_str(), IN_MODIFY) < 0)
            throw std::runtime_error("cannot watch " + file.string());
}

FileWrites::~FileWrites() {
    close(inotify_);
}

bool FileWrites::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    // Watched before the first look, so that no write falls between a look
    // and the wait after it.
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done();
        pollfd waits[2] = {{inotify_, POLLIN, 0}, {ended_, POLLIN, 0}};
        if (poll(waits, ended_ >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0) continue;
        if (waits[1].revents != 0) return done();
        char events[4096];
        while (read(inotify_, events, sizeof events) > 0) {
        }
    }
    return true;
}
