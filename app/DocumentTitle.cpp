/*
 * Keeps a window's title in step with the record behind it. Each change of state stores a path or
 * a flag and then calls refresh(), which builds the title and sets the modified mark from the
 * record as it stands at that moment. The record is held by reference, so a change made to it
 * elsewhere shows at the next refresh().
 */
#include "app/DocumentTitle.h"

#include "record/DateTime.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

namespace mirava {

DocumentTitle::DocumentTitle(QWidget& window, const MeasurementRecord& record, const QString& caption)
    : m_window(window), m_record(record), m_caption(caption) {}

void DocumentTitle::opened(const QString& path) {
    m_path = path;
    m_recovered = false;
    refresh();
}

void DocumentTitle::saved(const QString& path) {
    m_path = path;
    m_recovered = false;
    refresh();
}

void DocumentTitle::recovered() {
    m_path.clear();
    m_recovered = true;
    refresh();
}

void DocumentTitle::cleared() {
    m_path.clear();
    m_recovered = false;
    refresh();
}

QString DocumentTitle::title() const {
    QString name;
    if (!m_path.isEmpty())
        name = QFileInfo(m_path).fileName();
    else if (m_recovered)
        name = QCoreApplication::translate("DocumentTitle", "復元した測定データ");
    if (name.isEmpty()) return m_caption + QStringLiteral("[*]");
    // "[*]" is Qt's place of the modified mark; a file name holding it would show it doubled.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return name + QStringLiteral("[*] - ") + m_caption;
}

void DocumentTitle::setAcquiring(bool acquiring) {
    m_acquiring = acquiring;
    refresh();
}

void DocumentTitle::refresh() {
    m_window.setWindowTitle(title());
    m_window.setWindowModified(m_acquiring || (!m_record.saved && m_record.recordLength > 0));
}

QString DocumentTitle::suggestedBaseName() const {
    // Only the last suffix is cut: "a.b.csv" gives "a.b".
    if (!m_path.isEmpty()) return QFileInfo(m_path).completeBaseName();
    if (m_record.recordLength <= 0 || m_record.channelCount <= 0) return {};
    // An emphasised channel outside the record falls back to channel 0, which the check above
    // guarantees to exist: with 2 channels, both -1 and 2 give 0.
    const int ch = m_record.emphasised >= 0 && m_record.emphasised < m_record.channelCount ? m_record.emphasised : 0;
    const DateTimeParts t = decodeDateTime(m_record.startTime[static_cast<std::size_t>(ch)]);
    return QString::asprintf("%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

} // namespace mirava
