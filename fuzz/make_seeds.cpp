// Writes the seed corpus of the fuzz targets: the replies a simulated interface gives to the
// program's own identification, data-sheet, register and position exchanges, laid out as the
// targets read their input (FuzzPort.h). Run: make_seeds CORPUS_DIR.
#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/PositionFrame.h"
#include "biss/RegisterAccess.h"
#include "sim/Catalogue.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Passes every command to the simulator and keeps what the program read back after each one.
class RecordingPort final : public SerialPort {
public:
    RecordingPort(k415sim::Device& device, Clock& clock) : inner_(device, clock) {}
    int write(std::string_view bytes) override {
        replies.emplace_back();
        return inner_.write(bytes);
    }
    long bytesWaiting() override { return inner_.bytesWaiting(); }
    std::string read(std::size_t maxBytes) override {
        std::string got = inner_.read(maxBytes);
        if (!replies.empty()) replies.back() += got;
        return got;
    }
    void waitForInput(uint32_t maxMs) override { inner_.waitForInput(maxMs); }
    bool purgeInput() override { return inner_.purgeInput(); }
    std::vector<std::string> replies;

private:
    SimulatedPort inner_;
};

// The input layout of FuzzedDataProvider: strings from the front (a backslash and another
// character end one), integers from the back, the first one consumed last in the data.
struct Seed {
    std::string front;
    std::string back; // in consumption order
    void string(const std::string& text) {
        for (char c : text) {
            front += c;
            if (c == '\\') front += '\\';
        }
        front += "\\;";
    }
    void bytes(const std::string& raw) { front += raw; }
    void integer(uint64_t value, int width) {
        // The first byte taken from the back is the most significant.
        for (int i = width - 1; i >= 0; --i)
            back += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void replies(const std::vector<std::string>& all) {
        for (const std::string& reply : all) {
            integer(0, 1); // the reply at once, whole
            string(reply);
        }
    }
    std::string data() const { return front + std::string(back.rbegin(), back.rend()); }
};

std::vector<std::string> run(const std::string& encoder, const std::function<void(Session&)>& work) {
    FakeClock clock;
    k415sim::Device device(encoder);
    Session s(clock);
    auto port = std::make_unique<RecordingPort>(device, clock);
    RecordingPort* recorder = port.get();
    s.link.ComPort = std::move(port);
    s.link.ReadTimeoutMs = 1050;
    work(s);
    return recorder->replies;
}

void save(const std::filesystem::path& dir, const std::string& name, const std::string& data) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << data;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds CORPUS_DIR\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    for (const std::string encoder : {"vorkan-2", "vorkan-4", "vorkan-2-old", "cirvex-bbm4", "strendo-linear",
                                      "telvo", "quendo", "foreign"}) {
        if (!k415sim::findEncoder(encoder)) continue;
        // Identification, then the data sheet, then three frames, as the connect sequence does.
        TBiSS_bank common{};
        uint8_t mt = 0, st = 0;
        const auto identify = run(encoder, [](Session& s) { IdentifyEncoder(s); });
        const auto eds = run(encoder, [&](Session& s) {
            IdentifyEncoder(s);
            ReadEds(s);
            mt = s.MTlen;
            st = s.STlen;
        });
        const auto frames = run(encoder, [&](Session& s) {
            IdentifyEncoder(s);
            ReadEds(s);
            if (ReadBankRegisters(s, static_cast<uint8_t>(s.EdsBank & 0xFF), 0, 64))
                std::copy(s.RxBank.begin(), s.RxBank.end(), common.begin());
            for (int i = 0; i < 3; ++i)
                ReadPosition(s);
        });

        Seed signature;
        signature.bytes(std::string(64, '\0'));
        signature.string("QL12345ABCD");
        signature.integer(1, 1);
        signature.integer(3, 1);
        signature.replies(identify);
        save(corpus / "fuzz_signature", encoder, signature.data());

        Seed sheet;
        sheet.bytes(std::string(common.begin(), common.end()));
        sheet.integer(1, 1); // profile is BP3
        sheet.integer(0, 1); // the connect sequence's reader
        sheet.replies(std::vector<std::string>(eds.begin() + static_cast<long>(identify.size()), eds.end()));
        save(corpus / "fuzz_data_sheet", encoder, sheet.data());

        Seed position;
        position.integer(mt, 1);
        position.integer(st, 1);
        position.integer(0x0123456789ABCDEFull, 8);
        position.replies(std::vector<std::string>(frames.end() - 3, frames.end()));
        save(corpus / "fuzz_position_frame", encoder, position.data());

        Seed registers;
        registers.integer(0x40, 1);
        registers.integer(63, 1); // 64 registers
        registers.integer(0, 1);
        registers.integer(3, 1); // 4 bytes wide
        registers.integer(0, 2); // five reads
        registers.replies(std::vector<std::string>(identify.begin(), identify.begin() + std::min<long>(5, static_cast<long>(identify.size()))));
        save(corpus / "fuzz_register_read", encoder, registers.data());
    }
    // Reply judges: a good read, an end-of-bank read, the error forms and a version text.
    const std::pair<const char*, std::string> replies[] = {
        {"read", "0:00:0A0B0C\r"}, {"endofbank", "1:02:0A0B\r"}, {"timeout", "3\r"}, {"error", "Error 5\r"},
        {"version", "K415-7C FW 1.04\r"}, {"master", "84:20\r"},  {"write", "0\r"},   {"position", "TIMEOUT\r"},
    };
    for (const auto& [name, reply] : replies) {
        Seed seed;
        seed.integer(0x40, 1);
        seed.integer(3, 1);
        seed.integer(0x12, 1);
        seed.integer(6, 1); // transport result 0
        seed.bytes(reply);
        save(corpus / "fuzz_k415_replies", name, seed.data());
    }
    const std::pair<const char*, std::string> lines[] = {
        {"usermem", "40;3;0x1F"}, {"quoted", "\"a;b\";c;\"\""}, {"manifest", "Quorel;1.2.3.4;\"http://127.0.0.1/x\""},
        {"blank", "  a  b\t c "},
    };
    for (const auto& [name, line] : lines) {
        Seed seed;
        seed.integer(name == std::string("blank") ? 0 : 1, 1);
        if (name == std::string("blank")) seed.integer(' ', 1);
        seed.bytes(line);
        save(corpus / "fuzz_split_fields", name, seed.data());
    }
    return 0;
}
