#pragma once

#include "record/DateTime.h"
#include "record/EventNotes.h"
#include "record/SampleRecord.h"
#include "record/SequenceUnwrap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mirava {

inline constexpr int kMaxChannels = 2;
/// Samples per channel buffer: 8 h at 50 ms ... 800 h at 5 s.
inline constexpr int kBufferCapacity = 576'000;
/// Entries per event list.
inline constexpr int kEventListSize = 1000;
/// Idle ticks are held at this value.
inline constexpr int kMaxIdleTicks = 20;
/// Prefix of a sensor's advertised name and of the serial number in a file.
inline constexpr const char* kNamePrefix = "Lx270-";

/// Sample indexes, filled from the front; -1 marks a free slot.
using EventList = std::array<std::int32_t, kEventListSize>;

/// Per-channel link conditions, shown by the message panel.
struct LinkCondition {
    int idleTicks = 0;     ///< silent 1-second ticks while connected, 0..20
    bool lost = false;     ///< more than 10 silent ticks
    bool gap = false;      ///< a counter jumped by more than 1
    bool capacity = false; ///< the buffer is full (a measurement: its moments, 8 h at 50 ms)
    bool started = false;  ///< two-channel start alignment saw a packet of this channel
};

/// Settings a real-mode start takes from the connection dialog.
struct RealModeSettings {
    int channelCount = 1;
    int rateIndex = 0;
    int accRangeIndex = 0;
    int gyrRangeIndex = 0;
    std::array<double, kMaxChannels> thickness{}; ///< mm
    bool sensorCheck = false;
};

/// The one in-memory record of the current measurement. Both sample buffers are allocated once in
/// the constructor and never reallocated; a new measurement reuses them by resetting the counts, so
/// slots at or beyond a channel's sample count hold stale data. Touched from one thread only.
class MeasurementRecord {
public:
    MeasurementRecord();
    MeasurementRecord(const MeasurementRecord&) = delete;
    MeasurementRecord& operator=(const MeasurementRecord&) = delete;

    // Settings and state of the record.
    int channelCount = 0;  ///< 0..2
    int emphasised = 0;    ///< channel drawn highlighted, 0..1
    int rateIndex = 0;     ///< 0..5, see kIntervalMs
    int accRangeIndex = 0; ///< 0..3, see kAccRangeG
    int gyrRangeIndex = 0; ///< 0..4, see kGyrRangeDps
    std::array<double, kMaxChannels> thickness{};  ///< mm
    std::array<DateTime, kMaxChannels> startTime{}; ///< time of the first stored sample
    std::array<DateTime, kMaxChannels> endTime{};   ///< time of the latest stored sample
    std::array<std::string, kMaxChannels> channelDeviceNumber; ///< chosen in the connection dialog
    std::array<std::string, kMaxChannels> recordDeviceNumber;  ///< taken over by the first good packet
    std::array<std::string, kMaxChannels> serialNumber;        ///< "Lx270-" + record device number
    /// 0..576,000. Where samples stand at their sequence numbers (a real-mode measurement from its
    /// first packet, its recovery, a loaded file) this counts moments: lost samples are empty
    /// blocks at their own places.
    std::array<int, kMaxChannels> sampleCount{};
    int recordLength = 0;  ///< largest sample count; 0 = empty
    int storedCount = 0;   ///< samples announced by a readout header; 0 = no header yet
    bool readout = false;  ///< a stored-data readout is under way
    bool sensorCheck = false; ///< the running measurement is in sensor check mode
    bool saved = true;     ///< nothing unsaved
    /// The samples' times are their arrival times on the PC clock (a real-mode measurement, or its
    /// recovery from the journal): finishing for saving lets the clock help unwrap the counters.
    /// Clear for a readout (computed times) and a loaded file (no times).
    bool arrivalTimes = false;
    /// Bumped by every reset and every file load: between two bumps the sample buffers only grow,
    /// so whoever keeps facts about stored samples (the whole view's summaries) can tell when they
    /// went stale.
    std::uint64_t generation = 0;

    std::array<SampleRecord, kMaxChannels> latest{}; ///< most recently decoded packet per channel
    EventList userEvents{};
    /// Notes of described user events (at most one per entry of userEvents), in the order given.
    std::vector<EventNote> userEventNotes;
    /// Names of the events file's columns after its own ones (a researcher's, in their order) read
    /// with the record: each note's `extra` values stand in them, and saving writes them back.
    std::vector<std::string> eventColumns;
    std::array<EventList, kMaxChannels> sensorEvents{};
    std::array<LinkCondition, kMaxChannels> link{};

    /// The whole buffer of a channel (576,000 slots); only the first sampleCount[ch] are valid.
    SampleRecord* buffer(int ch) { return m_buffers[static_cast<std::size_t>(ch)].get(); }
    const SampleRecord* buffer(int ch) const { return m_buffers[static_cast<std::size_t>(ch)].get(); }
    /// The stored samples of a channel.
    std::span<const SampleRecord> samples(int ch) const {
        return {buffer(ch), static_cast<std::size_t>(sampleCount[static_cast<std::size_t>(ch)])};
    }

    /// Sampling interval of the record in ms.
    int intervalMs() const;

