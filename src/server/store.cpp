// Which store the server keeps its rooms in.
#include "server/store.h"

std::unique_ptr<Store> open_store(const std::filesystem::path& data) {
    return open_sqlite_store(data / "rooms.sqlite");
}
