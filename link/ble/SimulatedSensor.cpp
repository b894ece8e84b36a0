/*
 * Plays one sensor: receive takes command bytes that set its mode and recording, and advanceTo
 * lets time pass and puts the framed packets that fall due into an outbox, which takeNotifications
 * empties. What is due follows from the mode and a start time in nextTransmissionMs. Recorded
 * samples are not kept; they are counted from the time elapsed, and their values are computed
 * again from the signal at readout. Commands act at the time last reached, so the sensor must be
 * advanced to the present before it receives any.
 */
#include "link/ble/SimulatedSensor.h"

#include "protocol/PacketEncoder.h"
#include "record/IndexTables.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mirava {

namespace {

// The sensor answers GS4 after this long with the header.
constexpr std::int64_t kReadoutHeaderDelayMs = 20;
constexpr double kBattVoltsPerCount = 0.00352;
constexpr double kAdvertisedBattFullScaleV = 3.6;
// The same bit as kSensorEventBit but in another word: this one belongs to the advertised status,
// the other to the flags of a data packet.
constexpr std::uint16_t kMeasuringBit = 0x8000;
constexpr std::uint16_t kSensorEventBit = 0x8000;
constexpr std::uint16_t kMeasurementErrorBit = 0x0040;

// Reads a number of fixed width, so "045" gives 45. On a character that is no digit value is
// already overwritten, so use it only after true.
bool digits(const QByteArray& s, int from, int count, int& value) {
    if (from + count > s.size()) return false;
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Scales to a signed 16-bit count: 1 g in a 2 g range gives 16384. Full scale itself would be
// 32768, so it is clamped to 32767 before the cast, which could not hold it.
std::int16_t counts(double value, double fullScale) {
    const double c = std::round(value * 32768.0 / fullScale);
    return static_cast<std::int16_t>(std::clamp(c, -32768.0, 32767.0));
}

// Puts an escape-worthy byte into the least significant byte of a field.
float withLowByte(float v, std::uint8_t b) {
    // Replaces the lowest bits of the mantissa, which shifts the value by less than 256 units in
    // the last place.
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(v) & 0xFFFFFF00u) | b);
}
// The other byte stays: 0x1234 with 0x7C becomes 0x127C.
std::int16_t withLowByte(std::int16_t v, std::uint8_t b) {
    return static_cast<std::int16_t>((static_cast<std::uint16_t>(v) & 0xFF00u) | b);
}

} // namespace

SimulatedSensor::SimulatedSensor(const SimulatedSensorConfig& config)
    : m_config(config), m_signal(config.seed), m_clockBase(config.initialClock),
      m_recordStartClock(config.initialClock) {}

QString SimulatedSensor::name() const {
    return QStringLiteral("Lx270-") + m_config.deviceNumber;
}

// Worked out from the last setting and the time since, so nothing has to tick.
DateTime SimulatedSensor::clock() const {
    return addMilliseconds(m_clockBase, m_nowMs - m_clockSetMs);
}

double SimulatedSensor::batteryVolts() const {
    if (m_faults.lowBattery) return kLowBatteryV;
    const double hours = static_cast<double>(m_nowMs) / 3'600'000.0;
    return std::max(2.0, m_config.batteryStartV - m_config.batteryDrainVPerHour * hours);
}

// At 3.1 V this is 880.68, rounded to 881.
std::uint16_t SimulatedSensor::batteryRaw() const {
    return static_cast<std::uint16_t>(std::lround(batteryVolts() / kBattVoltsPerCount));
}

// The first sample is taken at the start, hence the + 1: 2500 ms at an interval of 1000 ms make 3
// samples. Turns false once the memory is full, although m_recordingOn stays set until a command
// ends the recording.
bool SimulatedSensor::recording() const {
    if (!m_recordingOn) return false;
    const std::int64_t taken = (m_nowMs - m_recordStartMs) / intervalMs(m_storedSettings.rateIndex) + 1;
    return taken < m_config.storedMaxSamples;
}

