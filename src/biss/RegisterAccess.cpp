#include "biss/RegisterAccess.h"

#include "link/K415Protocol.h"
#include "link/Transport.h"

#include <algorithm>

namespace {

constexpr unsigned BankSize = std::tuple_size_v<TBiSS_bank>;

void applyError(Session& s, const K415::Verdict& verdict) {
    if (verdict.lastError) s.LastError = *verdict.lastError;
}

// One register command: send, wait for the carriage return, judge, and leave the reason of a
// failure in LastError.
template <typename Judge> bool exchange(Session& s, const std::string& command, Judge judge) {
    std::string reply;
    const int result = SendReceive(s.link, command, 0, reply);
    const K415::Verdict verdict = judge(command, result, reply);
    applyError(s, verdict);
    return verdict.success;
}

// A count outside one bank would overrun the 64-byte buffers and the command's two-digit field, so
// it is refused before anything is sent.
bool countFits(Session& s, unsigned count, const char* failure) {
    if (count >= 1 && count <= BankSize) return true;
    s.LastError = std::string(failure) + "Data length must be 1 to 64, not " + std::to_string(count);
    return false;
}

} // namespace

bool ReadRegisters(Session& s, uint8_t address, uint8_t count) {
    s.RxBank.fill(0);
    if (!countFits(s, count, "Read BiSS register failed. ")) return false;
    const std::string command = K415::readCommand(address, count);
    // A whole bank's reply is 134 bytes: its buffer and the decoded bytes' are kept from one read to
    // the next, so that the poll tick's reads allocate nothing.
    thread_local std::string reply;
    thread_local K415::ReadVerdict verdict;
    const int result = SendReceive(s.link, command, 0, reply);
    s.Position.ErrComm = result;
    K415::judgeRead(command, count, result, reply, verdict);
    applyError(s, verdict);
    // An end-of-bank reply delivers fewer bytes than asked for; the rest stays 0.
    std::copy_n(verdict.data.begin(), std::min<std::size_t>(verdict.data.size(), BankSize), s.RxBank.begin());
    return verdict.success;
}

bool WriteRegister(Session& s, uint8_t address, uint8_t value) {
    return exchange(s, K415::writeOneCommand(address, value), K415::judgeWriteOne);
}

bool WriteRegisters(Session& s, uint8_t address, uint8_t count) {
    if (!countFits(s, count, "Write BiSS registers failed. ")) return false;
    // A byte the interface did not store would leave stale data in its buffer: stop without committing.
    for (unsigned i = 0; i < count; ++i)
        if (!exchange(s, K415::fillBufferCommand(i, s.TxBank[i]), K415::judgeFillBuffer)) return false;
    return exchange(s, K415::commitBufferCommand(address, count), K415::judgeCommitBuffer);
}

bool SendEncoderCommand(Session& s, uint8_t code) {
    return WriteRegister(s, Registers::Key, EncoderCommands::CommandKey) &&
           WriteRegister(s, Registers::Command, code);
}

bool ReadBankRegisters(Session& s, uint8_t bank, uint8_t address, uint8_t count) {
    if (!WriteRegister(s, Registers::BankSelect, bank)) {
        s.RxBank.fill(0);
        return false;
    }
    return ReadRegisters(s, address, count);
}

uint32_t RxBankValue(const Session& s, unsigned start, unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < std::min(count, 4u); ++i) {
        const bool inside = start < BankSize && i < BankSize - start;
        value = (value << 8) | (inside ? s.RxBank[start + i] : 0u);
    }
    return value;
}

std::string RxBankText(const Session& s, unsigned start, unsigned count) {
    return std::to_string(RxBankValue(s, start, count));
}
