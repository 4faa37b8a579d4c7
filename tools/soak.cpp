// The long soak run: whole programs of random play until the games played reach
// the number asked for, in parallel workers, each in a fresh directory of its
// own; prints the figures and exits 1 on any invariant failure or crash.
//   soak [--games N] [--seed S] [--jobs J]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"
#include "soak.h"

namespace {

long number_after(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "soak: %s needs a number\n", argv[i]);
        std::exit(2);
    }
    char* end = nullptr;
    long value = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || value < 0) {
        std::fprintf(stderr, "soak: %s is not a number\n", argv[i]);
        std::exit(2);
    }
    return value;
}

// The figures travel from a worker to the parent as one line of counts, in
// the order of SoakFigures::counts, then the failure lines.
void send(const SoakFigures& f, std::FILE* out) {
    for (const SoakFigures::Count& c : SoakFigures::counts()) std::fprintf(out, "%ld ", f.*c.count);
    std::fprintf(out, "\n");
    for (const std::string& failure : f.failures) std::fprintf(out, "%s\n", failure.c_str());
}

SoakFigures receive(std::FILE* in) {
    SoakFigures f;
    for (const SoakFigures::Count& c : SoakFigures::counts())
        if (std::fscanf(in, "%ld", &(f.*c.count)) != 1) {
            f = SoakFigures{};
            f.crashes = 1;
            f.failures.push_back("a worker died without its figures");
            return f;
        }
    char line[1024];
    std::fgets(line, sizeof line, in);  // the end of the line of counts
    while (std::fgets(line, sizeof line, in)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        f.failures.push_back(text);
    }
    return f;
}

// One worker: runs from its own seeds until its share of games is played, in
// a directory of its own.
void work(std::uint64_t seed, long games, int fd) {
    SoakFigures figures;
    {
        ScratchDirectory directory{ScratchDirectory::entered};
        for (std::uint64_t run = seed; figures.games < games; ++run) figures.add(soak(run, 1));
    }
    std::FILE* out = fdopen(fd, "w");
    send(figures, out);
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    long games = 10000, jobs = 2;
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--games") games = number_after(i, argc, argv);
        else if (option == "--seed") seed = number_after(i, argc, argv);
        else if (option == "--jobs") jobs = std::max(1L, number_after(i, argc, argv));
        else {
            std::fprintf(stderr, "usage: soak [--games N] [--seed S] [--jobs J]\n");
            return 2;
        }
    }
    struct Worker {
        pid_t pid;
        std::FILE* in;
    };
    std::vector<Worker> workers;
    long given = 0;
    for (long j = 0; j < jobs; ++j) {
        long share = (games - given) / (jobs - j);
        int fds[2];
        if (pipe(fds) != 0) return 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // Each worker's runs have seeds of their own: a million apart.
            work(seed + 1'000'000 * static_cast<std::uint64_t>(j), share, fds[1]);
            std::_Exit(0);
        }
        close(fds[1]);
        workers.push_back({pid, fdopen(fds[0], "r")});
        given += share;
    }
    SoakFigures total;
    for (Worker& worker : workers) {
        total.add(receive(worker.in));
        std::fclose(worker.in);
        int status = 0;
        waitpid(worker.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++total.crashes;
            total.failures.push_back("a worker ended abnormally (status " + std::to_string(status) + ")");
        }
    }
    std::fputs(figures_text(total).c_str(), stdout);
    return total.invariant_failures == 0 && total.crashes == 0 ? 0 : 1;
}
