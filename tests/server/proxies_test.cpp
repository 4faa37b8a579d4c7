// Whose address a request counts under: a trusted proxy's forwarding
// headers are believed as far as proxies trusted wrote them, anyone else's
// not at all.
#include <gtest/gtest.h>

#include "server/server.h"

namespace {

// EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so fit only void
// functions; a refused entry fails the test, and the rest are still added.
TrustedProxies proxies(std::initializer_list<const char*> given) {
    TrustedProxies trusted;
    for (const char* proxy : given) EXPECT_TRUE(trusted.add(proxy)) << proxy;
    return trusted;
}

}  // namespace

TEST(TrustedProxies, TakeAddressesAndRangesOfEitherFamily) {
    const TrustedProxies trusted = proxies({"127.0.0.1", "198.18.0.0/15", "2001:db8::/32"});
    for (const char* address : {"127.0.0.1", "198.19.3.4", "2001:db8:5::1", "::ffff:198.18.0.9"})
        EXPECT_TRUE(trusted.trusts(address)) << address;
    for (const char* address : {"127.0.0.2", "198.20.0.1", "2001:db9::1", "::1", "::ffff:127.0.0.2", "nonsense"})
        EXPECT_FALSE(trusted.trusts(address)) << address;
    // A refused entry must leave nothing behind, so the list is still empty afterwards. The
    // prefixes /33 and /129 are one bit longer than their families' addresses.
    TrustedProxies none;
    for (const char* bad :
         {"", "localhost", "198.18.0.0/33", "::/129", "198.18.0.0/", "198.18.0.0/15x", "1.2.3.4:80"})
        EXPECT_FALSE(none.add(bad)) << bad;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(TrustedProxies().trusts("127.0.0.1"));
}

TEST(ClientAddress, IsBelievedFromTrustedProxiesAlone) {
    const TrustedProxies trusted = proxies({"127.0.0.1", "198.18.0.0/15"});
    // One element of forwarded_for stands for one header line, which may itself hold several
    // addresses separated by commas.
    struct Case {
        const char* what;
        const char* peer;
        std::vector<std::string_view> forwarded_for;
        const char* real_ip;
        const char* counted;
    };
    const Case cases[] = {
        {"a stranger's header", "198.51.100.9", {"203.0.113.1"}, "", "198.51.100.9"},
        {"a stranger's real-ip", "198.51.100.9", {}, "203.0.113.1", "198.51.100.9"},
        {"a stranger seen over IPv6", "::ffff:198.51.100.9", {"203.0.113.1"}, "", "198.51.100.9"},
        {"a proxy's client", "127.0.0.1", {"203.0.113.1"}, "", "203.0.113.1"},
        {"a proxy over IPv6", "::ffff:127.0.0.1", {"203.0.113.1"}, "", "203.0.113.1"},
        {"what the client wrote itself", "127.0.0.1", {"192.0.2.66, 203.0.113.1"}, "", "203.0.113.1"},
        {"a chain of proxies", "127.0.0.1", {"192.0.2.66, 203.0.113.1, 198.18.1.2"}, "", "203.0.113.1"},
        {"lines joined in order", "127.0.0.1", {"192.0.2.66", "203.0.113.1,198.18.1.2"}, "", "203.0.113.1"},
        {"proxies alone", "127.0.0.1", {"198.18.0.5, 198.18.0.6"}, "", "198.18.0.5"},
        {"ports", "127.0.0.1", {"[2001:db8::7]:4711, 198.18.0.6:80"}, "", "2001:db8::7"},
        {"no address, ended at a proxy", "127.0.0.1", {"203.0.113.1, unknown, 198.18.0.6"}, "", "198.18.0.6"},
        {"no address last", "127.0.0.1", {"203.0.113.1, "}, "", "127.0.0.1"},
        {"real-ip", "127.0.0.1", {}, "203.0.113.1", "203.0.113.1"},
        {"forwarded-for before real-ip", "127.0.0.1", {"203.0.113.1"}, "192.0.2.66", "203.0.113.1"},
        {"a real-ip that is none", "127.0.0.1", {}, "somewhere", "127.0.0.1"},
        {"no header", "198.18.9.9", {}, "", "198.18.9.9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client_address(c.peer, trusted, c.forwarded_for, c.real_ip), c.counted) << c.what;
    // With none trusted, nobody's headers count.
    EXPECT_EQ(client_address("127.0.0.1", TrustedProxies(), {"203.0.113.1"}, "203.0.113.2"), "127.0.0.1");
}
