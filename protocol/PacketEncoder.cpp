/*
 * Builds the packets PacketDecoder reads and wraps them for Unframer to cut apart again. The
 * encode functions lay out fields big-endian at fixed offsets, which must match the decoder's, and
 * appendFramed then adds the braces and escapes.
 */
#include "protocol/PacketEncoder.h"

#include <bit>

namespace mirava {

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void putFloat(std::uint8_t* p, float v) { put32(p, std::bit_cast<std::uint32_t>(v)); }

} // namespace

DataPacketBytes encodeDataPacket(const RawDataPacket& p) {
    DataPacketBytes b{};
    b[0] = p.counter;
    put16(&b[1], p.battRaw);
    put16(&b[3], p.flags);
    putFloat(&b[5], p.OXHb);
    putFloat(&b[9], p.DXHb);
    putFloat(&b[13], p.StO2);
    for (std::size_t i = 0; i < 3; ++i) {
        // The casts keep the two's-complement bits; acc lands at 17, 19 and 21, gyr at 23, 25 and
        // 27.
        put16(&b[17 + 2 * i], static_cast<std::uint16_t>(p.acc[i]));
        put16(&b[23 + 2 * i], static_cast<std::uint16_t>(p.gyr[i]));
    }
    return b;
}

DataPacketBytes encodeStoredHeader(const StoredHeader& h) {
    DataPacketBytes b{};
    // decodeHeader knows a header by this zero and the mark after it.
    b[0] = 0;
    put16(&b[1], 0x1234);
    put16(&b[3], h.rateIndex);
    putFloat(&b[5], h.thicknessMm);
    put32(&b[13], h.storedCount);
    put16(&b[17], h.accRangeIndex);
    put16(&b[19], h.gyrRangeIndex);
    // toBcd takes two digits, hence the remainder: 2024 is sent as 0x24. Bytes 21 and 25, the top
    // bytes of the date and time words, stay zero.
    b[22] = toBcd(h.start.year % 100);
    b[23] = toBcd(h.start.month);
    b[24] = toBcd(h.start.day);
    b[26] = toBcd(h.start.hour);
    b[27] = toBcd(h.start.minute);
    b[28] = toBcd(h.start.second);
    return b;
}

CheckPacketBytes encodeCheckPacket(std::uint8_t counter, std::uint16_t battRaw, std::uint16_t raw20,
                                   std::uint16_t raw30) {
    CheckPacketBytes b{};
    b[0] = counter;
    put16(&b[1], battRaw);
    put16(&b[3], raw20);
    put16(&b[5], raw30);
    return b;
}

// 0x7D goes out as 0x7C 0x5D, so a brace in the output is only ever a delimiter. Output is
// appended, so several packets can share one buffer.
void appendFramed(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> packet) {
    out.push_back(0x7B);
    for (std::uint8_t b : packet) {
        if (b == 0x7B || b == 0x7C || b == 0x7D) {
            out.push_back(0x7C);
            out.push_back(b ^ 0x20);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0x7D);
}

} // namespace mirava
