/*
 * Builds the byte strings written to a sensor and plans what a stop does to each channel. Start
 * and settings texts share one formatter that first limits the parameters, while the check text
 * limits its single index itself. commandWriteValue then frames a finished text, with a time sync
 * in front when asked. Nothing here keeps state or sends anything: the clock reading comes in as
 * an argument and the caller gets the bytes back.
 */
#include "protocol/Commands.h"

#include "record/IndexTables.h"

#include <algorithm>
#include <cstdio>

namespace mirava {

namespace {

// Every parameter is a fixed-width field; a value beyond its table would widen the field and shift
// the ones after it, which the sensor would misread. Such a value is limited to the nearest end of
// its table, as the record does with indexes it cannot take.
MeasurementParameters limited(const MeasurementParameters& p) {
    MeasurementParameters q;
    q.rateIndex = std::clamp(p.rateIndex, 0, kRateCount - 1);
    q.thickness = std::clamp(p.thickness, kMinThickness, kMaxThickness);
    q.accRangeIndex = std::clamp(p.accRangeIndex, 0, kAccRangeCount - 1);
    q.gyrRangeIndex = std::clamp(p.gyrRangeIndex, 0, kGyrRangeCount - 1);
    q.autoOffMinutes = std::clamp(p.autoOffMinutes, kAutoOffMinutes.front(), kAutoOffMinutes.back());
    return q;
}

std::string measurementCommand(const char* verb, const MeasurementParameters& raw, bool longForm) {
    const MeasurementParameters p = limited(raw);
    char buf[32];
    // With rate 1, thickness 45, ranges 2 and 3 and auto-off 10, the long form of ST is
    // "ST1,045,23,000,10"; the short form ends after "000".
    if (longForm)
        std::snprintf(buf, sizeof buf, "%s%.1d,%.3d,%.1d%.1d,000,%.2d", verb, p.rateIndex, p.thickness,
                      p.accRangeIndex, p.gyrRangeIndex, p.autoOffMinutes);
    else
        std::snprintf(buf, sizeof buf, "%s%.1d,%.3d,%.1d%.1d,000", verb, p.rateIndex, p.thickness,
                      p.accRangeIndex, p.gyrRangeIndex);
    return buf;
}

} // namespace

std::string SyncDateTimeString(DateTime now) {
    // The half second is added before decoding so that a carry reaches every field: 12:59:59.600
    // is sent as 13:00:00.
    const DateTimeParts t = decodeDateTime(addMilliseconds(now, kSyncRoundingMs));
    char buf[24];
    std::snprintf(buf, sizeof buf, "RS,%.2d%.2d%.2d%.2d%.2d%.2d", t.year % 100, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string startCommand(const MeasurementParameters& p, bool longForm) {
    return measurementCommand("ST", p, longForm);
}

std::string settingsCommand(const MeasurementParameters& p, bool longForm) {
    return measurementCommand("SS", p, longForm);
}

std::string checkCommand(int rateIndex) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "CK%.1d", std::clamp(rateIndex, 0, kRateCount - 1));
    return buf;
}

std::string pendingStartCommand(const MeasurementParameters& p, bool sensorCheck, bool longForm) {
    return sensorCheck ? checkCommand(p.rateIndex) : startCommand(p, longForm);
}

void appendCommandFrame(std::vector<std::uint8_t>& out, std::string_view text) {
    // Appends without clearing, so frames can follow one another in one buffer; the text must not
    // contain the STX or ETX byte itself.
    out.push_back(kStx);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(kEtx);
}

std::vector<std::uint8_t> commandWriteValue(std::string_view text, bool tsync, DateTime now) {
    std::vector<std::uint8_t> value;
    if (text.empty()) return value;
    value.reserve(kMaxWriteValueLength);
    // The sync frame takes 17 bytes and goes first, so the command's frame follows it in the same
    // write.
    if (tsync) appendCommandFrame(value, SyncDateTimeString(now));
    appendCommandFrame(value, text);
    return value;
}

std::array<ChannelStop, kMaxChannels> stopPlan(int channelCount,
                                               const std::array<bool, kMaxChannels>& connected,
                                               const std::array<bool, kMaxChannels>& lost) {
    std::array<ChannelStop, kMaxChannels> plan{};
    const int n = std::clamp(channelCount, 0, kMaxChannels);
    for (int ch = 0; ch < n; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        // A lost channel gets no stop text but is still disconnected; entries from the channel
        // count on keep both flags false.
        plan[i].sendStop = connected[i] && !lost[i];
        plan[i].disconnect = true;
    }
    return plan;
}

} // namespace mirava
