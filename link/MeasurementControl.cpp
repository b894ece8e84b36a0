/*
 * Takes the main window from the connect click through sensor lookup, acquisition and save back to
 * idle. A click leads to a scan, offerSensors fills the dialog, and Start finds the chosen sensors
 * before it replaces the record, then sends the command for a real-mode measurement or a
 * stored-data readout. The form's record is shared with the readout, the decoder and the writer;
 * its saved flag decides whether the save action is enabled and whether the recovery journal is
 * deleted or kept. stop must silence the sensors before it saves, and close the journal only
 * afterwards.
 */
#include "link/MeasurementControl.h"

#include "app/CaptionPanel.h"
#include "app/DrawGrid.h"
#include "app/TForm1.h"
#include "app/Tag.h"
#include "dialogs/TForm3.h"
#include "display/GraphDisplay.h"
#include "files/MeasurementFileWriter.h"
#include "link/BusyCursor.h"
#include "link/DeviceScan.h"
#include "link/Readout.h"
#include "link/SensorLink.h"
#include "record/RecoveryJournal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <optional>

namespace mirava {

namespace {

// Counted in ticks of the one-second journal timer: ticks 10, 20 and 30 force a sync, the nine
// between them only flush.
constexpr int kJournalSyncTicks = 10;

} // namespace

MeasurementControl::MeasurementControl(TForm1& form, TForm3& dialog, SensorLink& link, DeviceScan& scan,
                                       PacketDecoder& decoder, GraphDisplay& display,
                                       MeasurementFileWriter& writer, RecoveryJournal& journal,
                                       QObject* parent)
    : QObject(parent), m_form(form), m_dialog(dialog), m_link(link), m_scan(scan), m_decoder(decoder),
      m_display(display), m_writer(writer), m_journal(journal) {
    showDialog = [this] { m_dialog.exec(); };
    m_journalTimer.setInterval(1000);
    connect(&m_journalTimer, &QTimer::timeout, this, &MeasurementControl::journalTick);
}

void MeasurementControl::ConnectButtonClick() {
    if (tagOf(m_form.ConnectButton) == 1) {
        stop();
        return;
    }
    MeasurementRecord& r = m_form.record;
    m_display.navigation.toScrollingView();
    // Stays disabled until offerSensors or a refused scan enables it again, so the events run
    // below cannot deliver a second click.
    m_form.ConnectButton->setEnabled(false);
    for (auto& l : r.link) {
        l.lost = false;
        l.gap = false;
    }
    // Set before events run, since the end of a scan already under way may arrive inside
    // processPendingEvents.
    m_connectScan = true;
    showBusyCursor();
    processPendingEvents();
    // A scan already running serves this click too: its end, forced by the watchdog at the latest,
    // brings the sensors.
    if (m_scan.isRunning()) return;
    if (!m_scan.startScan()) {
        m_connectScan = false;
        m_form.ConnectButton->setEnabled(true);
        showNormalCursor();
    }
}

void MeasurementControl::offerSensors(const std::vector<std::string>& lines) {
    m_connectScan = false;
    // The normal cursor comes back before the dialog, which is modal and would otherwise run under
    // the hourglass.
    showNormalCursor();
    m_form.ConnectButton->setEnabled(true);
    m_dialog.ListBox1->clear();
    for (const std::string& line : lines)
        m_dialog.ListBox1->addItem(QString::fromStdString(line));
    if (showDialog) showDialog();
}

bool MeasurementControl::mayReplaceRecord() {
    return m_form.mayReplaceRecord();
}

bool MeasurementControl::Start(int mode, std::uint32_t& status) {
    // The record stays exactly as it is until the sensors are found and something new is to fill
    // it: a settings operation or a failed start leave an unsaved record whole.
    MeasurementRecord& r = m_form.record;
    // A copy, not a reference: a scan that ends during service discovery replaces the scanner's
    // list, and the iterators below must stay valid.
    const QList<BleDeviceInfo> devices = m_scan.scanDeviceList();
    // This return comes before status is written, so the caller's value stays as it was.
    if (devices.isEmpty()) return false;
    m_link.forgetStart();

    const int count = m_dialog.Count;
    int passed = 0;
    std::uint32_t code = 0;
    // Finding a sensor's services connects it: whatever this start connected is let go again when
    // it fails, so the sensors advertise and are offered at the next scan.
    std::vector<BleDeviceId> looked;
    // Service discovery lets events run while it waits; the user's clicks must not start anything
    // else (or this again) meanwhile.
    std::optional<UserInputBlock> block(std::in_place);
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const QString number = m_dialog.SelItemText[k];
        const QString name = QString::fromLatin1(kNamePrefix) + number;
        ChannelLink& c = m_link.channels[k];
        // Starts from an empty link, so no device, service or characteristic of an earlier attempt
        // survives in the channel.
        c = ChannelLink{};
        // A sensor missing from the scan reports "not found" for itself, whatever an earlier
        // sensor reported.
        code = 0;
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const BleDeviceInfo& d) { return d.name == name; });
        if (it == devices.end()) break;
        c.longForm = m_scan.table().CheckFarmVersion(number.toStdString());
        c.device = it->id;
        looked.push_back(c.device);
        if (!m_form.BluetoothLE1.discoverServices(c.device)) {
            code = 1;
            break;
        }
        // Stands for a sensor that answered but lacks the service or one of its two
        // characteristics. It also remains as the code when the last sensor passes.
        code = 3;
        bool haveService = false, haveNotify = false, haveWrite = false;
        for (const BleService& s : m_form.BluetoothLE1.services(c.device)) {
            if (s.uuid != kUartService) continue;
            c.service = s.uuid;
            haveService = true;
            for (const BleCharacteristic& ch : s.characteristics) {
                if (ch.uuid == kUartNotify) {
                    c.notify = ch;
                    haveNotify = true;
                } else if (ch.uuid == kUartWrite) {
                    c.write = ch;
                    haveWrite = true;
                }
            }
        }
        // All three are needed: the notify characteristic and the write characteristic count only
        // when found under the UART service.
        if (!(haveService && haveNotify && haveWrite)) break;
        ++passed;
    }
    // Ends the input block here rather than at the return, so it covers the lookup and not the
    // window changes that follow.
    block.reset();
    // The low four bits hold the code, the rest the number of sensors that passed. If the first
    // passes and discovery fails on the second, status is 1 + 16 = 17; two good sensors give 3 +
    // 32 = 35.
    status = code + 16u * static_cast<std::uint32_t>(passed);
    if (passed != count) {
        for (const BleDeviceId& device : looked)
            m_form.BluetoothLE1.disconnectDevice(device);
        return false;
    }
    // Mode 2 returns with the channels filled in and the sensors still connected, so that
    // SendSettings and Disconnect can work on them.
    if (mode == 2) return true;

    // Modes 0 and 1: the record is replaced from here on.
    for (int i = 0; i < kMaxChannels; ++i)
        r.channelDeviceNumber[static_cast<std::size_t>(i)] =
            i < passed ? m_dialog.SelItemText[static_cast<std::size_t>(i)].toStdString() : std::string();
    r.channelCount = passed;
    r.emphasised = 0;
    m_display.options.resetChannelButton();
    m_form.Info1Label->clear();
    m_form.Info2Label->clear();
    m_form.O1->setEnabled(false);
    m_form.PageControl1->setTabVisible(m_form.PageControl1->indexOf(m_form.TabSheet2), false);
    m_display.navigation.startMeasurement();
    // Receive state is reset before either start command goes out, so the first packet of the new
    // run does not meet leftovers of the last one.
    m_decoder.resetReceive();

    if (mode == 0) {
        RealModeSettings s;
        s.channelCount = passed;
        s.sensorCheck = m_dialog.CheckBox1->isChecked();
        s.rateIndex = m_dialog.ComboBox1->currentIndex();
        s.accRangeIndex = m_dialog.ComboBox2->currentIndex();
        s.gyrRangeIndex = m_dialog.ComboBox3->currentIndex();
        // The dialog holds tenths: an entry of 15 becomes 1.5 in the record, while SendStart and
        // SendSettings pass the integers on unscaled.
        s.thickness = {m_dialog.Thick[0] / 10.0, m_dialog.Thick[1] / 10.0};
        r.readout = false;
        r.resetForRealMode(s);
        m_display.panels.SetDataPanel();

        // From here on a click on the same button goes to stop; the tag returns to 0 only after
        // the save there.
        setTag(m_form.ConnectButton, 1);
        m_form.ConnectButton->setText(QCoreApplication::translate("MeasurementControl", "切断"));
        m_form.EventButton->setEnabled(true);
        m_form.ScrollBar1->hide();
        m_form.MsgPanel->setColor(m_form.palette().color(QPalette::Button));
        m_form.MsgPanel->setText(QCoreApplication::translate("MeasurementControl", "接続中・・・"));
        m_form.MsgPanel->show();
        m_decoder.measuring = true;

        // A sensor check hides the event button, the first four group boxes and the info labels,
        // and keeps no journal. The fifth group box and the battery panels are shown either way,
        // the second panel only with two sensors.
        const bool check = r.sensorCheck;
        m_form.EventButton->setVisible(!check);
        for (QGroupBox* g : {m_form.GroupBox1, m_form.GroupBox2, m_form.GroupBox3, m_form.GroupBox4})
            g->setVisible(!check);
        m_form.Info1Label->setVisible(!check);
        m_form.Info2Label->setVisible(!check);
        m_form.GroupBox5->show();
        m_form.BattPanel1->show();
        m_form.BattPanel2->setVisible(passed == 2);

        // Opened before the start command, so the settings stand in the journal ahead of the
        // samples.
        if (!check) startJournal(false);
        m_link.SendStart(m_dialog.Thick, m_dialog.AutoOffTime);
        m_form.Timer1->start();
    } else {
        r.resetForReadout();
        m_display.panels.SetDataPanel();
        // A readout is not stopped with this button: it stays disabled until the upload panel is
        // dismissed in Readout::UploadOkButtonClick.
        m_form.ConnectButton->setEnabled(false);
        m_form.EventButton->setEnabled(false);
        m_form.ScrollBar1->hide();
        m_form.MsgPanel->hide();
        m_form.EventButton->show();
        for (QGroupBox* g :
             {m_form.GroupBox1, m_form.GroupBox2, m_form.GroupBox3, m_form.GroupBox4, m_form.GroupBox5})
            g->show();
        m_form.Info1Label->show();
        m_form.Info2Label->show();
        startJournal(true);
        m_link.SendGetLogStart();
        if (m_readout) m_readout->start();
    }
    refreshSaveAction();
    m_display.repaint();
    return true;
}

