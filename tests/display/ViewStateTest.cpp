/*
 * Checks which event repaints the live graph: a packet's arrival or the periodic tick. Arrivals of
 * the emphasised channel set the rhythm; when it falls silent the other channel's arrivals take
 * over, and the tick steps in once every measured channel is silent. Silence is judged from the
 * time since the latest packet and from the count of idle ticks, not from the lost flag alone.
 * Each table row builds a fresh record around one fixed moment, so no state passes from row to
 * row.
 */
#include "graph/ViewState.h"

#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace mirava;

namespace {

// A fixed moment in place of the real clock, so the silences below are exact on every run.
const DateTime kNow = *encodeDateTime({2025, 3, 4, 9, 30, 0, 0});

// A channel's link as the record knows it at kNow.
struct Link {
    std::int64_t silentMs = 0; ///< since its latest packet
    int idleTicks = 0;
    // Lags behind the packets: it stays set after the first packet is back until a tick clears it,
    // so alone it does not mean silence.
    bool lost = false;
};

// Fills both channels even when only one is measured, so a test can show that the state of the
// unused one is ignored.
struct Fixture {
    MeasurementRecord r;
    Fixture(int channels, int emphasised, Link ch0, Link ch1, int rateIndex = 0) {
        r.channelCount = channels;
        r.emphasised = emphasised;
        r.rateIndex = rateIndex;
        int ch = 0;
        for (const Link& l : {ch0, ch1}) {
            const auto c = static_cast<std::size_t>(ch++);
            // Silence is stored as a packet time before kNow: 1100 ms puts the latest packet 1.1 s
            // in the past.
            r.latest[c].time = addMilliseconds(kNow, -l.silentMs);
            r.link[c].idleTicks = l.idleTicks;
            r.link[c].lost = l.lost;
            r.sampleCount[c] = 100;
        }
    }
};

constexpr Link kStreaming{40, 0, false};
constexpr Link kJustSilent{900, 1, false};       // one tick and under a second: still streaming
constexpr Link kSilentByClock{1100, 1, false};   // over a second by the PC clock
constexpr Link kSilentByTicks{300, 2, false};    // the PC clock went back; two ticks tell
constexpr Link kLost{33'000, 20, true};
constexpr Link kBackFromLost{0, 0, true};        // its first packet back; the next tick clears lost

} // namespace

TEST(RepaintDecision, ArrivalsRepaintWhileTheEmphasisedChannelStreamsOrItsPartnerStandsIn) {
    struct Case {
        const char* name;
        int emphasised;
        Link ch0, ch1;
        int arriving;
        bool notificationEnds;
        bool scrollBack;
        int sampleCount; // of the arriving channel after the append
        bool repaint;
    };
    // In scroll-back the sample count decides, not the end of the notification. At rate index 0
    // (50 ms) a second is 20 samples: 120 is a whole number of seconds and repaints with the
    // notification still open, while 121 does not even at its end.
    const Case cases[] = {
        {"emphasised streams: its notification end repaints", 0, kStreaming, kStreaming, 0, true, false, 100, true},
        {"emphasised streams: a frame inside a notification does not", 0, kStreaming, kStreaming, 0, false, false, 100, false},
        {"emphasised streams: the other channel does not", 0, kStreaming, kStreaming, 1, true, false, 100, false},
        {"emphasised a tick late but under a second: still its rhythm", 0, kJustSilent, kStreaming, 1, true, false, 100, false},
        {"emphasised silent over a second: the other repaints", 0, kSilentByClock, kStreaming, 1, true, false, 100, true},
        {"... but only at the end of its notification", 0, kSilentByClock, kStreaming, 1, false, false, 100, false},
        {"emphasised silent by two ticks although the clock says recent", 0, kSilentByTicks, kStreaming, 1, true, false, 100, true},
        {"emphasised lost: the other repaints", 0, kLost, kStreaming, 1, true, false, 100, true},
        {"emphasised back from lost: its own packet repaints", 0, kBackFromLost, kStreaming, 0, true, false, 100, true},
        {"emphasised back from lost: the other stops at once", 0, kBackFromLost, kStreaming, 1, true, false, 100, false},
        {"channel 1 emphasised and lost: channel 0 repaints", 1, kStreaming, kLost, 0, true, false, 100, true},
        {"channel 1 emphasised and streaming: channel 0 does not", 1, kStreaming, kStreaming, 0, true, false, 100, false},
        {"scroll-back, emphasised lost: the other about once a second", 0, kLost, kStreaming, 1, false, true, 120, true},
        {"scroll-back, emphasised lost: not between", 0, kLost, kStreaming, 1, true, true, 121, false},
        {"scroll-back, emphasised streams: the other never", 0, kStreaming, kStreaming, 1, false, true, 120, false},
    };
    for (const Case& c : cases) {
        Fixture f(2, c.emphasised, c.ch0, c.ch1);
        // Set for the arriving channel alone; the other keeps the 100 samples of the fixture.
        f.r.sampleCount[static_cast<std::size_t>(c.arriving)] = c.sampleCount;
        // The arriving packet is the newest: its time is now.
        f.r.latest[static_cast<std::size_t>(c.arriving)].time = kNow;
        ViewState view;
        view.liveScrollBack = c.scrollBack;
        EXPECT_EQ(repaintOnArrival(f.r, view, c.arriving, c.notificationEnds), c.repaint) << c.name;
    }
}

TEST(RepaintDecision, TheTickRepaintsOnlyWhenNoChannelDoes) {
    struct Case {
        const char* name;
        int channels;
        Link ch0, ch1;
        bool repaint;
    };
    // The tick must stay quiet as long as one measured channel streams, or the same data would be
    // painted twice. With one channel measured, the second link changes nothing in either
    // direction.
    const Case cases[] = {
        {"both stream", 2, kStreaming, kStreaming, false},
        {"emphasised silent, the other streams (its arrivals repaint)", 2, kSilentByClock, kStreaming, false},
        {"the other silent, emphasised streams", 2, kStreaming, kLost, false},
        {"both silent", 2, kSilentByClock, kLost, true},
        {"both lost", 2, kLost, kLost, true},
        {"both silent by ticks alone", 2, kSilentByTicks, kSilentByTicks, true},
        {"one channel, streaming", 1, kStreaming, kLost, false},
        {"one channel, silent (the unused second does not count)", 1, kSilentByClock, kStreaming, true},
        {"one channel a tick late but under a second", 1, kJustSilent, kLost, false},
    };
    for (const Case& c : cases) {
        Fixture f(c.channels, 0, c.ch0, c.ch1);
        EXPECT_EQ(repaintOnTick(f.r, kNow), c.repaint) << c.name;
    }
}

TEST(RepaintDecision, AChannelBeyondTheMeasurementIsSilent) {
    Fixture f(1, 1, kStreaming, kStreaming);
    // Channel 1 is emphasised but not measured: channel 0 drives the view.
    EXPECT_TRUE(channelSilent(f.r, 1, kNow));
    EXPECT_TRUE(repaintOnArrival(f.r, ViewState{}, 0, true));
}
