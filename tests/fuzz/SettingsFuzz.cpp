// Arbitrary bytes as the ini file. Every value read must lie in its range whatever the file holds
// (also the sections [EventLabels], [EventDoor], [Alarm] and [Language]: labels read are accepted
// labels, the language a bare lower-case word), the window bounds made of it must fit the desktop's
// limits (for a few desktops), and what was read must come back unchanged when written into that
// same file and read again.
#include "app/SettingsFile.h"
#include "events/EventLabels.h"
#include "monitoring/Monitor.h"
#include "record/IndexTables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QString>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

using namespace mirava;

namespace {

bool inRange(const MainWindowSettings& s) {
    return s.average >= 0 && s.average < 6 && s.amplifier >= 0 && s.amplifier < 5 && s.dataDisp >= 0 &&
           s.dataDisp < 3 && s.sensorDisp >= 0 && s.sensorDisp < 3;
}

bool inRange(const ConnectionSettings& s) {
    return validRateIndex(s.rate) && s.thick >= 10 && s.thick <= 110 && s.thick2 >= 10 && s.thick2 <= 110 &&
           validAccRangeIndex(s.rangeA) && validGyrRangeIndex(s.rangeG) && s.autoOff >= 0 && s.autoOff < 4;
}

// The window the main window would take on a desktop: within the limits, or none at all.
bool boundsFit(const MainWindowSettings& s, const QRect& desk) {
    const QSize minimum(1024, 600);
    const auto b = s.boundsWithin(desk, minimum);
    if (!b) return s.top < 1 || s.left < 1 || s.width < 1 || s.height < 1;
    return b->width() >= minimum.width() && b->height() >= minimum.height() &&
           b->width() <= std::max(desk.width(), 4096) && b->height() <= std::max(desk.height(), 4096) &&
           desk.contains(b->topLeft()) && b->left() <= std::max(desk.left(), desk.right() + 1 - 200) &&
           b->top() <= std::max(desk.top(), desk.bottom() + 1 - 200);
}

bool inRange(const EventSettings& s) {
    for (const std::string& label : s.labels)
        if (!label.empty() && !isAcceptedEventLabel(label)) return false;
    return s.doorPort >= 1024 && s.doorPort <= 65535;
}

bool percent(double v) { return v >= 0.0 && v <= 100.0; } // false for NaN too

bool inRange(const monitoring::AlarmSettings& s) {
    for (const monitoring::ChannelLimits& c : s.channel)
        if (!percent(c.lowPercent) || !percent(c.relativePercent) || !percent(c.highPercent)) return false;
    return s.delaySeconds >= 0 && s.delaySeconds <= monitoring::AlarmSettings::kMaxDelaySeconds &&
           s.limited() == s;
}

// As it is read: no spaces at its ends, no upper case.
bool bareWord(const QString& language) { return language == language.trimmed().toLower(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // QSettings caches a file by name and rereads it only when its time stamp or size changed; two
    // runs within one clock tick need not change either, so every run stamps the file with a time of
    // its own. One name for all runs keeps that cache from growing. Memory, not disk: QSettings syncs.
    static std::int64_t run = 0;
    static const QString path = QStringLiteral("%1/mirava-fuzz-settings-%2.ini")
                                    .arg(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                                  : QDir::tempPath())
                                    .arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++run), QFileDevice::FileModificationTime);
    }
    const SettingsFile file(path);
    const MainWindowSettings main = file.readMainWindow();
    const ConnectionSettings conn = file.readConnection();
    const EventSettings events = file.readEvents();
    const monitoring::AlarmSettings alarms = file.readAlarms();
    const QString language = file.readLanguage();
    if (!inRange(main) || !inRange(conn) || !inRange(events) || !inRange(alarms) || !bareWord(language))
        __builtin_trap();
    for (const QRect& desk : {QRect(0, 0, 800, 600), QRect(0, 0, 1920, 1080), QRect(-1920, -200, 5760, 2360)})
        if (!boundsFit(main, desk)) __builtin_trap();

    file.writeMainWindow(main);
    file.writeConnection(conn);
    file.writeEvents(events);
    file.writeAlarms(alarms);
    file.writeLanguage(language);
    if (!(file.readMainWindow() == main) || !(file.readConnection() == conn) || !(file.readEvents() == events) ||
        !(file.readAlarms() == alarms) || file.readLanguage() != language)
        __builtin_trap();
    // libFuzzer ends without running static destructors: nothing may be left behind.
    QFile::remove(path);
    return 0;
}