int SimulatedSensor::storedCount() const {
    if (!m_recordingOn) return m_recordedCount;
    const std::int64_t taken = (m_nowMs - m_recordStartMs) / intervalMs(m_storedSettings.rateIndex) + 1;
    return static_cast<int>(std::min<std::int64_t>(taken, m_config.storedMaxSamples));
}

// Freezes the count as of tMs. storedCount reads m_nowMs, so that is set for the moment of the
// call, and m_recordingOn may be cleared only afterwards, or the old count would come back.
void SimulatedSensor::stopRecordingAt(std::int64_t tMs) {
    if (!m_recordingOn) return;
    const std::int64_t saved = m_nowMs;
    m_nowMs = tMs;
    m_recordedCount = storedCount();
    m_nowMs = saved;
    m_recordingOn = false;
}

// Times are counted from the start of the stream, so they do not drift. The first live packet
// comes one full interval after the start. In a readout with 5 ms between frames the header is due
// after 20 ms and the samples after 25, 30 and so on.
std::int64_t SimulatedSensor::nextTransmissionMs() const {
    switch (m_mode) {
    case Mode::Measuring:
    case Mode::Checking:
        return m_streamStartMs + (m_packetsDue + 1) * intervalMs(m_live.rateIndex);
    case Mode::ReadingOut:
        if (m_readoutSent < 0) return m_readoutStartMs + kReadoutHeaderDelayMs;
        return m_readoutStartMs + kReadoutHeaderDelayMs +
               static_cast<std::int64_t>(m_readoutSent + 1) * m_config.readoutFrameIntervalMs;
    case Mode::Idle:
        break;
    }
    return kNever;
}

void SimulatedSensor::advanceTo(std::int64_t tMs) {
    // Asked again after each frame, because sending can end the readout. Both send methods must
    // count their frame even when they drop it, or the same time would stay due for ever.
    for (std::int64_t next = nextTransmissionMs(); next <= tMs; next = nextTransmissionMs()) {
        // Set before sending, since the battery voltage in the packet is read at m_nowMs.
        m_nowMs = std::max(m_nowMs, next);
        if (m_mode == Mode::ReadingOut)
            sendReadoutFrame();
        else
            sendPacket(next);
    }
    m_nowMs = std::max(m_nowMs, tMs);
}

QList<QByteArray> SimulatedSensor::takeNotifications() {
    QList<QByteArray> out;
    out.swap(m_outbox);
    return out;
}

void SimulatedSensor::send(const std::uint8_t* packet, std::size_t size) {
    std::vector<std::uint8_t> framed;
    appendFramed(framed, std::span<const std::uint8_t>(packet, size));
    const QByteArray bytes(reinterpret_cast<const char*>(framed.data()),
                           static_cast<qsizetype>(framed.size()));
    if (m_faults.chunkBytes <= 0) {
        m_outbox.append(bytes);
        return;
    }
    // Cuts without regard to packet borders: 50 bytes in chunks of 20 become 20, 20 and 10.
    for (qsizetype at = 0; at < bytes.size(); at += m_faults.chunkBytes)
        m_outbox.append(bytes.mid(at, m_faults.chunkBytes));
}

// The signal depends on the time since the start alone, which lets a readout rebuild old samples.
// The battery value is that of the moment of sending, in a readout too.
RawDataPacket SimulatedSensor::dataPacket(std::uint8_t counter, std::int64_t sinceStartMs,
                                          const Settings& settings) const {
    const SignalSample s = m_signal.at(sinceStartMs);
    RawDataPacket p;
    p.counter = counter;
    p.battRaw = batteryRaw();
    p.flags = m_faults.errorFlags;
    if (m_signal.sensorEventAt(sinceStartMs, intervalMs(settings.rateIndex))) p.flags |= kSensorEventBit;
    p.OXHb = s.OXHb;
    p.DXHb = s.DXHb;
    p.StO2 = s.StO2;
    const double accFullScale = kAccRangeG[static_cast<std::size_t>(settings.accRangeIndex)];
    const double gyrFullScale = kGyrRangeDps[static_cast<std::size_t>(settings.gyrRangeIndex)];
    for (std::size_t i = 0; i < 3; ++i) {
        p.acc[i] = counts(s.accG[i], accFullScale);
        p.gyr[i] = counts(s.gyrDps[i], gyrFullScale);
    }
    return p;
}

