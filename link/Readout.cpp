/*
 * Follows the download of a sensor's stored data and brings it to one of its ends: complete,
 * capacity reached, gap, silence or cancel. start opens the panel, CheckProgress compares the
 * samples held with the announced total, and SilenceTick covers the case where nothing arrives.
 * The record's readout flag says that data is still expected; the button's tag is 1 while a click
 * cancels and 0 once it closes the panel. Ends that save do so before endJournal, which reads the
 * saved flag to keep or delete the journal.
 */
#include "link/Readout.h"

#include "app/TForm1.h"
#include "app/Tag.h"
#include "display/GraphDisplay.h"
#include "files/MeasurementFileWriter.h"
#include "link/BusyCursor.h"
#include "link/MeasurementControl.h"
#include "link/SensorLink.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace mirava {

namespace {

/// Seconds without a packet after which a readout counts as lost, as the silence watch of a
/// measurement marks a channel lost.
constexpr int kSilentTicks = 10;

// The doubled percent sign prints one: 300 of 1200 gives "300/1200  25% " followed by the
// translated tail.
QString progressText(int n, int total, int percent, const char* tail) {
    return QString::asprintf("%d/%d  %d%% ", n, total, percent) +
           QCoreApplication::translate("Readout", tail);
}

} // namespace

Readout::Readout(TForm1& form, SensorLink& link, MeasurementControl& control, GraphDisplay& display,
                 QObject* parent)
    : QObject(parent), m_form(form), m_link(link), m_control(control), m_display(display) {
    m_silenceTimer.setInterval(1000);
    connect(&m_silenceTimer, &QTimer::timeout, this, &Readout::SilenceTick);
}

void Readout::start() {
    setTag(m_form.UploadOkButton, 1);
    m_form.UploadOkButton->setText(QCoreApplication::translate("Readout", "キャンセル"));
    m_form.UploadOkButton->setEnabled(true);
    m_form.UploadLabel1->setText(QCoreApplication::translate("Readout", "蓄積モードデータ読み出し中"));
    m_form.UploadLabel2->clear();
    m_form.UploadLabel3->clear();
    m_form.UploadProgressBar->hide();
    m_form.UploadPanel->show();
    m_form.UploadPanel->raise();
    // A readout uses channel 0 only; its silence count must start from zero.
    m_form.record.link[0].idleTicks = 0;
    m_silenceTimer.start();
}

void Readout::SilenceTick() {
    MeasurementRecord& r = m_form.record;
    // The other ends of a readout only clear the flag; the timer notices at its next tick and
    // stops itself.
    if (!r.readout) {
        m_silenceTimer.stop();
        return;
    }
    // Decoding resets the idle ticks with every packet, the header included.
    if (++r.link[0].idleTicks <= kSilentTicks) return;
    m_silenceTimer.stop();
    r.readout = false;
    m_link.SendGetLogCancel();
    const int n = r.recordLength, total = r.storedCount;
    m_form.UploadLabel1->setText(QCoreApplication::translate("Readout", "通信不良により中止しました"));
    // Without a header the total is still 0, which would divide by zero; the text then says that
    // no data is recorded.
    m_form.UploadLabel2->setText(
        total > 0 ? progressText(n, total, static_cast<int>(static_cast<long long>(n) * 100 / total),
                                 QT_TRANSLATE_NOOP("Readout", "受信で中止"))
                  : QCoreApplication::translate("Readout", "データは記録されていません"));
    finished();
    // The third label doubles as the mark of a finished save: start clears it and saveReadout
    // fills it once a file is written, so the same data is not saved twice.
    if (n > 0 && m_form.UploadLabel3->text().isEmpty()) {
        // Left unsaved when the save is declined: the close asks again.
        saveReadout();
        showNormalCursor();
    }
    m_form.UploadOkButton->setEnabled(true);
    m_control.endJournal();
}

void Readout::finished() {
    setTag(m_form.UploadOkButton, 0);
    m_form.UploadOkButton->setText(QCoreApplication::translate("Readout", "ＯＫ"));
    m_control.refreshSaveAction();
}

bool Readout::saveReadout() {
    MeasurementRecord& r = m_form.record;
    // Set here because the serial numbers are otherwise built in the stop of a measurement, which
    // a readout does not pass through.
    r.serialNumber[0] = kNamePrefix + r.recordDeviceNumber[0];
    m_form.UploadOkButton->setEnabled(false);
    showBusyCursor();
    processPendingEvents();
    // Must precede saveRecord: if no file results, the record stays marked unsaved and its journal
    // is kept.
    r.saved = false;
    const bool written = m_control.saveRecord();
    if (written)
        m_form.UploadLabel3->setText(
            QCoreApplication::translate("Readout", "%1へ出力").arg(m_control.lastFileName()));
    return written;
}