void MeasurementControl::SendSettings(int ch) {
    MeasurementParameters p;
    p.rateIndex = m_dialog.ComboBox1->currentIndex();
    // The only value that differs between channels; rate, ranges and auto-off time are shared by
    // all sensors.
    p.thickness = m_dialog.Thick[static_cast<std::size_t>(ch)];
    p.accRangeIndex = m_dialog.ComboBox2->currentIndex();
    p.gyrRangeIndex = m_dialog.ComboBox3->currentIndex();
    p.autoOffMinutes = m_dialog.AutoOffTime;
    m_link.SendSettings(ch, p);
}

void MeasurementControl::Disconnect(int ch) {
    m_link.Disconnect(ch);
}

void MeasurementControl::Timer1Timer() {
    MeasurementRecord& r = m_form.record;
    for (int ch = 0; ch < r.channelCount; ++ch) {
        if (!m_link.channels[static_cast<std::size_t>(ch)].connected) continue;
        LinkCondition& l = r.link[static_cast<std::size_t>(ch)];
        // Counts ticks since the channel was last reset and stops at the cap, so a long silence
        // cannot overflow it.
        if (l.idleTicks < kMaxIdleTicks) ++l.idleTicks;
        // Up to ten idle ticks are tolerated. The eleventh sets lost and repaints; later ticks
        // find the flag set and do not repaint again.
        if (l.idleTicks <= 10) {
            l.lost = false;
        } else if (!l.lost) {
            l.lost = true;
            m_display.repaint();
        }
    }
}

