// The table of the front ends, compiled into each program with the list of
// what that program holds: a new front end is one entry here.
#include "frontend/front_ends.h"

#include "frontend/frontend.h"
#include "frontend/script.h"
#include "frontend/together.h"

namespace {

[[maybe_unused]] bool always(const Options&) {
    return true;
}

bool headless(const Options& options) {
    return options.headless;
}

[[maybe_unused]] bool in_a_window(const Options& options) {
    return !options.headless;
}

// A room played headless; the window plays one of itself.
bool joining_headless(const Options& options) {
    return options.headless && !options.join_url.empty();
}

bool submitting(const Options& options) {
    return !options.submit_url.empty();
}

[[maybe_unused]] int without_together(const Options&) {
    throw ProgramEnd{status_bad_argument, "built without playing together"};
}

[[maybe_unused]] int without_window(const Options&) {
    throw ProgramEnd{status_bad_argument, "built without the window: use --headless --script FILE"};
}

// clang-format off
const FrontEndChoice table[] = {
#if defined(KEGLARIX_NETWORK)
    {"submit", submitting, run_submit, nullptr, false},
#else
    {"submit", submitting, without_together, nullptr, false},
#endif
#if defined(KEGLARIX_WINDOW_PROGRAM_FOLDER)
    {"window", in_a_window, nullptr, start_window_program, false},
#endif
#if defined(KEGLARIX_NETWORK)
    {"join", joining_headless, run_joined, nullptr, false},
#else
    {"join", joining_headless, without_together, nullptr, false},
#endif
    {"headless", headless, run_headless, nullptr, false},
#if defined(KEGLARIX_WINDOW)
    {"window", always, run_window, nullptr, true},
#elif defined(KEGLARIX_WEB_TOGETHER)
    {"web", always, run_web_together, nullptr, false},
#elif defined(KEGLARIX_WEB)
    {"web", always, run_web, nullptr, false},
#else
    {"window", always, without_window, nullptr, false},
#endif
};
// clang-format on

}  // namespace

std::span<const FrontEndChoice> front_ends() {
    return table;
}

const FrontEndChoice& chosen_front_end(const Options& options) {
    for (const FrontEndChoice& front_end : table)
        if (front_end.chosen(options)) return front_end;
    return table[std::size(table) - 1];
}