void Readout::CheckProgress() {
    MeasurementRecord& r = m_form.record;
    const int n = r.recordLength;
    const int total = r.storedCount;
    if (total == 0) {
        r.readout = false;
        m_form.UploadLabel1->setText(QCoreApplication::translate("Readout", "蓄積モードデータ読み出し完了"));
        m_form.UploadLabel2->setText(QCoreApplication::translate("Readout", "データは記録されていません"));
        finished();
        m_control.endJournal();
        return;
    }
    // Widened before multiplying, since n * 100 leaves the int range once n exceeds about 21
    // million.
    const int percent = static_cast<int>(static_cast<long long>(n) * 100 / total);
    // A header announcing more than the record holds: read up to the capacity, then end; the rest
    // stays on the sensor, which is therefore not cleared.
    const bool full = n >= kBufferCapacity && n < total;
    if (n >= total || full) {
        r.readout = false;
        if (full) m_link.SendGetLogCancel();
        m_form.UploadLabel1->setText(
            full ? QCoreApplication::translate(
                       "Readout", "記録容量に達したため読み出しを終了しました（残りはセンサー内）")
                 : QCoreApplication::translate("Readout", "蓄積モードデータ読み出し完了"));
        m_form.UploadLabel2->setText(
            progressText(n, total, full ? percent : 100, QT_TRANSLATE_NOOP("Readout", "受信済み")));
        m_form.UploadProgressBar->setValue(full ? percent : m_form.UploadProgressBar->maximum());
        if (n > 0 && m_form.UploadLabel3->text().isEmpty()) {
            // The sensor's memory is cleared only after a file was written and the data was
            // complete. With a declined save or a full record the sensor keeps its copy.
            if (saveReadout() && !full) m_link.SendLogClear();
            finished();
            m_form.UploadOkButton->setEnabled(true);
            showNormalCursor();
        }
        m_control.endJournal();
        return;
    }
    // Tested after completion, so a readout that has all its samples is saved even when a gap is
    // flagged.
    if (r.link[0].gap) {
        r.readout = false;
        m_link.SendGetLogCancel();
        m_form.UploadLabel1->setText(QCoreApplication::translate("Readout", "通信不良により中止しました"));
        m_form.UploadLabel2->setText(
            progressText(n, total, percent, QT_TRANSLATE_NOOP("Readout", "受信で中止")));
        finished();
        m_form.UploadOkButton->setEnabled(true);
        m_control.endJournal();
        return;
    }
    // Tag 0 here means the user cancelled: UploadOkButtonClick calls finished, which resets the
    // tag, just before it calls this method.
    if (tagOf(m_form.UploadOkButton) == 0) {
        m_form.UploadLabel2->setText(
            progressText(n, total, percent, QT_TRANSLATE_NOOP("Readout", "受信で中止")));
        if (n > 0 && m_form.UploadLabel3->text().isEmpty()) {
            saveReadout();
            // Set whatever saveReadout returned: after the user's own cancel the partial data
            // counts as given up, and endJournal deletes the journal. SilenceTick leaves the flag
            // alone instead.
            r.saved = true;
            m_control.refreshSaveAction();
            m_form.UploadOkButton->setEnabled(true);
            showNormalCursor();
        }
        m_control.endJournal();
    } else {
        m_form.UploadLabel2->setText(
            progressText(n, total, percent, QT_TRANSLATE_NOOP("Readout", "受信済み")));
    }
    showProgress(percent);
}

void Readout::showProgress(int percent) {
    m_form.UploadProgressBar->show();
    m_form.UploadProgressBar->setValue(percent);
}

void Readout::UploadOkButtonClick() {
    MeasurementRecord& r = m_form.record;
    if (tagOf(m_form.UploadOkButton) == 1) {
        // Cleared before events run, so a silence tick among them stops its timer instead of
        // ending the readout a second time.
        r.readout = false;
        m_form.UploadOkButton->setEnabled(false);
        processPendingEvents();
        m_link.SendGetLogCancel();
        m_form.UploadLabel1->setText(QCoreApplication::translate("Readout", "蓄積モードデータ読み出し中止"));
        finished();
        // Reports the final count and offers to save what has arrived, by way of the tag that
        // finished has just reset.
        CheckProgress();
        m_form.UploadOkButton->setEnabled(true);
        return;
    }
    r.readout = false;
    // The link is held until the panel is closed, so the cancel and clear commands can still reach
    // the sensor.
    if (m_link.channels[0].connected) m_link.Disconnect(0);
    m_display.navigation.setUpScrollBar();
    // Gives back what Start took away for the readout: the second tab, the connect button and the
    // open action.
    m_form.PageControl1->setTabVisible(m_form.PageControl1->indexOf(m_form.TabSheet2), true);
    m_form.ConnectButton->setEnabled(true);
    m_form.O1->setEnabled(true);
    m_control.refreshSaveAction();
    m_form.UploadPanel->hide();
    m_display.repaint();
}

} // namespace mirava
