// Checking a replay: the headless program runs it in a child process, the
// replay on its standard input and its log on its standard output, and the
// scores are read from that log. The child is held to limits and shut off
// before it starts (see HACKING.md): a replay is outside input, and a fault
// of the game that it found would find nothing to reach.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "screen/pc.h"
#include "server/world.h"

namespace {

// Turns a replay's text into the games it proves, or into a refusal with an HTTP status.
// check_replay() tests the size and the first line, then run_child() forks, feeds the replay in
// and gathers the output, while become_checker() sets the limits and the filter in the child
// before the exec. How the child ended is judged first, and only a run that exited with 0 has its
// log read by games_of_log(). What the child needs is made before the fork, because the server has
// other threads whose locks the child would inherit as they stood.
constexpr int most_players = 4;
constexpr int best_score = 300;
constexpr int longest_name = 12;

// ---- The child's filter ---------------------------------------------------------

#if defined(__x86_64__)
constexpr std::uint32_t this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t this_architecture = AUDIT_ARCH_AARCH64;
#else
// Zero makes child_filter() return an empty program, and become_checker() then installs none.
constexpr std::uint32_t this_architecture = 0;  // no filter
#endif

// System calls the child is refused (EPERM): making processes, signalling
// others, the network, and changing files; opening a file to write is
// refused by the open calls' flags, below.
constexpr long refused_calls[] = {
    SYS_socket,
    SYS_socketpair,
    SYS_connect,
    SYS_bind,
    SYS_listen,
    SYS_accept4,
    SYS_clone,
    SYS_clone3,
    SYS_ptrace,
    SYS_process_vm_writev,
    SYS_process_vm_readv,
    SYS_kill,
    SYS_tkill,
    SYS_tgkill,
    SYS_rt_sigqueueinfo,
    SYS_rt_tgsigqueueinfo,
    SYS_pidfd_send_signal,
    SYS_pidfd_open,
    SYS_io_uring_setup,
    SYS_mkdirat,
    SYS_unlinkat,
    SYS_renameat2,
    SYS_linkat,
    SYS_symlinkat,
    SYS_mknodat,
    SYS_fchmod,
    SYS_fchmodat,
    SYS_fchown,
    SYS_fchownat,
    SYS_truncate,
    SYS_ftruncate,
    SYS_setxattr,
    SYS_fsetxattr,
    SYS_removexattr,
    SYS_fremovexattr,
    SYS_mount,
    SYS_umount2,
    SYS_chroot,
    SYS_pivot_root,
    SYS_setuid,
    SYS_setgid,
#if defined(__x86_64__)
    SYS_fork,
    SYS_vfork,
    SYS_accept,
    SYS_mkdir,
    SYS_rmdir,
    SYS_unlink,
    SYS_rename,
    SYS_renameat,
    SYS_link,
    SYS_symlink,
    SYS_mknod,
    SYS_chmod,
    SYS_chown,
    SYS_lchown,
    SYS_creat,
#endif
};

// Open calls: (number, index of the flags argument).
constexpr std::pair<long, int> open_calls[] = {
    {SYS_openat, 2},
#if defined(__x86_64__)
    {SYS_open, 1},
#endif
};

constexpr std::uint32_t writing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

sock_filter statement(std::uint16_t code, std::uint32_t k) {
    return BPF_STMT(code, k);
}
// The last two values count the instructions to skip after this one: 0 goes on to the very next.
sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false) {
    return BPF_JUMP(code, k, if_true, if_false);
}

// The filter's program, made before the fork: the child only installs it.
std::vector<sock_filter> child_filter() {
    std::vector<sock_filter> program;
    if (this_architecture == 0) return program;
    const auto refuse = SECCOMP_RET_ERRNO | EPERM;
    // Call numbers differ between architectures, so the architecture is tested before any number
    // is. On a match the jump of 1 steps over the kill.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, this_architecture, 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // The other ABI of the same processor (x32) is refused whole.
    program.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, refuse));
    // The call's number stays loaded through all of these pairs: a match falls to the refusal, any
    // other number steps over it.
    for (long call : refused_calls) {
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, refuse));
    }
    for (auto [call, flags] : open_calls) {
        // nr == call: load the flags, refuse any that writes, else allow.
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 4));
        // Each argument takes 8 bytes, so the flags of openat, argument 2, lie 16 bytes in. The
        // load overwrites the call's number, so the block has to end in a return: comparisons
        // after it would be testing the flags.
        program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 8 * flags));
        program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, writing_flags, 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, refuse));
        program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return program;
}

