#pragma once

#include "tests/window/ConnectFixture.h"

#include <QLabel>

#include <cctype>
#include <string>

// Readable names for table cases that start with the encoder's name.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.encoder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// An encoder connected by the poll cycle, which activates its family's status page; each tick is
// one pass of the poll cycle 50 ms after the last.
struct StatusPagesFixture : ConnectFixture {
    // False when the tick took the error exit.
    bool tick() {
        clock.advance(50);
        const std::size_t logged = log().size();
        pollTick();
        return log().find("No connection to the encoder.", logged) == std::string::npos;
    }
    void click(const char* button) { find<QAbstractButton>(button)->click(); }
};