void MeasurementControl::EventButtonClick() {
    MeasurementRecord& r = m_form.record;
    // The count is compared around the call because a mark may leave it unchanged; the journal
    // gets an entry only when the record gained one.
    const int before = MeasurementRecord::eventCount(r.userEvents);
    r.markUserEvent();
    if (m_journal.isOpen() && MeasurementRecord::eventCount(r.userEvents) != before)
        m_journal.writeEvent(JournalEventList::User, r.recordLength);
}

// Both buttons are disabled before events are let run, so no second stop or event mark can come in
// while the sensors are shut down and the save dialog is open.
void MeasurementControl::stop() {
    MeasurementRecord& r = m_form.record;
    m_display.navigation.toScrollingView();
    m_form.Timer1->stop();
    m_form.ConnectButton->setEnabled(false);
    m_form.EventButton->setEnabled(false);
    for (auto& l : r.link)
        l.idleTicks = 0;
    showBusyCursor();
    processPendingEvents();

    m_link.SendStop();
    // The sensors are disconnected: nothing that is still queued may change the record while it
    // is being saved.
    m_decoder.measuring = false;

    // A sensor check or an empty record is not marked unsaved, so it does not by itself bring up
    // the save below.
    if (!r.sensorCheck && r.recordLength > 0) {
        r.buildSerialNumbers();
        r.saved = false;
    }
    if (!r.saved && saveRecord()) {
        // The hourglass goes before the message box, which waits for the user.
        showNormalCursor();
        m_form.prompts().information(
            QCoreApplication::translate("MeasurementControl", "%1へ出力").arg(m_writer.lastFileName()));
    }
    // Comes after the save because saveRecord leaves an open journal alone. With saved set the
    // file is deleted here; after a declined save it is closed and kept.
    endJournal();

    m_display.navigation.stopMeasurement();
    setTag(m_form.ConnectButton, 0);
    m_form.ConnectButton->setText(QCoreApplication::translate("MeasurementControl", "接続"));
    m_form.ConnectButton->setEnabled(true);
    m_form.MsgPanel->hide();
    m_form.PageControl1->setTabVisible(m_form.PageControl1->indexOf(m_form.TabSheet2), true);
    showNormalCursor();
    m_form.O1->setEnabled(true);
    refreshSaveAction();
    m_display.repaint();
}

