/*
 * Turns a measurement record and the current choices into the texts, colours and visibility of the
 * numeric, message and battery panels. While live, the values come from the record's latest
 * samples; otherwise the numeric panels take the selected stored sample, and the message and
 * battery panels stay hidden. Small formatters such as sto2Text() and hbText() supply the texts,
 * and nothing is kept between calls.
 */
#include "graph/PanelText.h"

#include "record/LinkLoss.h"
#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"
#include "record/Translatable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirava {

namespace {

// Hundredths are taken in single precision, the precision of the stored value, so that a stored
// 0.45f (0.4499999...) reads as .45 and not .44.
double hundredths(float v) {
    return static_cast<double>(v * 100.0f);
}

// Messages of the message panel (UTF-8).
constexpr const char* kLost = MIRAVA_TR_NOOP("PanelText", "通信途絶");
constexpr const char* kGap = MIRAVA_TR_NOOP("PanelText", "通信不良");
constexpr const char* kLowBattery = MIRAVA_TR_NOOP("PanelText", "電池電圧下限");
constexpr const char* kCapacity = MIRAVA_TR_NOOP("PanelText", "記録容量オーバー");
constexpr const char* kNG4 = MIRAVA_TR_NOOP("PanelText", "測定ＮＧ４");
constexpr const char* kNG3 = MIRAVA_TR_NOOP("PanelText", "測定ＮＧ３");
constexpr const char* kNG2 = MIRAVA_TR_NOOP("PanelText", "測定ＮＧ２");
constexpr const char* kNG1 = MIRAVA_TR_NOOP("PanelText", "測定ＮＧ１");
constexpr const char* kSensorFault = MIRAVA_TR_NOOP("PanelText", "センサー不良");

// Used by both channelMessage() and battColour(), so the low battery message and the red figure
// begin at the same voltage; exactly 2.5 counts as not low.
constexpr float kBattLow = 2.5f;
constexpr float kBattFair = 2.6f;

struct Message {
    const char* text = nullptr;
    Rgb colour = colour::kRed;
};

// The first condition that holds wins, so a lost link hides a low battery on the same channel. A
// null text means there is nothing to report.
Message channelMessage(const MeasurementRecord& r, int ch) {
    const auto c = static_cast<std::size_t>(ch);
    const LinkCondition& l = r.link[c];
    const SampleRecord& s = r.latest[c];
    if (l.lost) return {kLost};
    if (l.gap) return {kGap};
    if (s.batt < kBattLow) return {kLowBattery};
    if (l.capacity) return {kCapacity};
    if (!r.sensorCheck && (s.flags & flag::kMeasureError)) {
        // Several flags may be set together: the highest number is shown, so kNG4 with kNG1 gives
        // kNG4. An error with none of the four reads as a sensor fault.
        const char* t = (s.flags & flag::kNG4)   ? kNG4
                        : (s.flags & flag::kNG3) ? kNG3
                        : (s.flags & flag::kNG2) ? kNG2
                        : (s.flags & flag::kNG1) ? kNG1
                                                 : kSensorFault;
        return {t, colour::kYellow};
    }
    return {};
}

} // namespace

// Marked for translation where it is shown.
[[maybe_unused]] constexpr const char* kReceivedFormatMarked = MIRAVA_TR_NOOP("PanelText", "受信 %1 %");

std::string PanelText::receivedPercentText(std::int64_t received, std::int64_t expected) {
    if (expected <= 0 || received >= expected) return "100";
    // Integer division rounds down: 19999 of 20000 gives 999 tenths, shown as 99.9. A negative
    // count is taken as 0.
    const std::int64_t tenths = std::max<std::int64_t>(0, received) * 1000 / expected;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
    return buf;
}

std::string PanelText::sto2Text(float fraction) {
    // Handled first because not-a-number passes both range comparisons below and has no valid
    // conversion to int.
    if (std::isnan(fraction)) return kNoSto2;
    const double p = std::floor(hundredths(fraction) + 0.5);
    // Anything of four characters or more reads "100"; this also keeps huge values out of int.
    if (p > 999.0 || p < -99.0) return "100";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", static_cast<int>(p));
    return buf;
}

std::string PanelText::hbText(float mM) {
    if (std::isnan(mM)) return kNoHb;
    // Rounds towards minus infinity, so -0.254 gives -26 and reads ".-26". The clamp keeps
    // infinities and huge values within int for the cast.
    const double m = std::clamp(std::floor(hundredths(mM)), -1.0e9, 1.0e9);
    char buf[24];
    std::snprintf(buf, sizeof buf, ".%.2d", static_cast<int>(m));
    return buf;
}

float SampleRecord::*PanelText::hbField(int dataIndex) {
    switch (dataIndex) {
    case 0:
        return &SampleRecord::OXHb;
    case 1:
        return &SampleRecord::DXHb;
    default:
        return &SampleRecord::TOHb;
    }
}

