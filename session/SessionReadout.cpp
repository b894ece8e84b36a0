// The stored-data readout of the session: progress, completion with save and "@CLR", abort on a
// lost packet or a silent sensor, cancel with a save of what arrived, and the close back to idle.
#include "session/Session.h"

#include "link/SensorLink.h"
#include "prompts/BusyCursor.h"

#include <QCoreApplication>

namespace mirava {

namespace {

/// Seconds without a packet after which a readout counts as lost, as the silence watch of a
/// measurement marks a channel lost.
constexpr int kSilentTicks = 10;

QString progressText(int n, int total, int percent, const char* tail) {
    return QString::asprintf("%d/%d  %d%% ", n, total, percent) +
           QCoreApplication::translate("Session", tail);
}

} // namespace

void Session::beginReadout() {
    MeasurementRecord& r = m_record;
    r.resetForReadout();
    emit recordReset();
    setState(SessionState::ReadingOut);
    startJournal(true);
    m_link.SendGetLogStart();
    m_view = ReadoutView{};
    m_view.headline = QCoreApplication::translate("Session", "蓄積モードデータ読み出し中");
    showReadout();
    r.link[0].idleTicks = 0;
    m_readoutWatch.start();
}

void Session::showReadout() {
    emit readoutChanged(m_view);
}

void Session::readoutSilenceTick() {
    MeasurementRecord& r = m_record;
    if (!r.readout) {
        m_readoutWatch.stop();
        return;
    }
    // Decoding resets the idle ticks with every packet, the header included.
    if (++r.link[0].idleTicks <= kSilentTicks) return;
    m_readoutWatch.stop();
    r.readout = false;
    m_link.SendGetLogCancel();
    const int n = r.recordLength, total = r.storedCount;
    m_view.headline = QCoreApplication::translate("Session", "通信不良により中止しました");
    m_view.progress = total > 0
                          ? progressText(n, total, static_cast<int>(static_cast<long long>(n) * 100 / total),
                                         QT_TRANSLATE_NOOP("Session", "受信で中止"))
                          : QCoreApplication::translate("Session", "データは記録されていません");
    showReadout();
    readoutFinished();
    // Left unsaved when the save is declined: the close asks again.
    if (n > 0 && m_view.written.isEmpty()) saveReadout();
    m_view.buttonEnabled = true;
    showReadout();
    endJournal();
}

void Session::readoutFinished() {
    setState(SessionState::ReadoutFinished);
    refreshSaveAction();
}

bool Session::saveReadout() {
    MeasurementRecord& r = m_record;
    r.serialNumber[0] = kNamePrefix + r.recordDeviceNumber[0];
    m_view.buttonEnabled = false;
    showReadout();
    const BusyCursor busy;
    r.saved = false;
    const bool written = saveRecord();
    if (written) {
        m_view.written = QCoreApplication::translate("Session", "%1へ出力").arg(lastFileName());
        showReadout();
    }
    return written;
}

void Session::readoutProgress() {
    MeasurementRecord& r = m_record;
    const int n = r.recordLength;
    const int total = r.storedCount;
    if (total == 0) {
        r.readout = false;
        m_view.headline = QCoreApplication::translate("Session", "蓄積モードデータ読み出し完了");
        m_view.progress = QCoreApplication::translate("Session", "データは記録されていません");
        showReadout();
        readoutFinished();
        endJournal();
        return;
    }
    const int percent = static_cast<int>(static_cast<long long>(n) * 100 / total);
    // A header announcing more than the record holds: read up to the capacity, then end; the rest
    // stays on the sensor, which is therefore not cleared.
    const bool full = n >= kBufferCapacity && n < total;
    if (n >= total || full) {
        r.readout = false;
        if (full) m_link.SendGetLogCancel();
        m_view.headline =
            full ? QCoreApplication::translate(
                       "Session", "記録容量に達したため読み出しを終了しました（残りはセンサー内）")
                 : QCoreApplication::translate("Session", "蓄積モードデータ読み出し完了");
        m_view.progress =
            progressText(n, total, full ? percent : 100, QT_TRANSLATE_NOOP("Session", "受信済み"));
        m_view.percent = full ? percent : 100;
        showReadout();
        if (n > 0 && m_view.written.isEmpty()) {
            if (saveReadout() && !full) m_link.SendLogClear();
            readoutFinished();
            m_view.buttonEnabled = true;
            showReadout();
        }
        endJournal();
        return;
    }
    if (r.link[0].gap) {
        r.readout = false;
        m_link.SendGetLogCancel();
        m_view.headline = QCoreApplication::translate("Session", "通信不良により中止しました");
        m_view.progress = progressText(n, total, percent, QT_TRANSLATE_NOOP("Session", "受信で中止"));
        showReadout();
        readoutFinished();
        m_view.buttonEnabled = true;
        showReadout();
        endJournal();
        return;
    }
    if (m_state == SessionState::ReadoutFinished) {
        m_view.progress = progressText(n, total, percent, QT_TRANSLATE_NOOP("Session", "受信で中止"));
        showReadout();
        if (n > 0 && m_view.written.isEmpty()) {
            saveReadout();
            r.saved = true;
            refreshSaveAction();
            m_view.buttonEnabled = true;
            showReadout();
        }
        endJournal();
    } else {
        m_view.progress = progressText(n, total, percent, QT_TRANSLATE_NOOP("Session", "受信済み"));
    }
    m_view.progressShown = true;
    m_view.percent = percent;
    showReadout();
}

void Session::cancelOrCloseReadout() {
    MeasurementRecord& r = m_record;
    if (m_state == SessionState::ReadingOut) {
        r.readout = false;
        m_view.buttonEnabled = false;
        showReadout();
        // Frames still on their way are no samples any more: the decoder drops them.
        m_link.SendGetLogCancel();
        m_view.headline = QCoreApplication::translate("Session", "蓄積モードデータ読み出し中止");
        showReadout();
        readoutFinished();
        readoutProgress();
        m_view.buttonEnabled = true;
        showReadout();
        return;
    }
    if (m_state != SessionState::ReadoutFinished) return;
    r.readout = false;
    if (m_link.channels[0].connected) m_link.Disconnect(0);
    emit readoutClosed();
    setState(SessionState::Idle);
    refreshSaveAction();
    emit repaintRequested();
}

} // namespace mirava
