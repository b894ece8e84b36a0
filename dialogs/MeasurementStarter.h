#pragma once

#include <cstdint>

namespace mirava {

/// What the connection dialog asks of the main window. The main window reads the selection and
/// the settings back out of the dialog.
class MeasurementStarter {
public:
    virtual ~MeasurementStarter() = default;
    /// Asked before a real-mode start or a readout, which replace the main window's record: false
    /// when the user keeps an unsaved record (the dialog then stays as it is).
    virtual bool mayReplaceRecord() { return true; }
    /// Looks the selected sensors up and connects them. mode 0: real-mode measurement, 1: stored-data
    /// readout, 2: connect only. status arrives as 0 and is left as 16 x (index of the sensor at
    /// which connecting stopped) + failure code (0: not in the scan list, 1: service discovery
    /// failed, 3: UART service or characteristic missing).
    virtual bool Start(int mode, std::uint32_t& status) = 0;
    /// Sends the stored-mode settings command to channel ch (0 or 1).
    virtual void SendSettings(int ch) = 0;
    /// Ends the connection of channel ch.
    virtual void Disconnect(int ch) = 0;
};

} // namespace mirava
