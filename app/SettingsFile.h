#pragma once

#include "monitoring/Monitor.h"
#include "events/EventLabels.h"

#include <QRect>
#include <QString>

#include <optional>

namespace mirava {

/// Bounds and display choices of the main window as kept in section "Form" and "Settings".
struct MainWindowSettings {
    int top = -1;       ///< outer top edge, screen pixels; -1 when not stored
    int left = -1;      ///< outer left edge, screen pixels
    int width = -1;     ///< outer width, pixels
    int height = -1;    ///< outer height, pixels
    int average = 0;    ///< AveComboBox index 0..5
    int amplifier = 0;  ///< AmpComboBox index 0..4
    int dataDisp = 0;   ///< DataComboBox index 0..2
    int sensorDisp = 0; ///< SensorComboBox index 0..2
    friend bool operator==(const MainWindowSettings&, const MainWindowSettings&) = default;

    /// The outer bounds to restore, limited to what the screens can show whatever the file says:
    /// no window at all when it was at 0 or left of or above the screen (or any value is below 1);
    /// else the size raised to `minimum` and kept within the desktop or a 4096-pixel square,
    /// whichever is larger, and the top-left corner on the desktop with room for 200 pixels of the
    /// window. `desk`: the union of the screens' available areas.
    std::optional<QRect> boundsWithin(const QRect& desk, QSize minimum) const;
};

/// The connection dialog's measurement settings, section "Settings".
struct ConnectionSettings {
    int rate = 0;    ///< rate index 0..5
    int thick = 30;  ///< CH1 tissue thickness, 0.1 mm, 10..110
    int thick2 = 30; ///< CH2 tissue thickness, 0.1 mm, 10..110
    int rangeA = 0;  ///< acceleration range index 0..3
    int rangeG = 0;  ///< angular-rate range index 0..4
    int autoOff = 0; ///< auto-off index 0..3
    friend bool operator==(const ConnectionSettings&, const ConnectionSettings&) = default;
};

/// Named events and the event door, sections "EventLabels" and "EventDoor".
struct EventSettings {
    EventLabelList labels;   ///< Label1..Label6; invalid texts read as empty
    bool doorOpen = false;   ///< the event door listens (off unless the user turns it on)
    int doorPort = 50321;    ///< 1024..65535
    friend bool operator==(const EventSettings&, const EventSettings&) = default;
};

/// The ini file: the only place that knows its sections and keys. Each read and write opens the
/// file afresh, so the main window and the dialog always see each other's last write.
///
/// Values read are limited to their ranges (list indexes to their lists, thicknesses to 10..110)
/// so that no list is ever shown without a selection; a missing or non-integer value reads as the
/// key's default.
class SettingsFile {
public:
    /// Uses the ini file at path as it is.
    explicit SettingsFile(QString path) : m_path(std::move(path)) {}

    /// The program file's path with its extension replaced by ".ini". When that folder cannot be
    /// written, the same file name in the per-user configuration folder instead.
    static QString pathForProgram(const QString& programFilePath);
    /// The ini file's path.
    const QString& path() const { return m_path; }

    const QString& fileName() const { return m_path; }

    MainWindowSettings readMainWindow() const;
    void writeMainWindow(const MainWindowSettings& s) const;
    ConnectionSettings readConnection() const;
    void writeConnection(const ConnectionSettings& s) const;
    /// The user interface language, section "Language" key "Lang" ("ja", "en"); empty when the
    /// file has none (files of older versions: Japanese).
    QString readLanguage() const;
    EventSettings readEvents() const;
    void writeEvents(const EventSettings& s) const;
    void writeLanguage(const QString& language) const;
    /// The alarm limits, section "Alarm" (ours): per channel N (1, 2) LowOnN, LowN, RelativeOnN,
    /// RelativeN, HighOnN, HighN (whole percent), and Delay (seconds). Off without the section.
    monitoring::AlarmSettings readAlarms() const;
    void writeAlarms(const monitoring::AlarmSettings& s) const;

private:
    QString m_path;
};

} // namespace mirava
