#include "app/ScanCountdown.h"

#include "record/Clock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace mirava {

namespace {
// Often enough that the seconds turn over close to when they are due.
constexpr int kTickMs = 200;
} // namespace

ScanCountdown::ScanCountdown(QStatusBar& bar, const Clock& clock, int scanMs)
    : QObject(&bar), m_label(new QLabel(&bar)), m_timer(new QTimer(this)), m_clock(clock), m_scanMs(scanMs) {
    m_label->setObjectName(QStringLiteral("ScanLabel"));
    // A permanent widget: a message the status bar shows (the journal's warning) does not hide it.
    bar.addPermanentWidget(m_label);
    m_label->hide();
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &ScanCountdown::tick);
}

void ScanCountdown::showSessionState(SessionState state) {
    const bool scanning = state == SessionState::Scanning;
    if (scanning && !m_scanning) m_started = m_clock.now();
    m_scanning = scanning;
    if (scanning) {
        m_timer->start();
        tick();
        m_label->show();
    } else {
        m_timer->stop();
        m_label->hide();
        m_label->clear();
    }
}

int ScanCountdown::secondsLeft() const {
    if (!m_scanning) return 0;
    const double elapsedMs = (m_clock.now() - m_started) * 86400000.0;
    const double leftMs = std::max(0.0, m_scanMs - elapsedMs);
    // Rounded to whole milliseconds first: a date-time difference is not exact.
    return static_cast<int>(std::ceil(std::round(leftMs) / 1000.0));
}

QString ScanCountdown::text() const {
    if (!m_scanning) return {};
    const int left = secondsLeft();
    if (left <= 0) return QCoreApplication::translate("ScanCountdown", "スキャン中…");
    return QCoreApplication::translate("ScanCountdown", "スキャン中… あと %1 秒").arg(left);
}

void ScanCountdown::tick() {
    m_label->setText(text());
}

} // namespace mirava
