#pragma once

#include "model/Session.h"

#include <cstdint>
#include <string>

// Register access over the interface's control channel. Addresses 0x00-0x3F show the bank last
// written to register 0x40; 0x40-0x7F are the direct registers. Each operation returns true on
// success, clears Session::LastError on success and leaves the reason of a failure there.
namespace Registers {
constexpr uint8_t BankSelect = 0x40;
constexpr uint8_t EdsBank = 0x41;
constexpr uint8_t ProfileId = 0x42;
constexpr uint8_t ScdLength = 0x43;
constexpr uint8_t BissSerial = 0x44;
constexpr uint8_t Key = 0x48;
constexpr uint8_t Command = 0x49;
constexpr uint8_t SerialText = 0x5C;
constexpr uint8_t PartNumberText = 0x64;
constexpr uint8_t DeviceId = 0x78;
constexpr uint8_t Manufacturer = 0x7E;
} // namespace Registers

namespace EncoderCommands {
constexpr uint8_t CommandKey = 0xA7;
constexpr uint8_t DebugKey = 0x5E;
constexpr uint8_t StartSelfCalibration = 65;
constexpr uint8_t OpenDebugData = 71;
constexpr uint8_t ClearPersistentStatus = 98;
constexpr uint8_t SaveToFlash = 99;
constexpr uint8_t SetMultiturn = 109;
constexpr uint8_t FactoryReset = 114;
constexpr uint8_t SaveUserMemory = 117;
} // namespace EncoderCommands

// Reads count (1-64) registers from address (0-127) into RxBank[0..count-1]; the rest of RxBank is 0.
// The transport result goes to Position.ErrComm.
bool ReadRegisters(Session& s, uint8_t address, uint8_t count);
bool WriteRegister(Session& s, uint8_t address, uint8_t value);
// Writes TxBank[0..count-1] through the interface's write buffer, then commits it to address.
bool WriteRegisters(Session& s, uint8_t address, uint8_t count);
// The key-and-command sequence: key to 0x48, then code to 0x49; a failed key write sends no code.
bool SendEncoderCommand(Session& s, uint8_t code);
// Selects bank, then reads count registers from address inside it.
bool ReadBankRegisters(Session& s, uint8_t bank, uint8_t address, uint8_t count);

// RxBank[start..start+count-1] (count 1-4) as one big-endian number, and the same as decimal text.
uint32_t RxBankValue(const Session& s, unsigned start, unsigned count);
std::string RxBankText(const Session& s, unsigned start, unsigned count);
