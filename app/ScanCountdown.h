#pragma once

#include "record/DateTime.h"
#include "session/SessionTypes.h"

#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;
class QTimer;

namespace mirava {

class Clock;

/// Shows that a connection scan runs and how long it has left ("スキャン中… あと 3 秒" in the
/// status bar), counting down on the program's clock while the session is scanning. It only shows:
/// the scan itself is the session's.
class ScanCountdown final : public QObject {
public:
    /// scanMs: the length of a scan.
    ScanCountdown(QStatusBar& bar, const Clock& clock, int scanMs);

    /// Follows the session's state: a scan starts the countdown, anything else ends it.
    void showSessionState(SessionState state);
    /// Shows the seconds left now; a timer calls it while a scan runs.
    void tick();
    /// The text shown, empty while no scan runs.
    QString text() const;
    /// The seconds left, rounded up; 0 once the scan's time is up (its end may still take a moment).
    int secondsLeft() const;

private:
    QLabel* m_label;
    QTimer* m_timer;
    const Clock& m_clock;
    int m_scanMs;
    bool m_scanning = false;
    DateTime m_started = 0.0;
};

} // namespace mirava
