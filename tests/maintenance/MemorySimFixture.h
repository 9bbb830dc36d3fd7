/*
 * Test fixture that connects a named catalogue encoder on the in-process simulator and gives each
 * test its own scratch folder for files. connect builds the device, routes the session's port
 * through a CommandLogPort so every command lands in commands, runs identification and the
 * data-sheet read, then empties the log. Helpers read a bank as working memory holds it at the
 * fake clock's time or as flash holds it, and write a bank without storing it. The file helpers,
 * the queued dialog answers and identity/header supply the file paths, names and header lines that
 * the encoder-file tests compare against.
 */
#pragma once

#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "maintenance/EncoderFiles.h"
#include "sim/Device.h"
#include "sim/Encoder.h"
#include "sim/SimulatedPort.h"
#include "tests/support/CommandLogPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "util/Delay.h"
#include "util/NumberFormat.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// A catalogue encoder on the in-process simulator, identified and its data sheet read, with a
// folder for the files of one test.
struct MemorySim : ::testing::Test {
    FakeClock clock;
    std::unique_ptr<k415sim::Device> device;
    Session s{clock};
    SentCommands commands;
    SentCommands* port = &commands; // outlives a port the link closed
    ScriptedDialogs dialogs;
    SleepingEventPump pump{clock};
    std::filesystem::path folder;

    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id, suite name and test name keep the folder apart from other test processes
        // and other tests, and any leftover folder from an earlier run is removed first.
        folder =
            std::filesystem::temp_directory_path() / ("quorel-memory-" + std::to_string(::getpid()) + "-" +
                                                      test->test_suite_name() + "-" + test->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void connect(const std::string& encoder) {
        device = std::make_unique<k415sim::Device>(encoder);
        // Every command the session sends is appended to commands, which port points at, so tests
        // can check exactly what went over the link.
        s.link.ComPort = std::make_unique<CommandLogPort>(*device, clock, commands);
        s.link.ReadTimeoutMs = 600;
        // ASSERT in a void helper returns only from connect, so a failed identification or
        // data-sheet read is reported with LastError but the calling test keeps running.
        ASSERT_TRUE(IdentifyEncoder(s) && ReadEds(s)) << s.LastError;
        // Clearing here drops the identification and data-sheet traffic, so a test sees only its
        // own commands.
        port->sent.clear();
    }

    void fault(const std::string& faultText) {
        std::string error;
        // A fault text the simulator rejects fails the test, showing both the text and the
        // simulator's reason.
        ASSERT_TRUE(device->setFault(faultText, &error)) << faultText << ": " << error;
    }

    k415sim::Encoder& encoder() { return *device->encoder(); }
    // Working memory as it stands at the fake clock's current time, unlike flash, which is only
    // what a store command left.
    k415sim::Encoder::Bank bankNow(int bank) {
        return encoder().bankNow(static_cast<uint8_t>(bank), clock.tickMs());
    }
    k415sim::Encoder::Bank flash(int bank) { return encoder().flashBank(static_cast<uint8_t>(bank)); }

    // Writes a bank's registers in working memory only, as a write without the store command leaves it.
    void putBank(int bank, const std::array<uint8_t, 64>& bytes) {
        const auto select = static_cast<uint8_t>(bank);
        // Register 0x40 (64) selects the bank; the 64 data bytes then go to addresses 0 to 63 of
        // that bank.
        ASSERT_EQ(encoder().write(0x40, &select, 1, clock.tickMs()), k415sim::Encoder::Access::Ok);
        ASSERT_EQ(encoder().write(0, bytes.data(), 64, clock.tickMs()), k415sim::Encoder::Access::Ok);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    std::string writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return path(name);
    }
    std::string fileBytes(const std::string& fullPath) const {
        std::ifstream in(fullPath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The next file dialog answers with this path.
    void choose(const std::string& fullPath) {
        // Answers are used in queue order, so a test that opens two file dialogs queues two paths.
        dialogs.fileAnswers.push_back(Dialogs::FileChoice{fullPath, 1});
    }

    EncoderFileIdentity identity() const {
        // The device and manufacturer ids are fixed strings, while part and serial number come
        // from the identification connect ran.
        return {"0x44564B120100", "0x4E56 = \"VN\"", s.Signature.PartNumber, s.Signature.SerialNumber};
    }

    std::string header(const std::string& title) const {
        // Matches the first line of a written encoder file: title, serial, part, the BiSS serial
        // as 8 hex digits, then the same two fixed ids as identity.
        return title + ";Serial: " + s.Signature.SerialNumber + ";Part: " + s.Signature.PartNumber +
               ";Serial#: 0x" + hexText(s.BissSerial, 8) + ";DeviID: 0x44564B120100;ManufID: 0x4E56 = \"VN\"";
    }
};
