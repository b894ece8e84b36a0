#pragma once

#include "record/MeasurementRecord.h"

#include <QString>

#include <array>
#include <vector>

namespace mirava {

/// What the program is doing with the sensors. Every change is announced by Session::stateChanged;
/// the windows show each state in one place.
enum class SessionState {
    Idle,            ///< nothing runs; a record may be shown
    Scanning,        ///< a connection scan waits for its end
    Starting,        ///< the sensors of a start are looked up and connected
    Measuring,       ///< a real-mode measurement runs
    SensorCheck,     ///< a real-mode measurement in sensor check mode runs (nothing is kept)
    Stopping,        ///< a measurement is being stopped and saved
    Setting,         ///< the stored-mode settings are written to the sensors
    ReadingOut,      ///< the stored data of a sensor are read out
    ReadoutFinished, ///< a readout ended; its panel waits for "ＯＫ"
};

/// What asking for a named event mark came to.
struct EventMarkOutcome {
    enum class Result { Placed, NotMeasuring, BadLabel, AlreadyNamed, ListFull };
    Result result = Result::Placed;
    std::int32_t index = 0; ///< the sample index the mark names (the newest sample's)
};

/// The three operations of the connection dialog.
enum class Operation {
    Measure,  ///< "測定開始": a real-mode measurement (or sensor check)
    Readout,  ///< "読み出し": the stored data of one sensor
    Settings, ///< "設定": the stored-mode settings, written to each sensor
};

/// What the connection dialog asks for.
struct StartRequest {
    Operation operation = Operation::Measure;
    /// Device numbers of the chosen sensors, channel by channel (one or two).
    std::vector<QString> sensors;
    int rateIndex = 0;
    int accRangeIndex = 0;
    int gyrRangeIndex = 0;
    /// Tissue thickness per channel in 0.1 mm.
    std::array<int, kMaxChannels> thickness{30, 30};
    /// Sensor auto-off time in minutes: 0, 10, 30 or 60.
    int autoOffMinutes = 0;
    /// A measurement in sensor check mode.
    bool sensorCheck = false;
};

/// Why a start stopped, and at which sensor.
struct StartFailure {
    /// The numbers are the codes the user is shown.
    enum class Reason {
        NotFound = 0,        ///< the sensor is not in the list of the last connection scan
        DiscoveryFailed = 1, ///< its services could not be found
        NoUartService = 3,   ///< its UART service or one of the two characteristics is missing
    };
    /// Index of the sensor in the request.
    int sensor = 0;
    Reason reason = Reason::NotFound;

    int code() const { return static_cast<int>(reason); }
    bool operator==(const StartFailure&) const = default;
};

/// What the upload panel of a readout shows.
struct ReadoutView {
    QString headline; ///< what happens or happened
    QString progress; ///< "n/total  p% ..." or why nothing arrived
    QString written;  ///< the file the readout was saved to ("...へ出力"), or empty
    bool progressShown = false;
    int percent = 0;
    bool buttonEnabled = true;
};

} // namespace mirava