Rgb PanelText::hbColour(int dataIndex) {
    switch (dataIndex) {
    case 0:
        return colour::kRed;
    case 1:
        return colour::kBlue;
    default:
        return colour::kLime;
    }
}

PanelText::DataPanelLook PanelText::dataPanelLook(const MeasurementRecord& r, int dataIndex,
                                                  std::string_view dataText) {
    DataPanelLook look;
    const Rgb hb = hbColour(dataIndex);
    // Any value other than 1 selects the first channel, which keeps e and 1 - e valid indices into
    // the two-entry arrays.
    const int e = r.emphasised == 1 ? 1 : 0;
    look.sto2Colour[static_cast<std::size_t>(e)] = colour::kFuchsia;
    look.sto2Colour[static_cast<std::size_t>(1 - e)] = BrightDown(colour::kFuchsia);
    look.hbColour[static_cast<std::size_t>(e)] = hb;
    look.hbColour[static_cast<std::size_t>(1 - e)] = BrightDown(hb);
    look.hbTitle = std::string(dataText) + "[mM]";
    look.hbTitleColour = hb;
    look.namesVisible = !r.sensorCheck;
    look.secondVisible = !r.sensorCheck && r.channelCount == 2;
    return look;
}

PanelText::DataPanelTexts PanelText::dataPanelTexts(const MeasurementRecord& r, bool live, int dataIndex,
                                                    int selectedSample) {
    DataPanelTexts t;
    const auto field = hbField(dataIndex);
    auto show = [&](int ch, const SampleRecord* s) {
        const auto c = static_cast<std::size_t>(ch);
        if (s == nullptr || isMissingSample(*s)) {
            t.sto2[c] = kNoSto2;
            t.hb[c] = kNoHb;
        } else {
            t.sto2[c] = sto2Text(s->StO2);
            t.hb[c] = hbText(s->*field);
        }
    };
    // During a sensor check this branch is skipped even when live, and the loop further down then
    // writes dashes for both channels.
    if (live && !r.sensorCheck) {
        for (int ch = 0; ch < 2; ++ch) {
            // Leaving the loop here keeps the second channel's texts empty rather than dashes,
            // which tells the caller to leave those panels alone.
            if (ch == 1 && r.channelCount != 2) break;
            const auto c = static_cast<std::size_t>(ch);
            // A channel silent for more than two seconds, or lost, shows no value until its next sample.
            show(ch, latestValuesCurrent(r, ch) ? &r.latest[c] : nullptr);
        }
        return t;
    }
    const int sel = selectedSample;
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        // The selection is checked against each channel's own count before the buffer is indexed,
        // so a channel with fewer samples shows dashes while the other still shows its value.
        const bool have = !r.sensorCheck && sel >= 0 && sel < r.sampleCount[c];
        show(ch, have ? &r.buffer(ch)[sel] : nullptr);
    }
    return t;
}

PanelText::MessageLook PanelText::messagePanel(const MeasurementRecord& r, bool live) {
    MessageLook look;
    if (!live) return look;
    const int e = r.emphasised == 1 ? 1 : 0;
    // The emphasised channel is asked first and the loop stops at the first message, so the other
    // channel's message appears only when the emphasised one has none.
    for (int ch : {e, 1 - e}) {
        // Also drops index 1 when a single-channel record has the second channel emphasised.
        if (ch >= r.channelCount || r.sampleCount[static_cast<std::size_t>(ch)] == 0) continue;
        const Message m = channelMessage(r, ch);
        if (m.text == nullptr) continue;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "(%1d)", ch + 1);
        look.text = std::string(prefix) + m.text;
        look.colour = m.colour;
        break;
    }
    look.visible = !look.text.empty();
    return look;
}

Rgb PanelText::battColour(float v) {
    if (v < kBattLow) return colour::kRed;
    if (v < kBattFair) return colour::kYellow;
    return colour::kLime;
}

// Rounds to one decimal while battColour() judges the unrounded voltage, so 2.58 reads "2.6[V]" in
// yellow and 2.46 reads "2.5[V]" in red.
std::string PanelText::battText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3.1f[V]", static_cast<double>(v));
    return buf;
}

std::array<PanelText::BattLook, 2> PanelText::battPanels(const MeasurementRecord& r, bool live) {
    std::array<BattLook, 2> looks{};
    if (!live) return looks;
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        // A skipped channel keeps its default look, which is hidden and without text or colour.
        if ((ch == 1 && r.channelCount < 2) || r.sampleCount[c] == 0) continue;
        const float v = r.latest[c].batt;
        looks[c] = {true, battText(v), battColour(v)};
    }
    return looks;
}

} // namespace mirava
