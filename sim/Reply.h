#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k415sim {

// One run of reply bytes that the interface sends after a pause.
struct Piece {
    uint32_t delayMs = 0; // after the command (first piece) or after the previous piece
    std::string bytes;
};

// What the interface does in answer to one command: nothing (no pieces), the reply in one or more
// pieces, or it drops off the bus altogether (vanish: the USB device is gone, the port with it).
struct Reply {
    std::vector<Piece> pieces;
    bool vanish = false;

    // Every byte of every piece, in order.
    std::string text() const {
        std::string all;
        for (const Piece& p : pieces)
            all += p.bytes;
        return all;
    }
    bool empty() const { return pieces.empty(); }
};

} // namespace k415sim