void SimulatedSensor::setDesaturating(bool on) {
    if (on == m_desaturating) return;
    // The depth reached so far becomes the new starting point, so switching in the middle of a
    // ramp makes no jump.
    m_desaturationAtSwitch = desaturationAt(m_nowMs);
    m_desaturationSwitchMs = m_nowMs;
    m_desaturating = on;
}

// Depth in percentage points, from 0 to kDesaturationPoints. Half a ramp after switching on from
// zero it is half of that, and switching off there brings it back to zero in another half ramp.
double SimulatedSensor::desaturationAt(std::int64_t tMs) const {
    const double moved = static_cast<double>(std::max<std::int64_t>(0, tMs - m_desaturationSwitchMs)) /
                         static_cast<double>(kDesaturationRampMs) * kDesaturationPoints;
    return m_desaturating ? std::min(kDesaturationPoints, m_desaturationAtSwitch + moved)
                          : std::max(0.0, m_desaturationAtSwitch - moved);
}

void SimulatedSensor::sendPacket(std::int64_t tMs) {
    ++m_packetsDue;
    const std::int64_t since = tMs - m_streamStartMs;
    std::uint8_t counter = m_counter;
    // Repeats the last counter without using up a number, so a receiver sees 4, 5, 5, 6. The
    // packet still carries the signal of its own time.
    if (m_repeatNext) {
        counter = static_cast<std::uint8_t>(m_counter - 1);
        m_repeatNext = false;
    } else {
        ++m_counter;
    }
    if (m_dropNext) { // counted, never sent
        m_dropNext = false;
        return;
    }
    // Tested after the counting, so the counter shows a gap once the sensor is heard again.
    if (m_faults.silent) return;

    const SignalSample s = m_signal.at(since);
    if (m_mode == Mode::Checking) {
        const CheckPacketBytes b = encodeCheckPacket(counter, batteryRaw(), s.raw20, s.raw30);
        send(b.data(), b.size());
        return;
    }
    RawDataPacket p = dataPacket(counter, since, m_live);
    // StO2 is a fraction: a depth of 10 points turns 0.70 into 0.60. Check packets and readouts
    // leave this out.
    p.StO2 -= static_cast<float>(desaturationAt(tMs) / 100.0);
    // Must follow the subtraction above, which would change the low byte again. The new high byte
    // of the flags also clears the sensor event bit.
    if (m_faults.escapeEveryField) {
        // The counter starts at 0x7B in this mode; bits 8..14 of the flags word carry no meaning.
        p.battRaw = static_cast<std::uint16_t>((p.battRaw & 0xFF00u) | 0x7Cu);
        p.flags = static_cast<std::uint16_t>((p.flags & 0x00FFu) | 0x7D00u);
        p.OXHb = withLowByte(p.OXHb, 0x7B);
        p.DXHb = withLowByte(p.DXHb, 0x7C);
        p.StO2 = withLowByte(p.StO2, 0x7D);
        for (std::size_t i = 0; i < 3; ++i) {
            p.acc[i] = withLowByte(p.acc[i], static_cast<std::uint8_t>(0x7B + i));
            p.gyr[i] = withLowByte(p.gyr[i], static_cast<std::uint8_t>(0x7B + i));
        }
    }
    const DataPacketBytes b = encodeDataPacket(p);
    send(b.data(), b.size());
}

