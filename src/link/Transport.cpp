#include "link/Transport.h"

namespace {

// Gathers bytes into reply until isComplete or the time-out. Waits on the port instead of
// spinning: the reply is taken as soon as it arrives. Returns the transport result.
template <typename Complete>
int collect(SerialLink& link, std::string& reply, Complete isComplete) {
    SerialPort& port = *link.ComPort;
    reply.clear();
    const uint64_t start = link.clock.tickMs();
    uint64_t elapsed = 0;
    for (;;) {
        // The wait comes first: it returns at once when bytes are already waiting, and otherwise
        // saves asking for a count that is still zero (one system call fewer per exchange).
        port.waitForInput(static_cast<uint32_t>(link.ReadTimeoutMs - elapsed + 1));
        const long waiting = port.bytesWaiting();
        if (waiting < 0) {
            // The device is gone (cable pulled). Drop the handle so nothing keeps polling it.
            link.ComPort.reset();
            return static_cast<int>(waiting);
        }
        if (waiting > 0) port.readAppending(reply, static_cast<std::size_t>(waiting));
        if (isComplete(reply)) return TransportResult::Ok;
        elapsed = link.clock.tickMs() - start;
        if (elapsed > link.ReadTimeoutMs) return TransportResult::Timeout;
    }
}

void logLine(SerialLink& link, const char* prefix, std::string_view text) {
    if (!link.LogComms) return;
    link.CommsLog += prefix;
    link.CommsLog += text;
    link.CommsLog += "\r\n";
}

} // namespace

int SendReceive(SerialLink& link, std::string_view command, std::size_t count, std::string& reply) {
    if (!link.portOpen()) return TransportResult::NoPort;
    if (const int error = link.ComPort->write(command); error != 0) {
        if (error > 0) link.ComPort.reset(); // a failed write means the device is gone
        return error > 0 ? -error : error;
    }
    logLine(link, "TX:", command);
    const int result = collect(link, reply, [count](const std::string& r) {
        return count == 0 ? r.find('\r') != std::string::npos : r.size() >= count;
    });
    logLine(link, "RX:", reply);
    return result;
}

bool ReadReply(SerialLink& link, std::size_t count, std::string& reply) {
    if (!link.portOpen()) return false;
    const int result = collect(link, reply, [count](const std::string& r) { return r.size() >= count; });
    logLine(link, "RX:", reply);
    return result == TransportResult::Ok;
}

bool PurgeInput(SerialLink& link) { return link.portOpen() && link.ComPort->purgeInput(); }
