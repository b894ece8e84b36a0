// Two ways in, chosen by the top bit of the first byte.
// Raw: notification bytes through the unframer and decoder in every mode: real mode with one and
// two channels, sensor check mode, and a readout (header expected, then data). The first bytes
// choose the mode and how the rest is cut into notifications of the two channels.
// Built: the bytes are the field values of data packets, which the sensor's encoder frames as a
// sensor does; the stream is cut into notifications at sizes the input chooses, and every stored
// sample must hold exactly the values its packet carried, scaled as the protocol says.
#include "graph/ViewState.h"
#include "protocol/PacketDecoder.h"
#include "protocol/PacketEncoder.h"
#include "record/IndexTables.h"
#include "record/MissingSample.h"
#include "record/SequenceUnwrap.h"

#include <algorithm>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

using namespace mirava;

namespace {

struct Sink : DecoderSink {
    const MeasurementRecord* record = nullptr;
    ViewState view;
    int repaints = 0;
    // The display's decision on every arrival, in whatever view the input chose.
    void sampleArrived(int ch, bool notificationEnds) override {
        if (repaintOnArrival(*record, view, ch, notificationEnds)) ++repaints;
    }
    void setInfoLabel(int, const std::string&) override {}
    void hideMessagePanel() override {}
    void checkProgress() override {}
};

MeasurementRecord& record() {
    static MeasurementRecord r;
    return r;
}

} // namespace

