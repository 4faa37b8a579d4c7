// The tests' own PostgreSQL, and nginx in front of their servers.
#include "cluster_fixture.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_files.h"

#include <chrono>
#include <regex>
#include <thread>

namespace {

// The programs of the newest PostgreSQL installed (Debian keeps them off PATH).
std::filesystem::path postgres_programs() {
    std::filesystem::path newest;
    // With an error code given, a missing folder makes an empty loop instead of an exception, and
    // the constructor reports the empty path that comes back.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        if (std::filesystem::exists(entry.path() / "bin/postgres") && entry.path() > newest.parent_path())
            newest = entry.path() / "bin";
    return newest;
}

// Who runs PostgreSQL: the test's own user, or nobody when that is root.
struct DatabaseUser {
    uid_t uid = getuid();
    gid_t gid = getgid();
};

DatabaseUser database_user() {
    DatabaseUser user;
    if (geteuid() != 0) return user;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) throw std::runtime_error("the tests run as root and there is no user nobody to run PostgreSQL");
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    return user;
}

// Runs as that user in the child, just before the program starts.
std::function<int()> as_user(DatabaseUser user) {
    return [user] {
        if (geteuid() != 0) return 0;
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group.
        if (setgid(user.gid) != 0 || setuid(user.uid) != 0) return 126;
        return 0;
    };
}

void give_to(const std::filesystem::path& path, DatabaseUser user) {
    if (geteuid() == 0 && chown(path.c_str(), user.uid, user.gid) != 0)
        throw std::runtime_error("cannot give " + path.string() + " to the database's user");
}

}  // namespace