void SimulatedSensor::sendReadoutFrame() {
    if (m_readoutSent < 0) {
        StoredHeader h;
        h.rateIndex = static_cast<std::uint16_t>(m_storedSettings.rateIndex);
        h.thicknessMm = static_cast<float>(m_storedSettings.thicknessTenthMm / 10.0);
        h.storedCount = static_cast<std::uint32_t>(m_readoutTotal);
        h.accRangeIndex = static_cast<std::uint16_t>(m_storedSettings.accRangeIndex);
        h.gyrRangeIndex = static_cast<std::uint16_t>(m_storedSettings.gyrRangeIndex);
        h.start = decodeDateTime(m_recordStartClock);
        m_readoutSent = 0;
        // With no samples the header is the whole readout.
        if (m_readoutTotal == 0) m_mode = Mode::Idle;
        if (!m_faults.silent) {
            const DataPacketBytes b = encodeStoredHeader(h);
            send(b.data(), b.size());
        }
        return;
    }
    const int i = m_readoutSent++;
    // With a total of 3 the frames are 0, 1 and 2, and the third call goes idle, so no further
    // frame falls due.
    if (m_readoutSent >= m_readoutTotal) m_mode = Mode::Idle;

    const int interval = intervalMs(m_storedSettings.rateIndex);
    // Sample 3 at an interval of 1000 ms is the signal 3000 ms after the start. The counter is the
    // low byte of the index, so sample 300 carries 44.
    const std::int64_t since = static_cast<std::int64_t>(i) * interval;
    std::uint8_t counter = static_cast<std::uint8_t>(i);
    if (m_repeatNext) {
        counter = static_cast<std::uint8_t>(i - 1);
        m_repeatNext = false;
    }
    if (m_dropNext) {
        m_dropNext = false;
        return;
    }
    if (m_faults.silent) return;
    const RawDataPacket p = dataPacket(counter, since, m_storedSettings);
    const DataPacketBytes b = encodeDataPacket(p);
    send(b.data(), b.size());
}

// One write may hold several commands. A second start byte begins anew, an end byte without a
// start is skipped, and a command has to lie within one write because open is not kept between
// calls.
void SimulatedSensor::receive(const QByteArray& value) {
    int open = -1;
    for (int i = 0; i < value.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(value[i]);
        if (b == kStx) {
            open = i + 1;
        } else if (b == kEtx && open >= 0) {
            handleCommand(value.mid(open, i - open));
            open = -1;
        }
    }
}

// Ends a readout for good; a new GS4 begins again with the header. Streaming and recording go on
// without a link.
void SimulatedSensor::linkLost() {
    if (m_mode == Mode::ReadingOut) m_mode = Mode::Idle;
}

// "3,045,12,000" reads as rate index 3, thickness 4.5 mm, acceleration range 1 and gyro range 2.
// The long form adds two digits of minutes. out is written only when all checks pass.
bool SimulatedSensor::parseSettings(const QByteArray& args, Settings& out) {
    // "r,ttt,ag,000" or, in the long form, "r,ttt,ag,000,mm".
    if (args.size() != 12 && args.size() != 15) return false;
    if (args[1] != ',' || args[5] != ',' || args[8] != ',' || args.mid(9, 3) != "000") return false;
    Settings s;
    if (!digits(args, 0, 1, s.rateIndex) || !digits(args, 2, 3, s.thicknessTenthMm) ||
        !digits(args, 6, 1, s.accRangeIndex) || !digits(args, 7, 1, s.gyrRangeIndex))
        return false;
    if (args.size() == 15 && (args[12] != ',' || !digits(args, 13, 2, s.autoOffMinutes))) return false;
    if (!validRateIndex(s.rateIndex) || !validAccRangeIndex(s.accRangeIndex) ||
        !validGyrRangeIndex(s.gyrRangeIndex))
        return false;
    out = s;
    return true;
}

void SimulatedSensor::startStreaming(Mode mode, const Settings& s) {
    // A live stream and a recording exclude each other; the samples taken so far stay countable.
    stopRecordingAt(m_nowMs);
    m_mode = mode;
    m_live = s;
    m_streamStartMs = m_nowMs;
    m_packetsDue = 0;
    m_counter = m_faults.escapeEveryField ? 0x7B : 0;
}

