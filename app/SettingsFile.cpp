/*
 * Reads and writes the program's settings in an ini file, opened anew for each read or write and
 * closed again at its end. Every read passes through openSettings(), which yields no object for an
 * unusable file; the read helpers then answer with defaults and the write functions return without
 * doing anything. Numbers are parsed from text and limited to their ranges on reading, so callers
 * get usable indexes whatever the file holds. Writers end with sync(), so that the next opening
 * finds the new values on disk.
 */
#include "app/SettingsFile.h"

#include "record/IndexTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace mirava {

namespace {

// Lengths of the lists the stored indexes select from; readIndex() allows 0 to length - 1. A list
// that grows or shrinks needs its count changed here too.
constexpr int kAverageItems = 6;
constexpr int kAmplifierItems = 5;
constexpr int kDataDispItems = 3;
constexpr int kSensorDispItems = 3;
constexpr int kAutoOffItems = 4;
constexpr int kThickMin = 10;
constexpr int kThickMax = 110;

// Larger than any settings file the program writes by far.
constexpr qint64 kMostSettingsBytes = 1 << 20;

// A settings file that is there but not a plain file of a sane size (a FIFO, which would block the
// window in open(2) for ever, a device, a huge file) is neither read nor written: the settings
// keep their defaults. Looked at without opening it.
bool usable(const QString& path) {
    struct stat st{};
    // A file that does not exist yet is usable, since the first write creates it. Other errors,
    // such as a folder that may not be searched, rule the file out.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_size <= kMostSettingsBytes;
}

// The settings file, or none (every value then reads as its default and nothing is written).
std::unique_ptr<QSettings> openSettings(const QString& path) {
    if (!usable(path)) return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Goes through text so that spaces around a number do no harm: " 12 " reads as 12. A missing key
// gives an empty text, which fails to parse like "abc" or "12.5" and yields the fallback.
int readInt(const QSettings* ini, const QString& key, int fallback) {
    if (!ini) return fallback;
    bool ok = false;
    const int v = ini->value(key).toString().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// With 6 items a stored 9 becomes 5 and -2 becomes 0; text that is no integer becomes 0. items
// must be at least 1, or the clamp's limits would cross.
int readIndex(const QSettings* ini, const QString& key, int items) {
    return std::clamp(readInt(ini, key, 0), 0, items - 1);
}

// Without a valid number the thickness is 30; a stored 5 becomes 10 and 200 becomes 110.
int readThick(const QSettings* ini, const QString& key) {
    return std::clamp(readInt(ini, key, 30), kThickMin, kThickMax);
}

// An existing file is judged by its own permission, a missing one by its folder's, because
// creating it needs write access there.
bool canWriteBeside(const QFileInfo& ini) {
    if (ini.exists()) return ini.isWritable();
    return QFileInfo(ini.absolutePath()).isWritable();
}

} // namespace

// Only the last suffix is replaced: "tool.v2.exe" gives "tool.v2.ini". A read-only ini file beside
// the program also leads to the per-user folder.
QString SettingsFile::pathForProgram(const QString& programFilePath) {
    const QFileInfo program(programFilePath);
    const QString name = program.completeBaseName() + QStringLiteral(".ini");
    const QFileInfo beside(program.absoluteDir().filePath(name));
    if (canWriteBeside(beside)) return beside.absoluteFilePath();
    // An installed program usually lies in a folder the user cannot write.
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The per-user folder may not exist before the first run.
    QDir().mkpath(userDir);
    return QDir(userDir).filePath(name);
}

// For example, with a desktop of 1920 by 1080 at the origin and a minimum of 800 by 600, a stored
// left of 3000 and width of 5000 become 1720 and 4096: the width is cut to the larger of 1920 and
// 4096, the left edge to 1920 - 200.
std::optional<QRect> MainWindowSettings::boundsWithin(const QRect& deskIn, QSize minimum) const {
    if (top < 1 || left < 1 || width < 1 || height < 1) return std::nullopt;
    // Without any screen area the minimum size at the origin stands in for the desktop, so the
    // limits below still have a rectangle to work with.
    const QRect desk = deskIn.isEmpty() ? QRect(QPoint(0, 0), minimum) : deskIn;
    constexpr int kLargest = 4096, kReach = 200;
    const int w = std::max(std::min(width, std::max(desk.width(), kLargest)), minimum.width());
    const int h = std::max(std::min(height, std::max(desk.height(), kLargest)), minimum.height());
    // QRect::right() is left + width - 1, hence the + 1. On a desktop narrower than 200 pixels the
    // inner max keeps the upper limit from falling below the lower one, which std::clamp does not
    // allow.
    const int x = std::clamp(left, desk.left(), std::max(desk.left(), desk.right() + 1 - kReach));
    const int y = std::clamp(top, desk.top(), std::max(desk.top(), desk.bottom() + 1 - kReach));
    return QRect(x, y, w, h);
}

// The bounds are passed on unlimited, -1 when missing; boundsWithin() rejects or limits them once
// the screens are known. The display choices are limited here.
MainWindowSettings SettingsFile::readMainWindow() const {
    const auto settings = openSettings(m_path);
    const QSettings* ini = settings.get();
    MainWindowSettings s;
    s.top = readInt(ini, QStringLiteral("Form/Top"), -1);
    s.left = readInt(ini, QStringLiteral("Form/Left"), -1);
    s.width = readInt(ini, QStringLiteral("Form/Width"), -1);
    s.height = readInt(ini, QStringLiteral("Form/Height"), -1);
    s.average = readIndex(ini, QStringLiteral("Settings/Average"), kAverageItems);
    s.amplifier = readIndex(ini, QStringLiteral("Settings/Amplifier"), kAmplifierItems);
    s.dataDisp = readIndex(ini, QStringLiteral("Settings/DataDisp"), kDataDispItems);
    s.sensorDisp = readIndex(ini, QStringLiteral("Settings/SensorDisp"), kSensorDispItems);
    return s;
}

void SettingsFile::writeMainWindow(const MainWindowSettings& s) const {
    const auto ini = openSettings(m_path);
    if (!ini) return;
    ini->setValue(QStringLiteral("Form/Top"), s.top);
    ini->setValue(QStringLiteral("Form/Left"), s.left);
    ini->setValue(QStringLiteral("Form/Width"), s.width);
    ini->setValue(QStringLiteral("Form/Height"), s.height);
    ini->setValue(QStringLiteral("Settings/Average"), s.average);
    ini->setValue(QStringLiteral("Settings/Amplifier"), s.amplifier);
    ini->setValue(QStringLiteral("Settings/DataDisp"), s.dataDisp);
    ini->setValue(QStringLiteral("Settings/SensorDisp"), s.sensorDisp);
    ini->sync();
}

ConnectionSettings SettingsFile::readConnection() const {
    const auto settings = openSettings(m_path);
    const QSettings* ini = settings.get();
    ConnectionSettings s;
    s.rate = readIndex(ini, QStringLiteral("Settings/Rate"), kRateCount);
    s.thick = readThick(ini, QStringLiteral("Settings/Thick"));
    s.thick2 = readThick(ini, QStringLiteral("Settings/Thick2"));
    s.rangeA = readIndex(ini, QStringLiteral("Settings/RangeA"), kAccRangeCount);
    s.rangeG = readIndex(ini, QStringLiteral("Settings/RangeG"), kGyrRangeCount);
    s.autoOff = readIndex(ini, QStringLiteral("Settings/AutoOff"), kAutoOffItems);
    return s;
}

void SettingsFile::writeConnection(const ConnectionSettings& s) const {
    const auto ini = openSettings(m_path);
    if (!ini) return;
    ini->setValue(QStringLiteral("Settings/Rate"), s.rate);
    ini->setValue(QStringLiteral("Settings/Thick"), s.thick);
    ini->setValue(QStringLiteral("Settings/Thick2"), s.thick2);
    ini->setValue(QStringLiteral("Settings/RangeA"), s.rangeA);
    ini->setValue(QStringLiteral("Settings/RangeG"), s.rangeG);
    ini->setValue(QStringLiteral("Settings/AutoOff"), s.autoOff);
    ini->sync();
}

QString SettingsFile::readLanguage() const {
    const auto ini = openSettings(m_path);
    return ini ? ini->value(QStringLiteral("Language/Lang")).toString().trimmed().toLower() : QString();
}

void SettingsFile::writeLanguage(const QString& language) const {
    const auto ini = openSettings(m_path);
    if (!ini) return;
    ini->setValue(QStringLiteral("Language/Lang"), language);
    ini->sync();
}

// Keys carry the channel number counted from 1, so channel[0] reads "Alarm/LowOn1". Each fallback
// is the value the default-constructed settings already hold.
monitoring::AlarmSettings SettingsFile::readAlarms() const {
    const auto settings = openSettings(m_path);
    const QSettings* ini = settings.get();
    monitoring::AlarmSettings s;
    for (std::size_t ch = 0; ch < s.channel.size(); ++ch) {
        const QString n = QString::number(ch + 1);
        monitoring::ChannelLimits& c = s.channel[ch];
        // Any integer other than 0 means on.
        const auto flag = [&](const char* key, bool fallback) {
            return readInt(ini, QStringLiteral("Alarm/") + QLatin1String(key) + n, fallback ? 1 : 0) != 0;
        };
        // Percentages are stored whole: a text such as "62.5" is no integer and reads as the
        // default.
        const auto percent = [&](const char* key, double fallback) {
            return static_cast<double>(
                readInt(ini, QStringLiteral("Alarm/") + QLatin1String(key) + n, static_cast<int>(fallback)));
        };
        c.lowOn = flag("LowOn", c.lowOn);
        c.lowPercent = percent("Low", c.lowPercent);
        c.relativeOn = flag("RelativeOn", c.relativeOn);
        c.relativePercent = percent("Relative", c.relativePercent);
        c.highOn = flag("HighOn", c.highOn);
        c.highPercent = percent("High", c.highPercent);
    }
    s.delaySeconds = readInt(ini, QStringLiteral("Alarm/Delay"), s.delaySeconds);
    // The values are limited together once all are read, not key by key.
    return s.limited();
}

// Limited before writing as well, so the file never receives values that readAlarms() would
// change. Percentages are rounded, 59.6 to 60, rather than cut.
void SettingsFile::writeAlarms(const monitoring::AlarmSettings& in) const {
    const monitoring::AlarmSettings s = in.limited();
    const auto settings = openSettings(m_path);
    if (!settings) return;
    QSettings& ini = *settings;
    for (std::size_t ch = 0; ch < s.channel.size(); ++ch) {
        const QString n = QString::number(ch + 1);
        const monitoring::ChannelLimits& c = s.channel[ch];
        const auto put = [&](const char* key, int v) { ini.setValue(QStringLiteral("Alarm/") + QLatin1String(key) + n, v); };
        put("LowOn", c.lowOn ? 1 : 0);
        put("Low", static_cast<int>(std::lround(c.lowPercent)));
        put("RelativeOn", c.relativeOn ? 1 : 0);
        put("Relative", static_cast<int>(std::lround(c.relativePercent)));
        put("HighOn", c.highOn ? 1 : 0);
        put("High", static_cast<int>(std::lround(c.highPercent)));
    }
    ini.setValue(QStringLiteral("Alarm/Delay"), s.delaySeconds);
    ini.sync();
}

// Unlike the other readers this one returns early without a file, because the label list still has
// to be built from no texts; the door stays off and the port keeps its default.
EventSettings SettingsFile::readEvents() const {
    EventSettings s;
    const auto settings = openSettings(m_path);
    if (!settings) {
        s.labels = eventLabelList({});
        return s;
    }
    const QSettings& ini = *settings;
    std::vector<std::string> texts;
    for (int k = 1; k <= kEventLabelSlots; ++k)
        texts.push_back(ini.value(QStringLiteral("EventLabels/Label%1").arg(k)).toString().toStdString());
    s.labels = eventLabelList(texts);
    // Only the text "1" turns the door on; "true" or "2" leaves it off, which is stricter than the
    // alarm flags.
    s.doorOpen = ini.value(QStringLiteral("EventDoor/Enabled")).toString().trimmed() == QLatin1String("1");
    bool ok = false;
    const int port = ini.value(QStringLiteral("EventDoor/Port")).toString().trimmed().toInt(&ok);
    // A port of 80 becomes 1024; a text that is no number leaves the default port in place.
    if (ok) s.doorPort = std::clamp(port, 1024, 65535);
    return s;
}

// Keys count from Label1 while the list counts from 0. The port is limited here too, so an
// out-of-range value is not stored.
void SettingsFile::writeEvents(const EventSettings& s) const {
    const auto settings = openSettings(m_path);
    if (!settings) return;
    QSettings& ini = *settings;
    for (int k = 1; k <= kEventLabelSlots; ++k)
        ini.setValue(QStringLiteral("EventLabels/Label%1").arg(k),
                     QString::fromStdString(s.labels[static_cast<std::size_t>(k - 1)]));
    ini.setValue(QStringLiteral("EventDoor/Enabled"), s.doorOpen ? 1 : 0);
    ini.setValue(QStringLiteral("EventDoor/Port"), std::clamp(s.doorPort, 1024, 65535));
    ini.sync();
}

} // namespace mirava