    /// The state at program start.
    void resetInitial();
    /// Prepares the record for a real-mode measurement (also sensor check mode).
    void resetForRealMode(const RealModeSettings& s);
    /// Prepares the record for a stored-data readout of one sensor.
    void resetForReadout();

    /// The samples of a real-mode measurement stand at their sequence numbers from the first packet
    /// on (set by the real-mode reset and a recovered real-mode journal, not in sensor check mode):
    /// each arrival is numbered at once, by the rule finishing for saving uses.
    bool timeIndexed() const { return arrivalTimes && !sensorCheck && !readout; }
    /// Stores the latest sample of ch. Where the record is time-indexed it goes to its sequence
    /// number: the moments a loss skipped become empty blocks, a packet that came out of order fills
    /// its empty place, a repeated counter keeps the first sample of its number, and a backlog
    /// whose numbers changed once more moves its samples (the generation moves on when samples
    /// behind the newest change). Otherwise it is the next sample of the channel. Start and end
    /// time, gap flag, capacity flag and record length follow. Returns the index it was stored at,
    /// or -1 when nothing was stored (the buffer full, a repeated counter).
    int append(int ch);
    /// Samples handed to append() on a channel since the last reset (stored or not).
    std::uint64_t arrivalCount(int ch) const { return m_arrivals[static_cast<std::size_t>(ch)]; }
    /// Arrival n (0-based, one of the last kArrivalsKept) of a channel as it was handed over.
    const SampleRecord& arrival(int ch, std::uint64_t n) const {
        return m_recent[static_cast<std::size_t>(ch)][static_cast<std::size_t>(n % kArrivalsKept)];
    }
    static constexpr int kArrivalsKept = 64;
    /// Samples a time-indexed channel holds that are not empty blocks (kept as they are stored).
    std::int64_t receivedSamples(int ch) const { return m_received[static_cast<std::size_t>(ch)]; }
    /// Time of sample n of a readout: start time + n x interval, exact to the millisecond.
    DateTime readoutSampleTime(int ch, int n) const;
    /// Adds v to an event list unless it is there already or the list is full.
    static void addEventMark(EventList& list, std::int32_t v);
    /// Adds a user event mark at the index the next stored sample takes; nothing while empty.
    void markUserEvent();
    /// Unwraps the counters into sequence numbers (SequenceUnwrapper; with the clock's help when
    /// arrivalTimes is set) and recomputes the end times. A sample that arrived out of order is
    /// moved to its place among the samples of lower and higher number (the event marks that name
    /// moved samples follow them), so that sequence numbers never fall along a channel. A channel
    /// without samples takes the start time of a channel with samples as its start and end time.
    void finishForSaving();
    /// The sequence numbers finishForSaving gives a channel's samples as they stand (buffer order):
    /// a time-indexed record's indexes, else the counters unwrapped.
    std::vector<std::int32_t> sequenceNumbers(int ch) const;
    /// The file line of a user event mark in a record whose samples carry their numbers (time-indexed,
    /// loaded, or finished for saving): the number of channel 0's marked sample; in a time-indexed
    /// record a mark past channel 0's samples (sensor 1 silent at the end) stands on its own moment
    /// while the record reaches it. -1: no line.
    std::int64_t userEventLine(std::int32_t index) const;
    /// Builds each channel's serial number from its record device number.
    void buildSerialNumbers();
    /// The information label of a channel once its first sample is stored or loaded: "(1)S/N:" +
    /// record device number + " @" + start time + ",<interval>[ms],<thickness %4.1f>[mm]".
    std::string infoLabelText(int ch) const;
    /// Takes every field and both sample buffers of `other` (a record read aside) and gives it this
    /// one's; the generation moves past both. Whoever holds this record sees a new record at once,
    /// without copying a sample. Every field of the class is swapped here.
    void swapContents(MeasurementRecord& other);
    /// Number of used entries of an event list.
    static int eventCount(const EventList& list);

    /// Bytes of a sample buffer's memory (it starts on a 2 MiB boundary, for huge pages).
    static std::size_t bufferBytes();

private:
    /// Sorts a channel's samples by sequence number (stable) and remaps the event marks.
    void placeInOrder(int ch);
    /// Puts a sample at its number in a time-indexed channel; the index or -1.
    int place(int ch, const SampleRecord& s, std::int32_t number);
    /// Moves the samples a backlog's second numbering changed.
    void renumber(int ch, std::span<const SequenceUnwrapper::Renumbered> changed);
    /// Clears the per-channel intake state of a reset.
    void resetIntake();

    std::array<SequenceUnwrapper, kMaxChannels> m_unwrap{SequenceUnwrapper(50, true), SequenceUnwrapper(50, true)};
    std::array<std::uint8_t, kMaxChannels> m_firstCounter{};
    std::array<std::uint64_t, kMaxChannels> m_arrivals{};
    std::array<std::int64_t, kMaxChannels> m_received{};
    std::array<std::array<SampleRecord, kArrivalsKept>, kMaxChannels> m_recent{};

    /// Returns a sample buffer's memory to the system.
    struct BufferRelease {
        void operator()(SampleRecord* p) const;
    };
    std::array<std::unique_ptr<SampleRecord[], BufferRelease>, kMaxChannels> m_buffers;
};

} // namespace mirava
