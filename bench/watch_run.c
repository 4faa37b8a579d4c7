/* Runs a program and watches it for the benchmarks.
 *   watch_run NAME COMMAND [ARGS...]
 * The program's output goes to NAME.out, its process id to NAME.pid. While it
 * runs, NAME.cpu gets a line every 10 ms: the monotonic clock in seconds, the
 * program's processor time so far (user + system, all threads, from its stat)
 * in seconds, and from its threads' schedstat the nanoseconds they have run and
 * how many times they were put on a processor (each wake-up is at least one),
 * the threads that have ended counted as they were last seen.
 * When it has ended, standard output gets
 *   start_s T      the monotonic clock at the launch, in seconds
 *   map_ms M       launch to its first top-level window mapped on $DISPLAY (-1: none)
 *   peak_rss_kb K  its peak resident memory
 *   cpu_s C        its processor time in all
 *   wall_s W       launch to end
 *   status S       exit status, or 128 + the signal that ended it */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* User + system time of the process so far, from fields 14 and 15 of its stat. */
static double cpu_so_far(pid_t pid) {
    char path[64], text[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *file = fopen(path, "r");
    if (!file) return -1;
    size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[length] = 0;
    char *after_name = strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!after_name ||
        sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return (double)(user + system) / sysconf(_SC_CLK_TCK);
}

/* The threads seen at the last sample, with their counts then, and what the
 * threads that have ended since the launch had run when last seen: a thread's
 * schedstat goes with it, and its counts must not. */
#define most_threads 1024
struct thread_seen {
    long tid;
    long long run_ns, slices;
};
static struct thread_seen seen[most_threads];
static int seen_count;
static long long ended_run_ns, ended_slices;

static int seen_now(const struct thread_seen *now, int count, long tid) {
    for (int i = 0; i < count; ++i)
        if (now[i].tid == tid) return 1;
    return 0;
}

/* The run time (ns) and the times on a processor of all the process's threads
 * so far, those that have ended among them, from /proc/PID/task/TID/schedstat;
 * false once the process is gone. */
static int schedstat_so_far(pid_t pid, long long *run_ns, long long *slices) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks) return 0;
    struct thread_seen now[most_threads];
    int count = 0;
    for (struct dirent *task; (task = readdir(tasks)) && count < most_threads;) {
        if (task->d_name[0] == '.') continue;
        char file_path[300];
        snprintf(file_path, sizeof file_path, "%s/%s/schedstat", path, task->d_name);
        FILE *file = fopen(file_path, "r");
        if (!file) continue;
        long long run = 0, waited = 0, times = 0;
        if (fscanf(file, "%lld %lld %lld", &run, &waited, &times) == 3)
            now[count++] = (struct thread_seen){atol(task->d_name), run, times};
        fclose(file);
    }
    closedir(tasks);
    for (int i = 0; i < seen_count; ++i)
        if (!seen_now(now, count, seen[i].tid)) {
            ended_run_ns += seen[i].run_ns;
            ended_slices += seen[i].slices;
        }
    memcpy(seen, now, sizeof now[0] * count);
    seen_count = count;
    *run_ns = ended_run_ns;
    *slices = ended_slices;
    for (int i = 0; i < count; ++i) {
        *run_ns += now[i].run_ns;
        *slices += now[i].slices;
    }
    return 1;
}

static FILE *open_named(const char *name, const char *suffix) {
    char path[4096];
    snprintf(path, sizeof path, "%s.%s", name, suffix);
    FILE *file = fopen(path, "w");
    if (!file) {
        perror(path);
        exit(1);
    }
    return file;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: watch_run NAME COMMAND [ARGS...]\n");
        return 2;
    }
    const char *name = argv[1];
    Display *display = getenv("DISPLAY") ? XOpenDisplay(NULL) : NULL;
    if (display) {
        /* Subscribe before the launch, so that no map can come unseen. */
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    FILE *out = open_named(name, "out");
    FILE *samples = open_named(name, "cpu");
    setvbuf(samples, NULL, _IOLBF, 0); /* whole lines for a reader meanwhile */
    double start = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        if (display) close(ConnectionNumber(display));
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    FILE *pid_file = open_named(name, "pid");
    fprintf(pid_file, "%d\n", (int)pid);
    fclose(pid_file);

    double mapped_ms = -1;
    int status = 0;
    struct rusage usage;
    for (;;) {
        while (display && mapped_ms < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display) &&
                !event.xmap.override_redirect)
                mapped_ms = (now_s() - start) * 1e3;
        }
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
        double cpu = cpu_so_far(pid);
        long long run_ns = 0, slices = 0;
        if (cpu >= 0 && schedstat_so_far(pid, &run_ns, &slices))
            fprintf(samples, "%.6f %.2f %lld %lld\n", now_s(), cpu, run_ns, slices);
        struct pollfd x = {display && mapped_ms < 0 ? ConnectionNumber(display) : -1, POLLIN, 0};
        poll(&x, 1, 10);
    }
    double wall = now_s() - start;
    fclose(samples);
    printf("start_s %.6f\n", start);
    printf("map_ms %.1f\npeak_rss_kb %ld\ncpu_s %.4f\nwall_s %.3f\nstatus %d\n", mapped_ms, usage.ru_maxrss,
           usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6,
           wall, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (display) XCloseDisplay(display);
    return 0;
}