namespace {

constexpr double kVoltsPerCount = 0.00352;

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

template <typename T>
T take(const std::uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

int builtPackets(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    MeasurementRecord& r = record();
    FixedClock clock(44000.0);
    Sink sink;
    sink.record = &r;
    PacketDecoder dec(r, clock, sink);
    RealModeSettings s;
    s.channelCount = 1;
    s.accRangeIndex = data[0] & 3;
    s.gyrRangeIndex = (data[0] >> 2) % 5;
    r.resetForRealMode(s);
    r.readout = false; // a raw run before may have left a readout behind
    r.channelDeviceNumber = {"000123-456", ""};
    dec.measuring = true;

    // 29 bytes of input per packet: its raw fields as they travel.
    constexpr std::size_t kFields = 1 + 2 + 2 + 3 * 4 + 6 * 2;
    std::vector<RawDataPacket> packets;
    std::vector<std::uint8_t> stream;
    for (const std::uint8_t* p = data + 2; p + kFields <= data + size;) {
        RawDataPacket k;
        k.counter = take<std::uint8_t>(p);
        k.battRaw = take<std::uint16_t>(p);
        k.flags = take<std::uint16_t>(p);
        k.OXHb = take<float>(p);
        k.DXHb = take<float>(p);
        k.StO2 = take<float>(p);
        for (auto& a : k.acc) a = take<std::int16_t>(p);
        for (auto& g : k.gyr) g = take<std::int16_t>(p);
        packets.push_back(k);
        appendFramed(stream, encodeDataPacket(k));
    }
    // Notifications of 1 to 64 bytes, sizes taken in turn from the second byte's bits.
    std::size_t chunk = 1 + (data[1] & 63);
    for (std::size_t p = 0; p < stream.size(); p += chunk, chunk = 1 + ((chunk * 37 + data[1]) & 63))
        dec.onNotification(0, std::span<const std::uint8_t>(stream.data() + p, std::min(chunk, stream.size() - p)));

    // Each packet stands at the number the record's rule gives it (all arrived at one instant);
    // the first sample of a number stays, a moment without one is an empty block.
    std::vector<SampleRecord> arrived;
    for (const RawDataPacket& k : packets) {
        SampleRecord x{};
        x.counter = k.counter;
        x.time = clock.now();
        arrived.push_back(x);
    }
    const std::vector<std::int32_t> numbers = unwrapSequenceNumbers(arrived, r.intervalMs(), true);
    int moments = 0;
    for (const std::int32_t n : numbers) moments = std::max(moments, n + 1);
    if (moments > kBufferCapacity) return 0; // beyond what these inputs can reach
    if (r.sampleCount[0] != moments || r.recordLength != moments) __builtin_trap();
    const auto emptyPacket = [](const RawDataPacket& k) {
        return k.battRaw == 0 && k.OXHb == 0.0f && k.DXHb == 0.0f && k.StO2 == 0.0f && (k.flags & 0x7FFF) == 0 &&
               k.acc == decltype(k.acc){} && k.gyr == decltype(k.gyr){};
    };
    std::vector<int> holder(static_cast<std::size_t>(moments), -1); // the packet a moment holds
    EventList marks;
    marks.fill(-1);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        auto& h = holder[static_cast<std::size_t>(numbers[i])];
        if (h >= 0 && !emptyPacket(packets[static_cast<std::size_t>(h)])) continue; // a repeated counter
        h = static_cast<int>(i);
        if (packets[i].flags & 0x8000) MeasurementRecord::addEventMark(marks, numbers[i]);
    }
    const double accScale = 2.0 * (1 << s.accRangeIndex) / 32768.0;
    const double gyrScale = 125.0 * (1 << s.gyrRangeIndex) / 32768.0;
    for (int n = 0; n < moments; ++n) {
        const SampleRecord& got = r.buffer(0)[n];
        if (got.seq != n) __builtin_trap();
        const int i = holder[static_cast<std::size_t>(n)];
        if (i < 0) {
            if (!isEmptyBlock(got)) __builtin_trap();
            continue;
        }
        const RawDataPacket& k = packets[static_cast<std::size_t>(i)];
        if (got.counter != k.counter || got.flags != (k.flags & 0x7FFF) ||
            !same(got.batt, static_cast<float>(k.battRaw * kVoltsPerCount)) || !same(got.OXHb, k.OXHb) ||
            !same(got.DXHb, k.DXHb) || !same(got.StO2, k.StO2) || !same(got.TOHb, k.OXHb + k.DXHb))
            __builtin_trap();
        constexpr float SampleRecord::*kAcc[3] = {&SampleRecord::AccX, &SampleRecord::AccY, &SampleRecord::AccZ};
        constexpr float SampleRecord::*kGyr[3] = {&SampleRecord::GyrX, &SampleRecord::GyrY, &SampleRecord::GyrZ};
        for (std::size_t a = 0; a < 3; ++a)
            if (!same(got.*kAcc[a], static_cast<float>(k.acc[a] * accScale)) ||
                !same(got.*kGyr[a], static_cast<float>(k.gyr[a] * gyrScale)))
                __builtin_trap();
    }
    if (r.sensorEvents[0] != marks) __builtin_trap();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    if (data[0] & 0x80) return builtPackets(data + 1, size - 1);
    MeasurementRecord& r = record();
    FixedClock clock(44000.0);
    Sink sink;
    sink.record = &r;
    PacketDecoder dec(r, clock, sink);
    const std::uint8_t mode = data[0];
    RealModeSettings s;
    s.channelCount = 1 + (mode & 1);
    s.rateIndex = (mode >> 1) % 6;
    s.accRangeIndex = (mode >> 4) & 3;
    s.gyrRangeIndex = (mode >> 6) % 5;
    switch ((mode >> 2) & 3) {
    case 0:
    case 1:
        r.resetForRealMode(s);
        dec.measuring = true;
        break;
    case 2:
        s.sensorCheck = true;
        r.resetForRealMode(s);
        dec.measuring = true;
        break;
    default:
        r.resetForReadout();
        dec.measuring = false;
        break;
    }
    r.channelDeviceNumber = {"000123-456", "000777-001"};
    sink.view.liveScrollBack = (data[1] & 0x80) != 0;
    // Notifications of up to 1 + (data[1] & 63) bytes, alternating channels.
    const std::size_t chunk = 1 + (data[1] & 63);
    int ch = 0;
    for (std::size_t p = 2; p < size; p += chunk) {
        const std::size_t n = std::min(chunk, size - p);
        dec.onNotification(ch, std::span<const std::uint8_t>(data + p, n));
        if (r.channelCount == 2) ch ^= 1;
    }
    // What the record promises whatever arrived.
    for (int c = 0; c < kMaxChannels; ++c)
        if (r.sampleCount[c] > kBufferCapacity || r.sampleCount[c] > r.recordLength) __builtin_trap();
    if (!validRateIndex(r.rateIndex) || !validAccRangeIndex(r.accRangeIndex) || !validGyrRangeIndex(r.gyrRangeIndex))
        __builtin_trap();
    return 0;
}
