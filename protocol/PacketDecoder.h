#pragma once

#include "protocol/Unframer.h"
#include "record/Clock.h"
#include "record/MeasurementRecord.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace mirava {

/// What decoding tells the window. Implemented by the UI glue; tests record the calls.
class DecoderSink {
public:
    virtual ~DecoderSink() = default;
    /// A sample of channel ch was stored during a measurement (not a readout); notificationEnds:
    /// it came in the last frame of its notification. The display decides whether to repaint.
    virtual void sampleArrived(int ch, bool notificationEnds) = 0;
    /// Info1Label (ch 0) or Info2Label (ch 1) gets text (UTF-8).
    virtual void setInfoLabel(int ch, const std::string& text) = 0;
    /// MsgPanel is hidden: the first samples arrive.
    virtual void hideMessagePanel() = 0;
    /// A readout header or readout data arrived: the readout progress is to be checked.
    virtual void checkProgress() = 0;
};

/// Decoded sizes of the three packets. There is no type byte: length and context tell them apart.
inline constexpr int kDataPacketSize = 29;
inline constexpr int kCheckPacketSize = 7;
inline constexpr std::uint16_t kHeaderMagic = 0x1234;
/// A notification whose last frame leaves fewer bytes than this behind ends with that frame.
inline constexpr int kLastFrameLeft = 10;

/// Unframes each channel's notifications and decodes every complete frame into the measurement
/// record. Allocation-free on the live path: fixed receive buffers, one record copy per sample.
class PacketDecoder {
public:
    PacketDecoder(MeasurementRecord& record, const Clock& clock, DecoderSink& sink);

    /// A real-mode measurement is running (the connect button's Tag is 1); frames are decoded only
    /// while this or the record's readout flag is set, looked at before each frame.
    bool measuring = false;

    /// Unframes one notification value of channel ch and decodes every complete frame.
    void onNotification(int ch, std::span<const std::uint8_t> value);
    /// Decodes the frame in channel ch's receive buffer; left = bytes of the same notification
    /// after its closing brace.
    void CheckPacket(int ch, int left);
    /// Receive length 0 on both channels (start of a measurement or readout).
    void resetReceive();

    /// Date-time of a header's date word d (bytes 21-24) and time word t (bytes 25-28), two BCD
    /// digits per byte. Fields out of range fall back to the first valid value; a day the month
    /// does not have counts as out of range.
    static DateTime EncodeBCDdate(std::uint32_t d, std::uint32_t t);

    Unframer& unframer(int ch) { return m_unframers[static_cast<std::size_t>(ch)]; }

private:
    void decodeData(int ch, int left);
    void decodeHeader(int ch);
    void decodeCheck(int ch, int left);

    MeasurementRecord& m_record;
    const Clock& m_clock;
    DecoderSink& m_sink;
    std::array<Unframer, kMaxChannels> m_unframers;
};

} // namespace mirava
