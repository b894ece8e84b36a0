// Notification bytes through the unframer and decoder in every mode: real mode with one and two
// channels, sensor check mode, and a readout (header expected, then data). The first bytes choose
// the mode and how the rest is cut into notifications of the two channels.
#include "link/PacketDecoder.h"
#include "record/IndexTables.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace mirava;

namespace {

struct Sink : DecoderSink {
    void requestRepaint() override {}
    void setInfoLabel(int, const std::string&) override {}
    void hideMessagePanel() override {}
    void checkProgress() override {}
};

MeasurementRecord& record() {
    static MeasurementRecord r;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    MeasurementRecord& r = record();
    FixedClock clock(44000.0);
    Sink sink;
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
    r.display.liveScrollBack = (data[1] & 0x80) != 0;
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
