// Command writes, time steps, link losses and fault switches to a simulated sensor in the order the
// bytes give them. Whatever it was told, its notifications must be a clean stream of framed packets
// of the sensor's sizes, its commands must be exactly the STX..ETX texts written, and its state must
// stay within the ranges the program relies on.
#include "protocol/PacketEncoder.h"
#include "protocol/Unframer.h"
#include "link/ble/SimulatedSensor.h"
#include "record/IndexTables.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace mirava;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray bytes(std::size_t n) {
        n = std::min(n, m_size - m_pos);
        const QByteArray b(reinterpret_cast<const char*>(m_data + m_pos), static_cast<qsizetype>(n));
        m_pos += n;
        return b;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The commands the program sends; the bytes after the chosen one are its arguments.
constexpr std::array<const char*, 8> kCommands = {"ST", "SS", "CK", "RS,", "ED", "GS4", "GC", "@CLR"};

// The STX..ETX texts of one write, by the rule of the write characteristic.
QList<QByteArray> commandsIn(const QByteArray& value) {
    QList<QByteArray> out;
    qsizetype open = -1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == SimulatedSensor::kStx)
            open = i + 1;
        else if (value[i] == SimulatedSensor::kEtx && open >= 0) {
            out.append(value.mid(open, i - open));
            open = -1;
        }
    }
    return out;
}

// The notifications of one step: each no longer than the chunk size, together a sequence of framed
// packets that unframes into packets of the sensor's sizes and frames back into the same bytes.
void checkNotifications(const QList<QByteArray>& notes, int chunkBytes) {
    std::vector<std::uint8_t> stream;
    for (const QByteArray& n : notes) {
        if (n.isEmpty() || (chunkBytes > 0 && n.size() > chunkBytes)) __builtin_trap();
        stream.insert(stream.end(), n.begin(), n.end());
    }
    if (stream.empty()) return;
    if (stream.front() != Unframer::kOpen || stream.back() != Unframer::kClose) __builtin_trap();
    Unframer unframer;
    std::vector<std::uint8_t> reframed;
    for (const QByteArray& n : notes) {
        const auto value = std::span(reinterpret_cast<const std::uint8_t*>(n.data()), static_cast<std::size_t>(n.size()));
        unframer.feed(value, true, [&](int) {
            const auto length = static_cast<std::size_t>(unframer.length());
            if (length != std::tuple_size_v<DataPacketBytes> && length != std::tuple_size_v<CheckPacketBytes>)
                __builtin_trap();
            appendFramed(reframed, std::span(unframer.data(), length));
        });
    }
    if (reframed != stream) __builtin_trap();
}

bool validSettings(const SimulatedSensor::Settings& s) {
    return validRateIndex(s.rateIndex) && validAccRangeIndex(s.accRangeIndex) &&
           validGyrRangeIndex(s.gyrRangeIndex) && s.thicknessTenthMm >= 0 && s.thicknessTenthMm <= 999 &&
           s.autoOffMinutes >= 0 && s.autoOffMinutes <= 99;
}

// Simulated time a run may cover: enough to record, read out and stream at every rate.
constexpr std::int64_t kMaxRunMs = 120'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    SimulatedSensorConfig config;
    config.seed = in.byte();
    config.storedMaxSamples = 1 + in.byte() * 8;
    SimulatedSensor sensor(config);
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const qsizetype commandsBefore = sensor.receivedCommands().size();
        const std::int64_t before = sensor.nowMs();
        QByteArray value;
        switch (op & 7) {
        case 0: // a raw write
            value = in.bytes(op >> 3);
            break;
        case 1: // one well-formed frame around a known command and raw arguments
            value.append(static_cast<char>(SimulatedSensor::kStx));
            value.append(kCommands[(op >> 3) & 7]);
            value.append(in.bytes(op >> 6 == 0 ? 0 : in.byte() & 31).replace(SimulatedSensor::kEtx, '0'));
            value.append(static_cast<char>(SimulatedSensor::kEtx));
            break;
        case 2:
        case 3: { // time passes
            const std::int64_t step = (std::int64_t{in.byte()} << 8 | in.byte()) >> ((op >> 3) & 7);
            sensor.advanceTo(std::min(before + step, kMaxRunMs));
            if (sensor.nowMs() < before || sensor.nextTransmissionMs() <= sensor.nowMs()) __builtin_trap();
            break;
        }
        case 4:
            sensor.linkLost();
            if (sensor.mode() == SimulatedSensor::Mode::ReadingOut) __builtin_trap();
            break;
        case 5:
            sensor.faults().chunkBytes = (op >> 3) & 31;
            break;
        case 6:
            sensor.faults().escapeEveryField = (op & 0x08) != 0;
            sensor.faults().headerCountZero = (op & 0x10) != 0;
            sensor.faults().silent = (op & 0x20) != 0;
            sensor.faults().lowBattery = (op & 0x40) != 0;
            if (op & 0x80) sensor.dropNextPacket();
            break;
        default:
            sensor.faults().errorFlags = static_cast<std::uint16_t>(in.byte() | in.byte() << 8);
            if (op & 0x80) sensor.repeatNextCounter();
            break;
        }
        if (!value.isEmpty()) {
            sensor.receive(value);
            const QList<QByteArray> expected = commandsIn(value);
            if (sensor.receivedCommands().size() != commandsBefore + expected.size() ||
                sensor.receivedCommands().mid(commandsBefore) != expected)
                __builtin_trap();
            const auto mode = sensor.mode();
            const QByteArray& last = expected.isEmpty() ? QByteArray() : expected.back();
            if ((last == "ED" && (mode == SimulatedSensor::Mode::Measuring || mode == SimulatedSensor::Mode::Checking)) ||
                (last == "GS4" && mode != SimulatedSensor::Mode::ReadingOut))
                __builtin_trap();
        }
        checkNotifications(sensor.takeNotifications(), sensor.faults().chunkBytes);
        if (!validSettings(sensor.storedSettings()) || !validSettings(sensor.liveSettings())) __builtin_trap();
        if (sensor.storedCount() < 0 || sensor.storedCount() > config.storedMaxSamples) __builtin_trap();
        const QByteArray adv = sensor.manufacturerData();
        if (adv.size() != 10) __builtin_trap();
    }
    return 0;
}
