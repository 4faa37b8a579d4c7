// Silence on stderr while SDL opens a device: the system libraries beneath it
// (ALSA, Wayland) write complaints of their own when there is no sound card or
// no display, and the game says what happened once, in its own words.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        int nowhere = ::open("/dev/null", O_WRONLY);
        if (nowhere >= 0) {
            dup2(nowhere, 2);
            ::close(nowhere);
        }
    }
    ~QuietStderr() { speak(); }
    // Gives stderr back before the guard's end.
    void speak() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};
