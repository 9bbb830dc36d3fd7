#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

// The two network operations of the update check. Both wait in a local event loop, so the window's
// timers and paint events go on while they wait (nothing blocks the thread), and both return at
// once when the application quits during the wait.

// Waits in milliseconds: the probe's connection, and the download's connection and response.
struct NetworkTimeouts {
    int probeMs = 2000;
    int connectMs = 10000;
    int responseMs = 10000; // the longest silence while the reply arrives
};

enum class NetworkOutcome {
    Done,
    Failed,    // the message says why
    Abandoned, // the application quit while waiting
};

struct ProbeResult {
    NetworkOutcome outcome = NetworkOutcome::Failed;
    std::string message;
};

// Connects to a probe address (see ParseProbeHost) and closes the connection at once.
ProbeResult ConnectTcp(const std::string& host, int timeoutMs);

struct DownloadResult {
    NetworkOutcome outcome = NetworkOutcome::Failed;
    QByteArray body;
    std::string message;
};

// An HTTP or HTTPS GET of address. Any status but 200 fails with "Error <code>: <status text>" as
// soon as it is known, whatever the length of its body. Redirects are not followed (they fail with
// their status), no proxy is used, and a body longer than maxBytes fails as soon as it is seen to
// be, so memory stays bounded.
DownloadResult DownloadFile(const std::string& address, const NetworkTimeouts& timeouts, int64_t maxBytes);
