/*
 * Turns each channel's framed bytes into samples and readout settings in the shared
 * MeasurementRecord. onNotification feeds the channel's Unframer, which calls CheckPacket at a
 * completed frame; the frame length and the record's sensorCheck flag then choose between
 * decodeData and decodeCheck. During a readout, decodeData hands frames to decodeHeader until a
 * header has announced a sample count, because that header supplies the start time and ranges for
 * the samples. The sink hears of a sample or of progress after the record is updated.
 */
#include "protocol/PacketDecoder.h"

#include "record/IndexTables.h"

#include <bit>
#include <climits>
#include <cstring>

namespace mirava {

namespace {

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

float beFloat(const std::uint8_t* p) { return std::bit_cast<float>(be32(p)); }

std::int16_t beInt16(const std::uint8_t* p) { return static_cast<std::int16_t>(be16(p)); }

// Takes 0x59 to 59. A nibble above 9 is not refused here: 0xFF gives 165, which the range checks
// in EncodeBCDdate then replace.
int bcd(std::uint32_t byte) { return static_cast<int>(((byte >> 4) & 0xF) * 10 + (byte & 0xF)); }

constexpr double kBattScale = 0.00352;

// Header indexes outside their tables are limited to the nearest table end: the readout goes on
// and every stored sample is kept, and the record never carries an index the display, the file or
// the reader cannot take.
int limited(int v, int count) { return v < 0 ? 0 : v >= count ? count - 1 : v; }

} // namespace

PacketDecoder::PacketDecoder(MeasurementRecord& record, const Clock& clock, DecoderSink& sink)
    : m_record(record), m_clock(clock), m_sink(sink) {}

void PacketDecoder::onNotification(int ch, std::span<const std::uint8_t> value) {
    // Asked per frame: the frame that ends a readout (a header announcing nothing, or the last
    // stored sample) clears the readout flag, and the frames after it are not samples of anything.
    m_unframers[static_cast<std::size_t>(ch)].feedWhile(
        value, [this] { return measuring || m_record.readout; }, [&](int left) { CheckPacket(ch, left); });
}

void PacketDecoder::resetReceive() {
    for (auto& u : m_unframers) u.resetLength();
}

void PacketDecoder::CheckPacket(int ch, int left) {
    const int n = m_unframers[static_cast<std::size_t>(ch)].length();
    if (!m_record.sensorCheck && n == kDataPacketSize)
        decodeData(ch, left);
    else if (m_record.sensorCheck && n == kCheckPacketSize)
        decodeCheck(ch, left);
}

void PacketDecoder::decodeData(int ch, int left) {
    MeasurementRecord& r = m_record;
    const auto c = static_cast<std::size_t>(ch);
    const std::uint8_t* f = m_unframers[c].data();
    SampleRecord& s = r.latest[c];

    r.link[c].idleTicks = 0;
    // In a readout the first sample keeps the time decodeHeader set, so the clock must not
    // overwrite it.
    if (!r.readout) s.time = m_clock.now();
    if (r.recordDeviceNumber[c].empty()) r.recordDeviceNumber[c] = r.channelDeviceNumber[c];

    if (r.readout && r.storedCount == 0) {
        decodeHeader(ch);
        return;
    }

    // In a two-channel measurement nothing is stored until both channels deliver: while the record
    // is empty, channel 1's frames only set its started flag, and channel 0's pass once that flag
    // is set. The first stored sample is therefore channel 0's.
    if (!r.readout && r.recordLength == 0) {
        if (r.channelCount == 2) {
            r.link[c].started = true;
            if (ch == 1) return;
            if (!r.link[1].started) {
                r.link[0].started = false;
                return;
            }
        }
        m_sink.hideMessagePanel();
    }

    s.counter = f[0];
    s.batt = static_cast<float>(be16(f + 1) * kBattScale);
    s.flags = be16(f + 3);
    const bool sensorEvent = (s.flags & flag::kSensorEvent) != 0;
    s.flags &= static_cast<std::uint16_t>(~flag::kSensorEvent);
    s.OXHb = beFloat(f + 5);
    s.DXHb = beFloat(f + 9);
    s.StO2 = beFloat(f + 13);
    s.TOHb = s.OXHb + s.DXHb;
    // Full scale doubles with each index: at index 2 the range is 8, so 16384 counts read as 4.0.
    // The index is limited here too, because a negative shift is undefined.
    const double accScale = 2.0 * (1 << limited(r.accRangeIndex, kAccRangeCount)) / 32768.0;
    const double gyrScale = 125.0 * (1 << limited(r.gyrRangeIndex, kGyrRangeCount)) / 32768.0;
    s.AccX = static_cast<float>(beInt16(f + 17) * accScale);
    s.AccY = static_cast<float>(beInt16(f + 19) * accScale);
    s.AccZ = static_cast<float>(beInt16(f + 21) * accScale);
    s.GyrX = static_cast<float>(beInt16(f + 23) * gyrScale);
    s.GyrY = static_cast<float>(beInt16(f + 25) * gyrScale);
    s.GyrZ = static_cast<float>(beInt16(f + 27) * gyrScale);

    // Taken before append: it places the sample in readout time, and 0 marks the channel's first
    // sample.
    const int count = r.sampleCount[c];
    if (count >= kBufferCapacity) {
        // The record is full; the sensor's mark is still noted, past its last sample.
        if (sensorEvent) MeasurementRecord::addEventMark(r.sensorEvents[c], count);
        return;
    }
    if (count > 0 && r.readout) s.time = r.readoutSampleTime(ch, count);
    const int stored = r.append(ch);
    // The sensor's mark names the sample where it was stored.
    if (sensorEvent && stored >= 0) MeasurementRecord::addEventMark(r.sensorEvents[c], stored);
    if (count == 0 && r.sampleCount[c] > 0) m_sink.setInfoLabel(ch, r.infoLabelText(ch));

    // Progress is checked at the last frame of a notification rather than at every sample; a
    // framed data packet takes at least 31 bytes, so fewer than 10 left cannot hold another.
    if (r.readout) {
        // The record full before the announced count ends the readout too (the rest stays on the
        // sensor).
        if (left < kLastFrameLeft || r.recordLength == r.storedCount || r.recordLength == kBufferCapacity)
            m_sink.checkProgress();
        return;
    }
    if (stored >= 0) m_sink.sampleArrived(ch, left < kLastFrameLeft);
}

void PacketDecoder::decodeHeader(int ch) {
    MeasurementRecord& r = m_record;
    const auto c = static_cast<std::size_t>(ch);
    const std::uint8_t* f = m_unframers[c].data();
    // A frame without the zero byte and the mark is dropped, leaving storedCount at 0 so that the
    // next frame is tried as a header again.
    if (f[0] != 0 || be16(f + 1) != kHeaderMagic) return;
    r.rateIndex = limited(be16(f + 3), kRateCount);
    r.thickness[c] = beFloat(f + 5);
    const std::uint32_t stored = be32(f + 13);
    r.storedCount = stored > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(stored);
    r.accRangeIndex = limited(be16(f + 17), kAccRangeCount);
    r.gyrRangeIndex = limited(be16(f + 19), kGyrRangeCount);
    // This time becomes the first stored sample's; with nothing stored there is no sample to date.
    if (r.storedCount != 0) r.latest[c].time = EncodeBCDdate(be32(f + 21), be32(f + 25));
    m_sink.checkProgress();
}

// Check samples are stamped by the clock and appended at once, without decodeData's wait for both
// channels.
void PacketDecoder::decodeCheck(int ch, int left) {
    MeasurementRecord& r = m_record;
    const auto c = static_cast<std::size_t>(ch);
    const std::uint8_t* f = m_unframers[c].data();
    SampleRecord& s = r.latest[c];
    r.link[c].idleTicks = 0;
    s.time = m_clock.now();
    if (r.recordDeviceNumber[c].empty()) r.recordDeviceNumber[c] = r.channelDeviceNumber[c];
    s.counter = f[0];
    s.batt = static_cast<float>(be16(f + 1) * kBattScale);
    s.Raw20 = be16(f + 3);
    s.Raw30 = be16(f + 5);
    if (r.append(ch) >= 0) m_sink.sampleArrived(ch, left < kLastFrameLeft);
}

// Corrects year and month before the day, whose limit depends on them: 0x240230 gives 2024, month
// 2, and day 30 exceeds 29, so the date becomes 1 February 2024. With every part in range,
// encodeDateTime returns a value and the dereference at the end holds.
DateTime PacketDecoder::EncodeBCDdate(std::uint32_t d, std::uint32_t t) {
    DateTimeParts p;
    p.year = bcd((d >> 16) & 0xFF);
    if (p.year > 99) p.year = 0;
    p.year += 2000;
    p.month = bcd((d >> 8) & 0xFF);
    if (p.month < 1 || p.month > 12) p.month = 1;
    p.day = bcd(d & 0xFF);
    if (p.day < 1 || p.day > daysInMonth(p.year, p.month)) p.day = 1;
    p.hour = bcd((t >> 16) & 0xFF);
    if (p.hour > 23) p.hour = 0;
    p.minute = bcd((t >> 8) & 0xFF);
    if (p.minute > 59) p.minute = 0;
    p.second = bcd(t & 0xFF);
    if (p.second > 59) p.second = 0;
    p.msec = 0;
    return *encodeDateTime(p);
}

} // namespace mirava
