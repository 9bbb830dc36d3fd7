#pragma once

#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionFrame.h"
#include "biss/PositionSettings.h"
#include "model/Session.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/SimulatedEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A catalogue encoder on the in-process simulator and a fake clock, identified and set up as the
// connect sequence leaves it: data sheet read, frame lengths and degrees per count.
struct EncoderOnSimulator : SimulatedEncoder {
    explicit EncoderOnSimulator(const std::string& name) : SimulatedEncoder(name) { ready = connectAsTheWindowDoes(); }

    bool ready = false;
};

// A folder of the test's own, removed at the end.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("quorel-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// The whole file as bytes.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The lines of a file that ends every line in CR LF; a line without its CR LF fails the test.
inline std::vector<std::string> crlfLines(const std::string& path) {
    const std::string bytes = fileBytes(path);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF at the end of " << path << ": \"" << bytes.substr(at)
                          << "\"";
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The fields of a row ended by ";" after every field.
inline std::vector<std::string> rowFields(const std::string& row) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t end; (end = row.find(';', at)) != std::string::npos; at = end + 1)
        fields.push_back(row.substr(at, end - at));
    if (at != row.size()) ADD_FAILURE() << "row does not end in \";\": " << row;
    return fields;
}
