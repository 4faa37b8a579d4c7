// What the tests of several servers on one database share.
//
// A PostgreSQL server of the test's own: initdb and postgres in a folder of
// the test's, as an unprivileged user when the tests run as root (PostgreSQL
// refuses root), on a free port of 127.0.0.1. It stops and starts again on
// the same data and port.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_program.h"

class TestDatabase {
public:
    // Makes the cluster and starts it; a part of PostgreSQL missing fails the
    // test, naming it.
    explicit TestDatabase(const std::filesystem::path& folder);
    ~TestDatabase();
    void start();
    // A fast shutdown: connections closed, nothing kept lost.
    void stop();
    int port() const { return port_; }
    // The address of a new database of its own on it, reached at `port`
    // (another one, a link's, in place of the database's own).
    std::string new_database(int port = 0);

private:
    std::filesystem::path folder_;
    std::filesystem::path bin_;
    int port_ = 0;
    int databases_ = 0;
    std::unique_ptr<ChildProgram> postgres_;
};

// nginx in front of servers, configured as the README's
// dist/nginx-keglarix.conf says, on a free port of its own.
class TestBalancer {
public:
    TestBalancer(const std::filesystem::path& folder, const std::vector<int>& server_ports);
    ~TestBalancer();
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int port_ = 0;
    std::unique_ptr<ChildProgram> nginx_;
};

// A free TCP port of 127.0.0.1 now.
int free_port();
