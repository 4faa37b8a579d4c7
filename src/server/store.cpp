// Which store the server keeps its rooms in.
#include <random>

#include "server/store.h"

namespace {

// A name for this server's leases that no other server has.
std::string new_server_name() {
    std::random_device random;
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 16; ++i) name += digits[random() & 15];
    return name;
}

}  // namespace

std::unique_ptr<Store> open_store(const std::string& database, const std::filesystem::path& data) {
    if (database.empty()) return open_sqlite_store(data / "rooms.sqlite");
    return open_postgres_store(database, new_server_name());
}