bool MeasurementControl::saveRecord() {
    // Whether a file was written and whether the record still holds unsaved data are separate
    // answers: the caller gets the first, the journal follows the second.
    const bool written = m_writer.Save();
    // A journal that is still being written belongs to a running acquisition; its end decides.
    if (m_form.record.saved && !m_journal.isOpen()) m_journal.remove();
    refreshSaveAction();
    return written;
}

bool MeasurementControl::canSave() const {
    const MeasurementRecord& r = m_form.record;
    // During a readout the tag-based measuring state is not enough, hence the separate test of the
    // readout flag.
    return !m_form.measuring() && !r.readout && r.recordLength > 0 && !r.saved;
}

void MeasurementControl::refreshSaveAction() {
    m_form.S1->setEnabled(canSave());
}

void MeasurementControl::S1Click() {
    // Checked again at the click, as the action's enabled state is only as recent as the last
    // refresh.
    if (!canSave()) {
        refreshSaveAction();
        return;
    }
    if (saveRecord())
        m_form.prompts().information(
            QCoreApplication::translate("MeasurementControl", "%1へ出力").arg(m_writer.lastFileName()));
}

void MeasurementControl::discardRecord() {
    m_form.record.saved = true;
    if (!m_journal.isOpen()) m_journal.remove();
    refreshSaveAction();
}

QString MeasurementControl::lastFileName() const {
    return m_writer.lastFileName();
}

void MeasurementControl::startJournal(bool readout) {
    if (journalPath.isEmpty()) return;
    // A journal that cannot be opened does not stop the acquisition: the failure is reported and
    // the timer stays off.
    if (m_journal.open(journalPath.toStdString(), readout ? JournalKind::Readout : JournalKind::RealMode,
                       m_form.clock().now())) {
        m_journal.writeSettings(m_form.record);
        m_journalTicks = 0;
        m_journalTimer.start();
    } else if (journalFailed) {
        journalFailed(m_journal.error());
    }
}

void MeasurementControl::endJournal() {
    m_journalTimer.stop();
    if (m_form.record.saved)
        m_journal.remove();
    else
        m_journal.close();
}

void MeasurementControl::journalTick() {
    if (!m_journal.isOpen() || m_journal.failed()) {
        // Stopping the timer on the first failed tick is what keeps the report to one call per
        // failure.
        m_journalTimer.stop();
        if (m_journal.failed() && journalFailed) journalFailed(m_journal.error());
        return;
    }
    if (++m_journalTicks % kJournalSyncTicks == 0)
        m_journal.requestSync();
    else
        m_journal.flush();
}

} // namespace mirava
