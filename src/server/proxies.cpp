// Whose address a request is counted under: the peer's own, or the client's
// that a proxy the server trusts says it forwards for.
#include <boost/asio/ip/address.hpp>
#include <charconv>

#include "server/server.h"

namespace ip = boost::asio::ip;

namespace {

// An IPv4 client seen through an IPv6 socket is the IPv4 address.
ip::address plain(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// One entry of a forwarding header: an address, perhaps with a port
// ("192.0.2.7:4711", "[2001:db8::7]:4711"); nothing when it is none.
std::optional<ip::address> forwarded_address(std::string_view entry) {
    entry = trimmed(entry);
    if (entry.starts_with('[')) entry = entry.substr(1, entry.find(']') - 1);
    else if (std::count(entry.begin(), entry.end(), ':') == 1) entry = entry.substr(0, entry.find(':'));
    boost::system::error_code error;
    const ip::address address = ip::make_address(std::string(entry), error);
    if (error) return std::nullopt;
    return plain(address);
}

// The first `bits` bits of two addresses of one family agree.
bool same_prefix(const ip::address& a, const ip::address& b, int bits) {
    const auto bytes_of = [](const ip::address& address) {
        std::vector<unsigned char> bytes;
        if (address.is_v4()) {
            const auto v4 = address.to_v4().to_bytes();
            bytes.assign(v4.begin(), v4.end());
        } else {
            const auto v6 = address.to_v6().to_bytes();
            bytes.assign(v6.begin(), v6.end());
        }
        return bytes;
    };
    if (a.is_v4() != b.is_v4()) return false;
    const std::vector<unsigned char> x = bytes_of(a), y = bytes_of(b);
    for (int i = 0; i < bits; ++i)
        if (((x[i / 8] ^ y[i / 8]) >> (7 - i % 8)) & 1) return false;
    return true;
}

}  // namespace

bool TrustedProxies::add(std::string_view text) {
    const std::size_t slash = text.find('/');
    boost::system::error_code error;
    const ip::address address = ip::make_address(std::string(text.substr(0, slash)), error);
    if (error) return false;
    const ip::address base = plain(address);
    const int most = base.is_v4() ? 32 : 128;
    int bits = most;
    if (slash != std::string_view::npos) {
        const std::string_view given = text.substr(slash + 1);
        const auto [end, failed] = std::from_chars(given.data(), given.data() + given.size(), bits);
        if (given.empty() || failed != std::errc() || end != given.data() + given.size() || bits < 0 ||
            bits > most)
            return false;
    }
    ranges_.push_back({base.to_string(), bits});
    return true;
}

bool TrustedProxies::trusts(std::string_view address) const {
    const std::optional<ip::address> peer = forwarded_address(address);
    if (!peer) return false;
    for (const Range& range : ranges_)
        if (same_prefix(*peer, ip::make_address(range.base), range.bits)) return true;
    return false;
}

// A trusted peer's X-Forwarded-For is read from its right, past the proxies
// trusted, to the first address that is not: everything left of that one
// its client may have written itself. A chain of trusted proxies alone
// stands for its left-most; an entry that is no address ends the walk at
// the last address passed. X-Real-IP counts only without X-Forwarded-For.
std::string client_address(const std::string& peer, const TrustedProxies& trusted,
                           const std::vector<std::string_view>& forwarded_for, std::string_view real_ip) {
    const std::string seen = forwarded_address(peer).value_or(ip::address()).to_string();
    if (!trusted.trusts(seen)) return seen;
    std::vector<std::string_view> chain;
    for (std::string_view header : forwarded_for)
        for (std::size_t start = 0; start <= header.size();) {
            const std::size_t comma = std::min(header.find(',', start), header.size());
            chain.push_back(header.substr(start, comma - start));
            start = comma + 1;
        }
    if (chain.empty()) {
        if (real_ip.empty()) return seen;
        const std::optional<ip::address> real = forwarded_address(real_ip);
        return real ? real->to_string() : seen;
    }
    std::string client = seen;
    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
        const std::optional<ip::address> hop = forwarded_address(*entry);
        if (!hop) break;
        client = hop->to_string();
        if (!trusted.trusts(client)) break;
    }
    return client;
}
