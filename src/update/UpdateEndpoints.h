#pragma once

#include <QHostAddress>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the update check connects: the maker's version file and the addresses that tell whether
// the internet is reachable. The environment replaces the built-in values: QUOREL_MANIFEST_URL
// holds the version file's address, QUOREL_PROBE_HOSTS the probe addresses ("address" or
// "address:port", IPv6 as "[address]:port", separated by commas). A variable that is set is used as
// it stands, even when empty or wrong, so that a test or demo never falls back to the internet.
struct UpdateEndpoints {
    std::string manifestUrl;
    std::vector<std::string> probeHosts; // tried in order until one answers

    // The maker's server and the two public name servers.
    static UpdateEndpoints builtIn();
    // builtIn(), with each value the environment sets replaced. When QUOREL_TEST_RUN is set (every
    // test run) and an address is not loopback, it says so on standard error and aborts the program.
    static UpdateEndpoints fromEnvironment();

    // True when every address above is this computer's own (127.0.0.0/8, ::1 or "localhost").
    bool loopbackOnly() const;
};

// A probe address taken apart; port 53 (DNS) when none is given.
struct ProbeTarget {
    QHostAddress address;
    uint16_t port = 53;
};

// "1.1.1.1", "127.0.0.1:9", "::1", "[::1]:53". Host names are not accepted: the probe must not
// depend on a name server. Empty, with the reason in error, for anything else.
std::optional<ProbeTarget> ParseProbeHost(const std::string& text, std::string& error);