// ---- The child ----------------------------------------------------------------------

// A build with AddressSanitizer checks replays with a program built the same
// way, whose shadow memory reserves terabytes of address space at start and
// whose leak check at exit stops the world with threads and ptrace, which the
// filter refuses: there the checker is held by its processor time and output
// alone, and checks no leaks.
#if defined(__SANITIZE_ADDRESS__)
#define KEGLARIX_CHECKER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEGLARIX_CHECKER_SANITIZED 1
#endif
#endif
#ifdef KEGLARIX_CHECKER_SANITIZED
constexpr bool limit_address_space = false;
char sanitizer_options[] = "ASAN_OPTIONS=detect_leaks=0";
char* const checker_environment[] = {sanitizer_options, nullptr};
#else
constexpr bool limit_address_space = true;
char* const checker_environment[] = {nullptr};
#endif

// Between the fork and the exec: system calls alone (the server has threads).
[[noreturn]] void become_checker(int input, int output, const char* folder, const CheckLimits& limits,
                                 const sock_fprog& filter, char* const* argv) {
    // Errors go into the same pipe as the log, where message_of() looks for them. A step that
    // fails before the exec leaves with 126 and a failed exec with 127, which check_replay()
    // reports as the server's own failure. _exit skips the exit handlers and buffers copied from
    // the server.
    if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(126);
    // Closes everything from descriptor 3 up, so that the program starts with its three standard
    // streams alone.
    syscall(SYS_close_range, 3U, ~0U, 0U);
    if (chdir(folder) != 0) _exit(126);
    // At the first figure the kernel sends SIGXCPU, at the second SIGKILL: with 2 seconds allowed,
    // a program that outlives the first signal is ended at 3.
    const rlimit cpu{rlim_t(limits.processor_seconds), rlim_t(limits.processor_seconds + 1)};
    const rlimit memory{limits.memory, limits.memory};
    const rlimit none{0, 0};
    const rlimit few_files{16, 16};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0 || (limit_address_space && setrlimit(RLIMIT_AS, &memory) != 0) ||
        setrlimit(RLIMIT_FSIZE, &none) != 0 || setrlimit(RLIMIT_NOFILE, &few_files) != 0 ||
        setrlimit(RLIMIT_CORE, &none) != 0)
        _exit(126);
    // Without this the kernel lets only a privileged process install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(126);
    // The filter stays in force through the exec. It lets execve and read-only opens pass, which
    // the program needs in order to start.
    if (filter.len > 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) _exit(126);
    execve(argv[0], argv, checker_environment);
    _exit(127);
}

struct ChildRun {
    int raw_status = 0;
    std::string output;
    bool overflowed = false;  // wrote more than a log may hold
    bool overtime = false;    // ran longer than the real time allowed
};

