#pragma once

#include "protocol/PacketEncoder.h"
#include "link/ble/SimulatedSignal.h"
#include "record/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <limits>

namespace mirava {

/// How a simulated sensor is made.
struct SimulatedSensorConfig {
    QString deviceNumber = QStringLiteral("000001-001"); ///< advertised after "Lx270-"
    std::uint64_t seed = 1;                              ///< fixes signal and noise
    std::uint16_t companyId = 0xFFFF;                    ///< first two bytes of the manufacturer data
    double batteryStartV = 3.05;                         ///< V when the simulation starts
    double batteryDrainVPerHour = 0.03;                  ///< V lost per hour of simulated time
    int advertisingIntervalMs = 500;
    int storedMaxSamples = 72'000;    ///< a stored recording stops by itself after this many samples
    int readoutFrameIntervalMs = 5;   ///< pace of the stored samples during a readout
    DateTime initialClock = 45'658.0; ///< sensor clock until the first time sync (2025-01-01)
};

/// Faults a test (or the demo) can switch on. All off by default.
struct SimulatedFaults {
    bool silent = false;           ///< keeps measuring and counting, but sends nothing
    bool lowBattery = false;       ///< reports 2.45 V
    std::uint16_t errorFlags = 0;  ///< ORed into every data packet's flags word (e.g. 0x0041)
    bool escapeEveryField = false; ///< every field of a data packet holds a byte 0x7B..0x7D
    bool refuseConnect = false;    ///< connecting and service discovery fail
    bool noUartService = false;    ///< the device has no UART service
    int chunkBytes = 0;            ///< > 0: frames are cut into notifications of this many bytes
    bool headerCountZero = false;  ///< the readout header announces 0 samples
    int extraStoredSamples = 0;    ///< a readout announces and sends this many samples more than were recorded
};

/// One sensor as the program meets it over the air: it advertises its name and status, accepts
/// framed command writes and answers with framed notifications, all on simulated time. It knows
/// nothing of Bluetooth connections; `SimulatedCentral` carries its bytes. Deterministic: the same
/// config, commands and times give the same bytes.
class SimulatedSensor {
public:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    static constexpr std::uint8_t kStx = 0x02;
    static constexpr std::uint8_t kEtx = 0x03;
    /// Battery voltage the low-battery fault reports.
    static constexpr double kLowBatteryV = 2.45;

    enum class Mode { Idle, Measuring, Checking, ReadingOut };

    explicit SimulatedSensor(const SimulatedSensorConfig& config);

    const SimulatedSensorConfig& config() const { return m_config; }
    /// "Lx270-" + device number.
    QString name() const;
    SimulatedFaults& faults() { return m_faults; }
    /// The next data packet is counted but not sent (a packet lost on the air).
    void dropNextPacket() { m_dropNext = true; }
    /// The next data packet repeats the previous packet's counter.
    void repeatNextCounter() { m_repeatNext = true; }

    /// Points of StO2 a desaturation takes off at its deepest, and the time it takes to get there
    /// (and back).
    static constexpr double kDesaturationPoints = 25.0;
    static constexpr std::int64_t kDesaturationRampMs = 30'000;
    /// The demo's "desaturate" switch: from now on StO2 falls by kDesaturationPoints over
    /// kDesaturationRampMs and stays down; switched off, it comes back up at the same pace.
    void setDesaturating(bool on);
    bool desaturating() const { return m_desaturating; }
    /// Points of StO2 taken off at sensor time tMs.
    double desaturationAt(std::int64_t tMs) const;

    /// Simulated time of the sensor in ms.
    std::int64_t nowMs() const { return m_nowMs; }
    /// Time of the next notification the sensor will send, or kNever.
    std::int64_t nextTransmissionMs() const;
    /// Runs the sensor up to time tMs (not before its present time); what it sends on the way is
    /// added to the outbox.
    void advanceTo(std::int64_t tMs);
    /// Takes the notification values sent so far, oldest first.
    QList<QByteArray> takeNotifications();

    /// One write to the UART write characteristic: every STX..ETX frame in it is a command.
    void receive(const QByteArray& value);
    /// Every command text received, in order (for tests and the demo's log).
    const QList<QByteArray>& receivedCommands() const { return m_commands; }
    /// The link went down: a readout stops; a measurement goes on counting.
    void linkLost();

    /// The manufacturer-specific data it advertises now (10 bytes, company identifier first).
    QByteArray manufacturerData() const;

    Mode mode() const { return m_mode; }
    /// A stored-mode recording is running.
    bool recording() const;
    /// Samples the stored record holds now.
    int storedCount() const;
    /// The sensor's clock now.
    DateTime clock() const;
    /// Battery voltage now, V.
    double batteryVolts() const;

    /// Settings of a measurement command (ST, SS, CK).
    struct Settings {
        int rateIndex = 0;
        int thicknessTenthMm = 0;
        int accRangeIndex = 0;
        int gyrRangeIndex = 0;
        int autoOffMinutes = 0;
    };
    const Settings& storedSettings() const { return m_storedSettings; }
    const Settings& liveSettings() const { return m_live; }

private:
    void handleCommand(const QByteArray& text);
    static bool parseSettings(const QByteArray& args, Settings& out);
    void startStreaming(Mode mode, const Settings& s);
    void stopRecordingAt(std::int64_t tMs);
    void sendPacket(std::int64_t tMs);
    void sendReadoutFrame();
    void send(const std::uint8_t* packet, std::size_t size);
    std::uint16_t batteryRaw() const;
    RawDataPacket dataPacket(std::uint8_t counter, std::int64_t sinceStartMs, const Settings& s) const;

    SimulatedSensorConfig m_config;
    SimulatedSignal m_signal;
    SimulatedFaults m_faults;
    bool m_dropNext = false;
    bool m_repeatNext = false;
    bool m_desaturating = false;
    std::int64_t m_desaturationSwitchMs = 0;
    double m_desaturationAtSwitch = 0.0; // points taken off when the switch last moved

    std::int64_t m_nowMs = 0;
    DateTime m_clockBase; // sensor clock at m_clockSetMs
    std::int64_t m_clockSetMs = 0;

    Mode m_mode = Mode::Idle;
    Settings m_live; // settings of the running live measurement
    std::int64_t m_streamStartMs = 0;
    std::int64_t m_packetsDue = 0; // live packets generated so far
    std::uint8_t m_counter = 0;

    Settings m_storedSettings;
    bool m_recordingOn = false;
    std::int64_t m_recordStartMs = 0;
    DateTime m_recordStartClock = 0.0;
    int m_recordedCount = 0; // final count once the recording has stopped

    std::int64_t m_readoutStartMs = 0;
    int m_readoutTotal = 0; // samples to send after the header
    int m_readoutSent = -1; // -1: header not yet sent

    QList<QByteArray> m_outbox;
    QList<QByteArray> m_commands;
};

} // namespace mirava
