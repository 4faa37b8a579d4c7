// The temporary directory and file helpers of the honours tests.
#include "honours_fixture.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "honours/honours.h"
#include "test_pc.h"

// Twelve columns for the name and four for the score make the 16 bytes that padded() counts on.
std::string record(const std::string& name, const std::string& score_text) {
    return left_justify(12, name) + left_justify(4, score_text);
}

// The score text starts with a blank, so the digits "150" fill the four columns as " 150".
std::string records_of(const Entries& entries) {
    std::string bytes;
    for (const auto& [name, digits] : entries) bytes += record(name, " " + digits);
    return bytes;
}

// Two records take 32 bytes and get 208 blanks after them. More than 15 records are cut off at 240
// bytes.
std::string padded(std::string records) {
    records.resize(15 * 16, ' ');
    return records;
}

std::string file_of(const Entries& entries) {
    return padded(records_of(entries));
}

// Players count from 1. The Enter is fed before the call, so that a wait for a key inside it finds
// one.
void update_with_player(const std::string& name, float score) {
    game.player_count = 1;
    game.players[1].name = name;
    game.players[1].score = score;
    feed({enter_key()});
    update_honours();
}

void HonoursTest::SetUp() {
    start_test_pc();
}

namespace {

// Takes on the limits of the child; false when one cannot be had.
bool take_limits(const ChildLimits& limits) {
    if (limits.as) {
        const Identity& as = *limits.as;
        // The groups go first and the user last, because a process that has given up root may no
        // longer change its groups.
        if (::setgroups(as.groups.size(), as.groups.data()) != 0 ||
            ::setresgid(as.group, as.group, as.group) != 0 || ::setresuid(as.user, as.user, as.user) != 0)
            return false;
    }
    // A negative limit means none. With SIGXFSZ ignored, a write beyond the limit fails with an
    // error the routine can handle instead of killing the child.
    if (limits.file_size_limit >= 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(limits.file_size_limit), rlim_t(limits.file_size_limit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    }
    return true;
}

// Reads all that the pipe brings until it closes.
std::string drain(int descriptor) {
    std::string bytes;
    char chunk[512];
    // A read of 0 comes only when every writing end is closed, so the caller must close its own
    // first.
    for (ssize_t count; (count = ::read(descriptor, chunk, sizeof chunk)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        bytes.append(chunk, count);
    }
    return bytes;
}

}  // namespace

// The routine runs in a forked process, so the identity and limits it takes on end with it. Its
// end comes back through the pipe as text.
ProgramEnd in_child(const std::function<void()>& routine, const ChildLimits& limits) {
    int channel[2];
    if (::pipe(channel) != 0) return ProgramEnd{-2, "no pipe"};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ProgramEnd end{-2, "the child could not take its limits"};
        if (take_limits(limits)) end = ending_of(routine);
        // An end of 3 with "disk full" travels as "3 disk full". The first blank divides it, so
        // the message may hold blanks itself.
        std::string report = std::to_string(end.status) + " " + end.message;
        [[maybe_unused]] ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    // Read before waiting: a child whose report overfills the pipe would block in its write while
    // the parent waited for it.
    std::string report = child > 0 ? drain(channel[0]) : "";
    ::close(channel[0]);
    int raw = 0;
    if (child > 0) ::waitpid(child, &raw, 0);
    std::size_t blank = report.find(' ');
    // A child ended by a signal, or one that left no report, is told apart here before std::stoi
    // could throw on an empty text.
    if (child < 0 || !WIFEXITED(raw) || blank == std::string::npos) return ProgramEnd{-2, "died"};
    return ProgramEnd{std::stoi(report.substr(0, blank)), report.substr(blank + 1)};
}

// Only root can take on another identity; otherwise there is none to offer.
std::optional<Identity> unprivileged() {
    if (::geteuid() != 0) return std::nullopt;
    return Identity{nobody_user, nogroup_group, {nogroup_group}};
}

void give(const std::filesystem::path& path, uid_t user, gid_t group, int mode) {
    // The owner is changed before the mode, since a change of owner can clear the set-user and
    // set-group bits.
    if (::lchown(path.c_str(), user, group) != 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    std::filesystem::permissions(path, std::filesystem::perms(mode));
}