// Setting the descriptor to -1 makes a second call harmless and is what the loop in run_child()
// tests to see whether an end is still open.
void close_quietly(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Feeds the replay in and reads the output until the child closes it.
ChildRun run_child(const std::filesystem::path& program, const std::filesystem::path& folder,
                   const std::string& replay, const CheckLimits& limits) {
    // Built once, at the first run, and kept for good, since the structure below only points into
    // it.
    static const std::vector<sock_filter> filter_program = child_filter();
    const sock_fprog filter{std::uint16_t(filter_program.size()), const_cast<sock_filter*>(filter_program.data())};
    std::string program_text = program.string(), folder_text = folder.string();
    std::vector<std::string> words = {program_text, "--headless", "--replay", "/dev/stdin", "--log", "-"};
    // These pointers lead into the strings of words, which must stay unchanged until the fork.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec matters because another checker's thread may fork at this moment: its program
    // would otherwise keep a copy of these ends, and this child would not see the end of its
    // input.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t pid = fork();
    if (pid == 0) become_checker(in[0], out[1], folder_text.c_str(), limits, filter, argv.data());
    // The parent gives up the child's ends. If it kept out[1], the read below would not come to an
    // end when the child exits.
    close(in[0]);
    close(out[1]);
    int to_child = in[1], from_child = out[0];
    if (pid < 0) {
        close_quietly(to_child);
        close_quietly(from_child);
        throw std::runtime_error("cannot start the checker");
    }
    // A replay may be larger than the pipe holds. A blocking write could then wait for a child
    // that is itself waiting for its output to be read.
    fcntl(to_child, F_SETFL, O_NONBLOCK);
    ChildRun run;
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + limits.real_time;
    char buffer[65536];
    while (from_child >= 0) {
        // The close tells the child that its input is complete; an empty replay comes here in the
        // first round.
        if (written == replay.size()) close_quietly(to_child);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.overtime = true;
            break;
        }
        pollfd fds[2] = {{from_child, POLLIN, 0}, {to_child, POLLOUT, 0}};
        if (poll(fds, to_child >= 0 ? 2 : 1, int(left.count())) < 0 && errno != EINTR) break;
        if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t sent = write(to_child, replay.data() + written, replay.size() - written);
            // A write may take only part, so the next one goes on from there. On an error such as
            // a closed pipe the feeding stops, but the output is still read.
            if (sent > 0) written += std::size_t(sent);
            else if (errno != EAGAIN && errno != EINTR) close_quietly(to_child);
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            ssize_t got = read(from_child, buffer, sizeof buffer);
            if (got > 0) run.output.append(buffer, std::size_t(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR)) close_quietly(from_child);
            // Tested after the append, so the output can pass the limit by up to one buffer before
            // the run is stopped.
            if (run.output.size() > limits.largest_log) {
                run.overflowed = true;
                break;
            }
        }
    }
    close_quietly(to_child);
    close_quietly(from_child);
    // The kill comes before the wait, which would otherwise last as long as the child does. The
    // child has not been waited for yet, so its number cannot have gone to another process.
    if (run.overflowed || run.overtime) kill(pid, SIGKILL);
    while (waitpid(pid, &run.raw_status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

CheckOutcome refused(int status, std::string why) {
    CheckOutcome outcome;
    outcome.status = status;
    outcome.refusal = std::move(why);
    return outcome;
}

// The program's own line about the end, without its name and the input's.
std::string message_of(const std::string& output) {
    std::string message;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + at, end - at);
        if (line.starts_with("keglarix: ")) message = std::string(line.substr(10));
        at = end + 1;
    }
    if (message.starts_with("/dev/stdin:")) message = "line " + message.substr(11);
    return message.substr(0, 200);
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

}  // namespace

std::optional<std::string> cp437_name(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length of the UTF-8 sequence; stray continuation bytes and
        // four-byte sequences get 0 and are refused. For C3 A9 the lead gives 2, and the bits join
        // as 3 * 64 + 41 = 233, the letter é.
        const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 0;
        if (length == 0 || at + length > text.size()) return std::nullopt;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : lead & 0x0f;
        for (int i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3f);
        const std::uint8_t byte = code < 0x80 ? std::uint8_t(code) : unicode_to_cp437(code);
        if (byte == 0 && code != 0) return std::nullopt;
        bytes += char(byte);
        at += std::size_t(length);
    }
    // The length is counted in converted bytes: twelve letters é are 24 bytes of UTF-8 but 12
    // here, and pass.
    if (bytes.empty() || bytes.size() > longest_name) return std::nullopt;
    return bytes;
}