// Every text is logged in m_commands, understood or not. One that matches no branch changes
// nothing else and gets no reply.
void SimulatedSensor::handleCommand(const QByteArray& text) {
    m_commands.append(text);
    Settings s;
    int rate = 0;
    if (text.startsWith("RS,") && text.size() == 15) {
        int f[6];
        for (int i = 0; i < 6; ++i)
            if (!digits(text, 3 + 2 * i, 2, f[i])) return;
        // The year comes as two digits, so 24 means 2024. A date that encodeDateTime does not
        // accept leaves the clock alone.
        if (const auto t = encodeDateTime({2000 + f[0], f[1], f[2], f[3], f[4], f[5], 0})) {
            m_clockBase = *t;
            m_clockSetMs = m_nowMs;
        }
    } else if (text.startsWith("ST") && parseSettings(text.mid(2), s)) {
        startStreaming(Mode::Measuring, s);
    } else if (text.startsWith("CK") && text.size() == 3 && digits(text, 2, 1, rate) &&
               validRateIndex(rate)) {
        s.rateIndex = rate;
        startStreaming(Mode::Checking, s);
    } else if (text.startsWith("SS") && parseSettings(text.mid(2), s)) {
        // Starting a recording ends a live stream, and the count below starts again from zero.
        if (m_mode == Mode::Measuring || m_mode == Mode::Checking) m_mode = Mode::Idle;
        m_storedSettings = s;
        m_recordingOn = true;
        m_recordStartMs = m_nowMs;
        m_recordStartClock = clock();
        m_recordedCount = 0;
    } else if (text == "ED") {
        if (m_mode == Mode::Measuring || m_mode == Mode::Checking) m_mode = Mode::Idle;
        stopRecordingAt(m_nowMs);
    } else if (text == "GS4") {
        // Comes first, because it sets the m_recordedCount that the total is made of.
        stopRecordingAt(m_nowMs);
        m_mode = Mode::ReadingOut;
        m_readoutStartMs = m_nowMs;
        // Marks the header as still to be sent.
        m_readoutSent = -1;
        m_readoutTotal = m_faults.headerCountZero ? 0 : m_recordedCount + m_faults.extraStoredSamples;
    } else if (text == "GC") {
        if (m_mode == Mode::ReadingOut) m_mode = Mode::Idle;
    } else if (text == "@CLR") {
        // While a recording runs the count comes from the time elapsed, so it has to be stopped
        // before zero can hold.
        stopRecordingAt(m_nowMs);
        m_recordedCount = 0;
    }
}

// Ten bytes, low byte first within each number: company identifier, status, saturation, total
// haemoglobin, and four bytes of sample count.
QByteArray SimulatedSensor::manufacturerData() const {
    const bool live = m_mode == Mode::Measuring || m_mode == Mode::Checking;
    const int rate = live ? m_live.rateIndex : m_storedSettings.rateIndex;
    const auto battery =
        static_cast<std::uint16_t>(std::lround(batteryVolts() / kAdvertisedBattFullScaleV * 1024.0) & 0x3FF);
    // Bit 15 is measuring or recording, bits 12 to 14 the rate index, the low ten bits the
    // battery. Streaming at rate index 3 and 3.1 V gives 0x8000, 0x3000 and 882, together 0xB372.
    const auto status = static_cast<std::uint16_t>(((live || recording()) ? kMeasuringBit : 0) |
                                                   ((rate & 0x7) << 12) | battery);
    const SignalSample s = m_signal.at(m_nowMs);
    std::uint8_t sto2 = static_cast<std::uint8_t>(std::lround(s.StO2 * 100.0f) & 0x7F);
    // On a measurement error the top bit is set and the low four flag bits replace the percentage:
    // flags 0x0042 give 0x82.
    if (m_faults.errorFlags & kMeasurementErrorBit)
        sto2 = static_cast<std::uint8_t>(0x80 | (m_faults.errorFlags & 0x0F));
    // In hundredths, capped at 255 so that a large sum does not wrap round in the byte.
    const auto tohb = static_cast<std::uint8_t>(std::min(255L, std::lround((s.OXHb + s.DXHb) * 100.0f)));
    const auto count = static_cast<std::uint32_t>(storedCount());

    QByteArray d;
    d.append(static_cast<char>(m_config.companyId & 0xFF));
    d.append(static_cast<char>(m_config.companyId >> 8));
    d.append(static_cast<char>(status & 0xFF));
    d.append(static_cast<char>(status >> 8));
    d.append(static_cast<char>(sto2));
    d.append(static_cast<char>(tohb));
    // A count of 300 goes out as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        d.append(static_cast<char>((count >> (8 * i)) & 0xFF));
    return d;
}

} // namespace mirava
