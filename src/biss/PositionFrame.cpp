#include "biss/PositionFrame.h"

#include "link/K415Protocol.h"
#include "link/Transport.h"
#include "model/Session.h"
#include "util/NumberFormat.h"

#include <array>
#include <charconv>
#include <string>

namespace {

constexpr uint8_t CrcPolynomial = 0x43; // x^6 + x + 1

// Entry i is the remainder of i * x^6 divided by the polynomial.
constexpr std::array<uint8_t, 64> makeCrcTable() {
    std::array<uint8_t, 64> table{};
    for (unsigned i = 0; i < 64; ++i) {
        unsigned r = i;
        for (int bit = 0; bit < 6; ++bit) {
            r <<= 1;
            if (r & 0x40) r ^= CrcPolynomial;
        }
        table[i] = static_cast<uint8_t>(r);
    }
    return table;
}

constexpr std::array<uint8_t, 64> CrcTable = makeCrcTable();

bool isUpperHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Drops spaces and control characters (the carriage return) at both ends and turns the letters to
// capitals, in place: the reply's storage serves the next tick's reply without a new allocation.
void trimToUpperCase(std::string& text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t end = text.size();
    while (end > 0 && blank(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && blank(text[begin]))
        ++begin;
    text.erase(end);
    text.erase(0, begin);
    for (char& c : text)
        c = upper(c);
}

} // namespace

uint8_t crc6(uint64_t bits, unsigned bitCount) {
    unsigned groups = (bitCount + 5) / 6;
    uint8_t crc = 0;
    while (groups-- > 0)
        crc = CrcTable[crc ^ ((bits >> (6 * groups)) & 0x3F)];
    return crc;
}

FrameFields decodeFrame(uint64_t word, unsigned mtLen, unsigned stLen) {
    const unsigned dataBits = mtLen + stLen;
    FrameFields f;
    if (dataBits > MaxFrameDataBits) {
        f.crcError = true; // no frame of that size fits the word
        return f;
    }
    const uint64_t x = word >> (MaxFrameDataBits - dataBits);

    f.receivedCrc = static_cast<uint8_t>(x & 0x3F);
    f.status = static_cast<uint8_t>((x >> 6) & 3);
    f.data = x >> 8;
    f.crcError = crc6(x >> 6, dataBits + 2) != (~f.receivedCrc & 0x3F);
    f.errorBit = (f.status & 2) == 0;
    f.warningBit = (f.status & 1) == 0;
    if (mtLen > 0) f.multiturn = static_cast<int16_t>(static_cast<uint16_t>(f.data >> stLen));
    f.singleturn = static_cast<uint32_t>(f.data & ((uint64_t{1} << stLen) - 1));
    return f;
}

uint64_t frameWordFromHex(std::string_view digits) {
    uint64_t word = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, word, 16);
    return ec == std::errc() && ptr == end ? word : 0;
}

void ReadPosition(Session& s) {
    TEncoderPosition& p = s.Position;

    p.ErrComm = SendReceive(s.link, "4", 0, p.RxData);
    if (p.ErrComm != TransportResult::Ok) {
        s.LastError += "; Error " + std::to_string(p.ErrComm) + " requesting position data! ";
        return;
    }

    // A time-out may come in any letter case and at any length.
    p.ErrTimeout = K415::isPositionTimeout(p.RxData);
    if (p.ErrTimeout) {
        s.LastError += "; Timeout! ";
        return;
    }

    if (p.RxData.size() != 17) {
        p.ErrComm = PositionReplyCode::WrongLength;
        s.LastError += "; Received data is not 17 chars long! ";
        return;
    }

    trimToUpperCase(p.RxData);
    if (p.RxData.empty() || !isUpperHexDigit(p.RxData.front())) {
        p.ErrComm = PositionReplyCode::BadFirstCharacter;
        s.LastError += "; Received data contains unexpected characters! ";
        return;
    }
    if (p.RxData.find(':') != std::string::npos) {
        p.ErrComm = PositionReplyCode::Colon;
        s.LastError += "; Received data contains unexpected character \":\"! ";
        return;
    }

    const unsigned dataBits = unsigned{s.MTlen} + s.STlen;
    if (dataBits > MaxFrameDataBits) {
        p.ErrComm = PositionReplyCode::FrameTooLong;
        s.LastError += "; A frame of " + std::to_string(dataBits) + " data bits does not fit the reply! ";
        return;
    }

    const uint64_t word = frameWordFromHex(p.RxData);
    // The 64 frame bits, written over the previous tick's text without a new allocation.
    char bits[64];
    const auto digits = static_cast<std::size_t>(std::to_chars(bits, bits + sizeof bits, word, 2).ptr - bits);
    p.RxBinDebug.assign(sizeof bits - digits, '0');
    p.RxBinDebug.append(bits, digits);

    const FrameFields f = decodeFrame(word, s.MTlen, s.STlen);
    p.ErrCRC = f.crcError;
    p.ErrBit = f.errorBit;
    p.WarnBit = f.warningBit;
    p.MTST_value = static_cast<int64_t>(f.data);
    // A frame without multiturn bits is a single turn's: its turn count is 0, never the count that an
    // earlier layout (another encoder, or other frame settings) left behind.
    p.MT_value = f.multiturn;
    p.ST_value = f.singleturn;
}
