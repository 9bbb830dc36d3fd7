/*
 * Builds the update check's endpoints from built-in values and environment overrides, and splits
 * probe addresses into an IP address and a port. fromEnvironment and loopbackOnly work together as
 * a guard: in a test run, any endpoint that is not this computer's own ends the process before a
 * connection is attempted.
 */
#include "update/UpdateEndpoints.h"

#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

// The project's own example domain stands in until the maker names the real server.
constexpr const char* BuiltInManifestUrl = "https://www.dravik.example/software-manifest.csv";
// These carry no port, so ParseProbeHost gives each the default port 53.
constexpr const char* BuiltInProbeHosts[] = {"1.1.1.1", "8.8.8.8"};

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    // setAddress fails for host names, so apart from "localhost" only literal loopback addresses
    // pass.
    return address.setAddress(host) && address.isLoopback();
}

// A test run (ctest sets QUOREL_TEST_RUN for every test) must never reach another computer: a test
// program that forgot to point the check at loopback stops here, at once and every time, rather
// than connecting out some seconds later on a slow machine.
[[noreturn]] void stopTestRun(const UpdateEndpoints& endpoints) {
    std::string addresses = endpoints.manifestUrl;
    for (const std::string& host : endpoints.probeHosts)
        addresses += ", " + host;
    std::fprintf(stderr,
                 "QUOREL_TEST_RUN is set, yet the update check would use addresses that are not this "
                 "computer's own (%s). A test sets QUOREL_MANIFEST_URL and QUOREL_PROBE_HOSTS to loopback "
                 "addresses (IsolateTestProcess in tests/support/TestIsolation.h does) before it builds "
                 "the window.\n",
                 addresses.c_str());
    // abort rather than an exception, so no caller can catch it and connect anyway.
    std::abort();
}

} // namespace

UpdateEndpoints UpdateEndpoints::builtIn() {
    UpdateEndpoints endpoints;
    endpoints.manifestUrl = BuiltInManifestUrl;
    for (const char* host : BuiltInProbeHosts)
        endpoints.probeHosts.emplace_back(host);
    return endpoints;
}

UpdateEndpoints UpdateEndpoints::fromEnvironment() {
    UpdateEndpoints endpoints = builtIn();
    if (qEnvironmentVariableIsSet("QUOREL_MANIFEST_URL"))
        endpoints.manifestUrl = qEnvironmentVariable("QUOREL_MANIFEST_URL").trimmed().toStdString();
    if (qEnvironmentVariableIsSet("QUOREL_PROBE_HOSTS")) {
        // Empty entries are dropped, so "" or "," leaves no probe hosts and reachInternet reports
        // no internet.
        endpoints.probeHosts.clear();
        for (const QString& host : qEnvironmentVariable("QUOREL_PROBE_HOSTS").split(u','))
            if (!host.trimmed().isEmpty()) endpoints.probeHosts.push_back(host.trimmed().toStdString());
    }
    if (qEnvironmentVariableIsSet("QUOREL_TEST_RUN") && !endpoints.loopbackOnly()) stopTestRun(endpoints);
    return endpoints;
}

bool UpdateEndpoints::loopbackOnly() const {
    const QUrl manifest(QString::fromStdString(manifestUrl), QUrl::StrictMode);
    // The manifest host must be loopback; with an empty probe list this test alone decides.
    if (!manifest.isValid() || !isLoopbackHost(manifest.host())) return false;
    for (const std::string& host : probeHosts) {
        std::string error;
        const auto target = ParseProbeHost(host, error);
        if (!target || !target->address.isLoopback()) return false;
    }
    return true;
}

std::optional<ProbeTarget> ParseProbeHost(const std::string& text, std::string& error) {
    const QString host = QString::fromStdString(text).trimmed();
    QString addressText = host;
    QString portText;
    bool hasPort = false;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0) {
            error = "\"" + text + "\" lacks the closing bracket";
            return std::nullopt;
        }
        // For "[::1]:53", close is 4, so the address is "::1" and the rest ":53" supplies the
        // port.
        addressText = host.mid(1, close - 1);
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                error = "\"" + text + "\" is not an address with a port";
                return std::nullopt;
            }
            portText = rest.mid(1);
            hasPort = true;
        }
    } else if (host.count(u':') == 1) {
        // One colon: IPv4 address and port. More colons: an IPv6 address without a port.
        addressText = host.section(u':', 0, 0);
        portText = host.section(u':', 1);
        hasPort = true;
    }
    ProbeTarget target;
    if (!target.address.setAddress(addressText)) {
        error = "\"" + text + "\" is not an IP address";
        return std::nullopt;
    }
    if (hasPort) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // Refuses port 0 as well as text that is not a number or does not fit in 16 bits.
        if (!ok || port == 0 || port > 65535) {
            error = "\"" + text + "\" has no valid port";
            return std::nullopt;
        }
        target.port = static_cast<uint16_t>(port);
    }
    return target;
}
