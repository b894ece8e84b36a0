#pragma once

#include "record/DateTime.h"
#include "record/MeasurementRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirava {

/// The sensor's command protocol: ASCII command texts, each written framed as STX text ETX (no
/// length, no checksum, no escaping). The sensor never answers a command; it answers by streaming.

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;

/// Stop a real-mode measurement.
inline constexpr std::string_view kStopCommand = "ED";
/// Start reading out the stored record (header, then data packets).
inline constexpr std::string_view kGetLogCommand = "GS4";
/// Cancel a readout.
inline constexpr std::string_view kGetLogCancelCommand = "GC";
/// Clear the sensor's stored record.
inline constexpr std::string_view kLogClearCommand = "@CLR";

/// Length of a time-sync text ("RS," and twelve digits).
inline constexpr std::size_t kSyncTextLength = 15;
/// The longest write value: a framed time sync (17 bytes) and a framed long-form start (19 bytes).
inline constexpr std::size_t kMaxWriteValueLength = 36;

/// Milliseconds added to the PC clock before its seconds are taken, so that the sensor clock is set
/// to the nearest second instead of the second begun.
inline constexpr int kSyncRoundingMs = 500;

/// Auto-off times the sensor knows, in minutes; 0 is off.
inline constexpr std::array<int, 4> kAutoOffMinutes = {0, 10, 30, 60};

/// Thickness limits in 0.1 mm (1.0 .. 11.0 mm).
inline constexpr int kMinThickness = 10;
inline constexpr int kMaxThickness = 110;

/// Parameters of a start (ST) or settings (SS) command.
struct MeasurementParameters {
    int rateIndex = 0;      ///< 0..5, see kIntervalMs
    int thickness = 10;     ///< tissue thickness in 0.1 mm, 10..110
    int accRangeIndex = 0;  ///< 0..3, see kAccRangeG
    int gyrRangeIndex = 0;  ///< 0..4, see kGyrRangeDps
    int autoOffMinutes = 0; ///< 0, 10, 30 or 60
};

/// The time-sync text "RS,yyMMddhhnnss" for the clock reading now: the fields of now + 500 ms with
/// the milliseconds dropped, year modulo 100.
std::string SyncDateTimeString(DateTime now);

/// "ST" start of a real-mode measurement. The long form carries the auto-off minutes and is only
/// understood by sensors for which CheckFarmVersion is true.
std::string startCommand(const MeasurementParameters& p, bool longForm);
/// "SS" settings for the next stored-mode recording; long form as for startCommand.
std::string settingsCommand(const MeasurementParameters& p, bool longForm);
/// "CK" start of a real-mode measurement in sensor check mode.
std::string checkCommand(int rateIndex);

/// The command a channel sends when its connection is reported in a real-mode start: CK in sensor
/// check mode, else ST in the channel's form.
std::string pendingStartCommand(const MeasurementParameters& p, bool sensorCheck, bool longForm);

/// Appends STX, the text and ETX.
void appendCommandFrame(std::vector<std::uint8_t>& out, std::string_view text);

/// The value of one write to the sensor's write characteristic: the framed time sync for now
/// (when tsync) followed by the framed command. Empty when text is empty: an empty command writes
/// nothing, not even its time sync. At most kMaxWriteValueLength bytes for the commands above.
std::vector<std::uint8_t> commandWriteValue(std::string_view text, bool tsync, DateTime now);

/// What a stop does to one channel.
struct ChannelStop {
    bool sendStop = false;   ///< write "ED" and switch notifications off
    bool disconnect = false; ///< disconnect the device and clear the connected flag
};

/// The stop of a measurement: every channel below the channel count is disconnected; "ED" goes only
/// to those that are connected and not marked lost, so a stop never waits on a dead link.
std::array<ChannelStop, kMaxChannels> stopPlan(int channelCount,
                                               const std::array<bool, kMaxChannels>& connected,
                                               const std::array<bool, kMaxChannels>& lost);

} // namespace mirava
