#pragma once

#include <cstdint>
#include <string_view>

struct Session;

// Outcomes of a position request that the transport does not produce itself (Position.ErrComm).
namespace PositionReplyCode {
constexpr int32_t FrameTooLong = 96; // MTlen + STlen leave no room for status and CRC in 64 bits
constexpr int32_t Colon = 97;
constexpr int32_t BadFirstCharacter = 98;
constexpr int32_t WrongLength = 99;
} // namespace PositionReplyCode

// The widest frame the 16 hexadecimal digits can carry: 56 data bits, 2 status bits and the CRC.
constexpr unsigned MaxFrameDataBits = 56;

// CRC-6 (x^6 + x + 1, start 0, no final inversion) over the low bitCount bits of bits, most
// significant first, worked six bits at a time through a 64-entry table.
uint8_t crc6(uint64_t bits, unsigned bitCount);

// One frame word taken apart. The frame sits in the top MTlen + STlen + 8 bits of the word:
// multiturn, singleturn, nError, nWarning, then the CRC as sent (inverted).
struct FrameFields {
    uint64_t data = 0;       // multiturn and singleturn bits together
    uint8_t status = 0;      // bit 1 nError, bit 0 nWarning (0 = active)
    uint8_t receivedCrc = 0; // the six CRC bits as they arrived
    bool crcError = false;   // computed CRC differs from the complement of the received one
    bool errorBit = false;   // nError was 0
    bool warningBit = false; // nWarning was 0
    int32_t multiturn = 0;   // low 16 bits of the multiturn field, signed; 0 when MTlen is 0
    uint32_t singleturn = 0; // the singleturn field (STlen up to 32)
};

// A layout wider than MaxFrameDataBits cannot be in the word: it decodes as a CRC error with all
// fields 0. A singleturn field wider than 32 bits keeps its low 32 bits.
FrameFields decodeFrame(uint64_t word, unsigned mtLen, unsigned stLen);

// The 16 hexadecimal digits of a validated reply as one word; 0 when any character is not a
// hexadecimal digit or the digits do not fit 64 bits.
uint64_t frameWordFromHex(std::string_view digits);

// Requests one position frame ("4"), checks the reply and decodes it into Session::Position.
// The outcome is Position.ErrComm: 0 decoded (whatever the CRC and status bits say), a transport
// result, or a PositionReplyCode. Each failure appends its text, beginning with "; ", to LastError.
void ReadPosition(Session& s);