int free_port() {
    const int socket_handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in address is 0, so the system picks a free one and getsockname reads it back.
    // Nothing holds the port after close, so the caller should bind it soon.
    bind(socket_handle, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(socket_handle, reinterpret_cast<sockaddr*>(&address), &size);
    close(socket_handle);
    return ntohs(address.sin_port);
}

TestDatabase::TestDatabase(const std::filesystem::path& folder) : folder_(folder), bin_(postgres_programs()) {
    if (bin_.empty())
        ADD_FAILURE() << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/postgres): build.sh's lists "
                         "install it";
    if (bin_.empty()) return;
    const DatabaseUser user = database_user();
    // The user must reach its folders through the test's.
    const auto temp = std::filesystem::temp_directory_path();
    // Adds the right to pass through, not to list, from the test's folder up to the temporary one.
    // For a folder elsewhere the loop ends at the root.
    for (auto path = folder_; path.has_relative_path() && path != temp; path = path.parent_path())
        std::filesystem::permissions(path, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    // Made here because the database's user may not be able to create them in the test's folder.
    // PostgreSQL refuses a data folder open to everyone, hence rights for the owner alone.
    for (const char* name : {"sockets", "cluster"}) {
        std::filesystem::create_directories(folder_ / name);
        std::filesystem::permissions(folder_ / name, std::filesystem::perms::owner_all);
        give_to(folder_ / name, user);
    }
    // Runs in the sockets folder, which the database's user can enter. Trust lets the tests
    // connect without a password, and LC_ALL=C keeps the cluster independent of the machine's
    // locale.
    ProgramRun made = run_program_in({(bin_ / "initdb").string(), "-D", (folder_ / "cluster").string(), "-U",
                                      "keglarix", "--auth=trust", "-E", "UTF8", "--no-sync", "--no-instructions"},
                                     folder_ / "sockets", {}, {"LC_ALL=C"}, as_user(user));
    if (made.status != 0) ADD_FAILURE() << "initdb failed: " << made.err;
    else start();
}

TestDatabase::~TestDatabase() {
    stop();
}

void TestDatabase::start() {
    // Chosen once: a later start reuses the port, so addresses given out by new_database still
    // hold.
    if (port_ == 0) port_ = free_port();
    // -k puts the Unix socket in a folder this user can write to. fsync=off saves time at the
    // price of data lost if the machine crashes, which a test can bear.
    postgres_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{(bin_ / "postgres").string(), "-D", (folder_ / "cluster").string(), "-k",
                                 (folder_ / "sockets").string(), "-c", "listen_addresses=127.0.0.1", "-p",
                                 std::to_string(port_), "-c", "fsync=off", "-c", "max_connections=200"},
        folder_ / "sockets", std::vector<std::string>{}, std::vector<std::string>{"LC_ALL=C"},
        as_user(database_user()));
    const std::string address = "postgresql://keglarix@127.0.0.1:" + std::to_string(port_) + "/postgres";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // PQping answers OK once the server accepts connections, not as soon as the process exists.
    // The wait ends early if the process has died, and after 30 s in any case.
    while (PQping(address.c_str()) != PQPING_OK) {
        if (!postgres_->running() || std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "PostgreSQL did not start: " << postgres_->err();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TestDatabase::stop() {
    // Does nothing if the server was not started or has already ended, so the destructor may
    // follow an explicit stop().
    if (!postgres_ || !postgres_->running()) return;
    // SIGINT is PostgreSQL's fast shutdown: it breaks off client connections, where SIGTERM would
    // wait for the clients to leave.
    postgres_->signal(SIGINT);
    postgres_->finish();
}

std::string TestDatabase::new_database(int port) {
    if (port_ == 0) throw std::runtime_error("the test's PostgreSQL did not start");
    const std::string name = "rooms" + std::to_string(++databases_);
    const std::string admin = "postgresql://keglarix@127.0.0.1:" + std::to_string(port_) + "/postgres";
    PGconn* connection = PQconnectdb(admin.c_str());
    PGresult* result = PQexec(connection, ("create database " + name).c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        ADD_FAILURE() << "create database: " << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    // The database is created through the server's own port, but a port passed in goes into the
    // address: with 7000 the first one ends in :7000/rooms1.
    return "postgresql://keglarix@127.0.0.1:" + std::to_string(port ? port : port_) + "/" + name;
}

TestBalancer::TestBalancer(const std::filesystem::path& folder, const std::vector<int>& server_ports)
    : port_(free_port()) {
    if (!std::filesystem::exists("/usr/sbin/nginx")) {
        ADD_FAILURE() << "nginx is not installed (no /usr/sbin/nginx): build.sh's lists install it";
        return;
    }
    std::string site = read_file(std::filesystem::path(KEGLARIX_SOURCE_DIR) / "dist/nginx-keglarix.conf");
    if (site.empty()) ADD_FAILURE() << "dist/nginx-keglarix.conf cannot be read";
    // Server i takes the place of port 8081 + i in the site file: the first replaces 8081, the
    // second 8082.
    for (std::size_t i = 0; i < server_ports.size(); ++i)
        site = std::regex_replace(site, std::regex("127\\.0\\.0\\.1:808" + std::to_string(i + 1)),
                                  "127.0.0.1:" + std::to_string(server_ports[i]));
    site = std::regex_replace(site, std::regex("listen 8080;"), "listen 127.0.0.1:" + std::to_string(port_) + ";");
    const std::filesystem::path prefix = folder / "nginx";
    std::filesystem::create_directories(prefix);
    write_file(prefix / "site.conf", site);
    // nginx's own part, kept in the test's folder.
    std::string main =
        "worker_processes 1;\npid nginx.pid;\nevents { worker_connections 1024; }\nhttp {\n"
        "  access_log off;\n";
    // Relative paths, which nginx resolves against the -p folder; its built-in ones may not be
    // writable for the test's user.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        main += std::string("  ") + temp + "_temp_path " + temp + ";\n";
    main += "  include site.conf;\n}\n";
    write_file(prefix / "nginx.conf", main);
    // With daemon and master process off, nginx stays the very process that was started, so
    // running() and signal() act on it. Its errors go to stderr, for the message below.
    nginx_ = std::make_unique<ChildProgram>(std::vector<std::string>{"/usr/sbin/nginx", "-p",
                                                                     prefix.string() + "/", "-c", "nginx.conf",
                                                                     "-e", "stderr", "-g",
                                                                     "daemon off; master_process off;"},
                                            prefix);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // A new socket for each try, as one whose connect failed cannot be relied on for another.
        // An answer shows that nginx listens, not that the servers behind it are up.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port_));
        const bool answered = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (answered) return;
        if (!nginx_->running() || std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "nginx did not start: " << nginx_->err();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TestBalancer::~TestBalancer() {
    // nginx_ is null if the program was not found. SIGQUIT lets nginx finish the requests it is
    // serving before it exits.
    if (nginx_ && nginx_->running()) {
        nginx_->signal(SIGQUIT);
        nginx_->finish();
    }
}