namespace {

// One game_over line's players, when they are a game's.
std::optional<WorldGame> game_over(const nlohmann::json& line) {
    const auto names = line.find("players"), scores = line.find("scores");
    if (names == line.end() || scores == line.end() || !names->is_array() || !scores->is_array() ||
        names->size() != scores->size() || names->empty() || names->size() > most_players)
        return std::nullopt;
    WorldGame game;
    for (std::size_t p = 0; p < names->size(); ++p) {
        const auto& name = (*names)[p];
        const auto& score = (*scores)[p];
        if (!name.is_string() || !score.is_number()) return std::nullopt;
        const double value = score.get<double>();
        const std::string text = name.get<std::string>();
        // The range is tested before the conversion to int, which is undefined for a number that
        // does not fit. A score of 187.5 becomes 187, differs from it and is refused.
        if (!cp437_name(text) || value < 0 || value > best_score || value != double(int(value)))
            return std::nullopt;
        // The name is kept in UTF-8, as the store and the pages use it; the conversion above is
        // only a test here.
        game.players.emplace_back(text, int(value));
    }
    return game;
}

}  // namespace

CheckOutcome games_of_log(const std::string& clock_line, const std::string& log) {
    CheckOutcome outcome;
    // Gathers the clock line and each line of the log that begins with a brace. A game's identity
    // is the hash of all that up to and including its own game_over line, so a longer replay that
    // logs the same beginning gives its first games the same identities, and they count as known.
    std::string so_far = clock_line + "\n";
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with("{")) continue;
        so_far += line + "\n";
        // A quick look at the text spares parsing the other lines; the parsed event decides, as
        // the word could also stand in another value.
        if (line.find("\"game_over\"") == std::string::npos) continue;
        nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object() || parsed.value("event", "") != "game_over") continue;
        std::optional<WorldGame> game = game_over(parsed);
        // One impossible result refuses the whole log, the good games before it included.
        if (!game) return refused(422, "the replay's run gave a Game Over the game could not have given");
        game->identity = sha256_hex(so_far);
        outcome.games.push_back(std::move(*game));
    }
    if (outcome.games.empty()) return refused(422, "the replay reaches no Game Over: it has no score to enter");
    return outcome;
}

CheckOutcome check_replay(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::string& replay, const CheckLimits& limits) {
    if (replay.size() > limits.largest_replay)
        return refused(413, "the replay is too long: at most " + std::to_string(limits.largest_replay) +
                                " bytes are taken");
    if (!replay.starts_with("KEGLARIX replay "))
        return refused(422, "the replay is damaged: it does not begin as a KEGLARIX replay");
    // The clock line is the replay's second line. Without a line break find() gives npos, adding 1
    // wraps it to 0, and the whole text is taken.
    const std::size_t clock_start = replay.find('\n') + 1;
    const std::string clock_line = replay.substr(clock_start, replay.find('\n', clock_start) - clock_start);

    ChildRun run = run_child(program, folder, replay, limits);
    const std::string too_long = "the replay is too long: its run took more than " +
                                 std::to_string(limits.processor_seconds) + " s of processor time";
    // These two come before the signal, because run_child() has then killed the child itself and
    // SIGKILL would hide the reason.
    if (run.overflowed) return refused(413, "the replay is too long: its run's log passed its limit");
    if (run.overtime) return refused(413, too_long);
    if (WIFSIGNALED(run.raw_status)) {
        const int signal = WTERMSIG(run.raw_status);
        if (signal == SIGXCPU || signal == SIGKILL) return refused(413, too_long);
        return refused(422, "the replay's run ended by signal " + std::to_string(signal));
    }
    // Has a meaning only for a child that exited by itself, so the signals are dealt with first.
    const int status = WEXITSTATUS(run.raw_status);
    const std::string message = message_of(run.output);
    if (status == 126 || status == 127) return refused(500, "the server cannot run its checker");
    // Tested before the exit status, so that a replay out of step gets its own answer whichever of
    // the remaining statuses came with it.
    if (message.find("out of step") != std::string::npos)
        return refused(422, "the replay goes out of step with the game: " + message);
    if (status == 2) return refused(422, "the replay is damaged: " + message);
    if (status != 0) return refused(422, "the replay's run failed: " + message);
    return games_of_log(clock_line, run.output);
}
