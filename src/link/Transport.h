#pragma once

#include "link/SerialLink.h"

#include <cstddef>
#include <string>
#include <string_view>

// Transport results: 0 complete, -1 time-out, -3 no port open, any other negative value is the
// negated operating-system error of a failed write or of a port that vanished. Below -1 means the
// interface is lost.
namespace TransportResult {
constexpr int Ok = 0;
constexpr int Timeout = -1;
constexpr int NoPort = -3;
} // namespace TransportResult

inline bool linkLost(int transportResult) { return transportResult < -1; }

// Sends command and collects the reply: count 0 waits for a carriage return, count > 0 for at
// least that many bytes. The reply keeps its carriage return and anything after it.
int SendReceive(SerialLink& link, std::string_view command, std::size_t count, std::string& reply);

// The receive half alone: clears reply, collects until count bytes or the time-out.
bool ReadReply(SerialLink& link, std::size_t count, std::string& reply);

bool PurgeInput(SerialLink& link);
