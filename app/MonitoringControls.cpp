/*
 * Runs the baseline, alarm and silence controls around the graph and shows what m_monitor finds in
 * the StO2 samples. The constructor builds the widgets; attach() then supplies the record, display
 * and settings, and the methods that need a record do nothing before that. Baseline clicks, new
 * samples and replaced records go to m_monitor first and then through changed() to refresh(),
 * which also runs at each paint of PaintBox1. refresh() compares with the m_shown values and
 * rewrites what differs. m_knownEpisodes tells episodes that begin now, which ring the bell, from
 * those already counted.
 */
#include "app/MonitoringControls.h"

#include "app/AlarmSettingsDialog.h"
#include "app/EpisodeListDialog.h"
#include "app/PaintBox.h"
#include "app/HelpWindow.h"
#include "app/AnchorLayout.h"
#include "app/FitLabel.h"
#include "app/SettingsFile.h"
#include "display/GraphDisplay.h"
#include "monitoring/EpisodeList.h"
#include "monitoring/MonitoringOverlay.h"
#include "monitoring/WatchingExport.h"
#include "record/MeasurementRecord.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <climits>
#include <cmath>

namespace mirava {

namespace {

// No percentage comes near INT_MIN, so it can stand for a missing value, and kNoDelta + 1 for a
// label not written yet.
constexpr int kNoDelta = INT_MIN;

/// "Δ −12 %", "Δ +3 %", "Δ 0 %"; "Δ --" without a value.
QString deltaText(int delta) {
    // Must come first: std::abs has no valid result for INT_MIN.
    if (delta == kNoDelta) return QStringLiteral("Δ --");
    const QString sign = delta < 0 ? QStringLiteral("−") : delta > 0 ? QStringLiteral("+") : QString();
    return QStringLiteral("Δ %1%2 %").arg(sign).arg(std::abs(delta));
}

/// "m:ss", or "h:mm:ss" from an hour on.
QString durationText(double seconds) {
    // Whole seconds, rounded down: 59.9 gives 0:59, and 3725 gives 1:02:05.
    const auto s = static_cast<long long>(std::floor(seconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// measureTab owns this object and the buttons, while the change labels belong to the StO2 panels.
// window carries the baseline key and is the parent of the dialogs.
MonitoringControls::MonitoringControls(QWidget& window, QWidget& measureTab, AnchorLayout& anchors,
                                       QLabel& sto2Panel1, QLabel& sto2Panel2)
    : QObject(&measureTab), m_window(window), m_sto2Panels{&sto2Panel1, &sto2Panel2} {
    bell = [] { QApplication::beep(); };
    // Shown by nothing yet: the first refresh writes the labels.
    m_shownDelta.fill(kNoDelta + 1);
    // refresh() starts its figures at 0, so -1 makes the first comparison fail and the summary is
    // worked out.
    m_shownFigures.fill(-1);
    constexpr int kLeftBottom = AnchorLayout::Left | AnchorLayout::Bottom;
    auto button = [&](const QString& text, const char* name, const QString& tip, QRect place) {
        auto* b = new QPushButton(text, &measureTab);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        anchors.add(b, place, kLeftBottom);
        return b;
    };
    // Under the graph, left of TimeLabel.
    const auto translated = [](const char* text) { return QCoreApplication::translate("MonitoringControls", text); };
    m_baselineButton = button(translated(QT_TRANSLATE_NOOP("MonitoringControls", "ベースライン設定")), "BaselineButton",
                              translated(QT_TRANSLATE_NOOP("MonitoringControls", "直前30秒間のStO2平均をベースラインにします (F3)")),
                              {16, 492, 112, 24});
    m_clearButton = button(translated(QT_TRANSLATE_NOOP("MonitoringControls", "ベースライン解除")), "BaselineClearButton",
                           translated(QT_TRANSLATE_NOOP("MonitoringControls", "ベースラインを解除します")), {132, 492, 112, 24});
    m_alarmButton = button(translated(QT_TRANSLATE_NOOP("MonitoringControls", "警報設定")), "AlarmButton",
                           translated(QT_TRANSLATE_NOOP("MonitoringControls", "StO2の警報限界を設定します")), {248, 492, 84, 24});
    // Its menu, as the event button's: the settings and the list of the record's alarm episodes.
    m_alarmMenuButton = new QToolButton(&measureTab);
    m_alarmMenuButton->setObjectName(QStringLiteral("AlarmMenuButton"));
    m_alarmMenuButton->setToolTip(translated(QT_TRANSLATE_NOOP("MonitoringControls", "警報設定とアラーム一覧")));
    m_alarmMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_alarmMenuButton->setArrowType(Qt::DownArrow);
    m_alarmMenuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_alarmMenuButton);
    menu->setObjectName(QStringLiteral("AlarmMenu"));
    menu->addAction(translated(QT_TRANSLATE_NOOP("MonitoringControls", "警報設定...")), this, [this] { alarmSettingsClick(); });
    QAction* list = menu->addAction(translated(QT_TRANSLATE_NOOP("MonitoringControls", "アラーム一覧...")), this,
                                    [this] { episodeListClick(); });
    list->setObjectName(QStringLiteral("EpisodeListAction"));
    m_alarmMenuButton->setMenu(menu);
    anchors.add(m_alarmMenuButton, {332, 492, 12, 24}, kLeftBottom);
    m_silenceButton = button(translated(QT_TRANSLATE_NOOP("MonitoringControls", "消音")), "SilenceButton",
                             translated(QT_TRANSLATE_NOOP("MonitoringControls", "警報音を2分間止めます")), {348, 492, 88, 24});
    m_silenceButton->setCheckable(true);
    m_summary = new FitLabel(&measureTab);
    m_summary->setObjectName(QStringLiteral("MonitorSummaryLabel"));
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    anchors.add(m_summary, {440, 492, 290, 24}, kLeftBottom | AnchorLayout::Right);

    // The alarm messages: a strip of their own at the top of the graph's frame, shown only while a
    // limit is crossed. It takes its height from the graph (as the scroll bar at the bottom does), so
    // it covers no trace; the link's messages keep the panel in the graph.
    if (auto* graph = measureTab.findChild<PaintBox*>()) {
        m_alarmStrip = new FitLabel(graph->parentWidget());
        m_alarmStrip->setObjectName(QStringLiteral("AlarmStrip"));
        m_alarmStrip->setAlignment(Qt::AlignCenter);
        m_alarmStrip->setFixedHeight(20);
        m_alarmStrip->setAutoFillBackground(true);
        QPalette p = m_alarmStrip->palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
        p.setColor(QPalette::WindowText, Qt::white);
        m_alarmStrip->setPalette(p);
        QFont f = m_alarmStrip->font();
        f.setBold(true);
        m_alarmStrip->setFont(f);
        m_alarmStrip->hide();
        if (auto* column = qobject_cast<QBoxLayout*>(graph->parentWidget()->layout())) column->insertWidget(0, m_alarmStrip);
    }

    for (std::size_t ch = 0; ch < 2; ++ch) {
        // In the lower left corner of the StO2 panel, below its digits.
        auto* label = new QLabel(deltaText(kNoDelta), m_sto2Panels[ch]);
        label->setObjectName(QStringLiteral("Delta%1Label").arg(ch + 1));
        QFont f = label->font();
        f.setBold(false);
        f.setPixelSize(10);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        m_delta[ch] = label;
        m_sto2Panels[ch]->installEventFilter(this);
    }
    placeDeltaLabels();

    for (QPushButton* b : {m_baselineButton, m_clearButton, m_silenceButton})
        b->setEnabled(false);
    auto* key = new QShortcut(QKeySequence(kBaselineKey), &window);
    key->setAutoRepeat(false);
    connect(key, &QShortcut::activated, this, [this] {
        // Going through the button keeps the key under the same conditions as a click.
        if (m_baselineButton->isEnabled()) m_baselineButton->click();
    });
    connect(m_baselineButton, &QPushButton::clicked, this, [this] { setBaselineClick(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { clearBaselineClick(); });
    connect(m_alarmButton, &QPushButton::clicked, this, [this] { alarmSettingsClick(); });
    connect(m_silenceButton, &QPushButton::clicked, this, [this] { silenceClick(); });
}

MonitoringControls::~MonitoringControls() = default;

// Keeps pointers to the record, display and settings, so these must stay valid while this object
// works. The stored limits reach m_monitor before the overlays that draw from it are set. live is
// asked afresh whenever it matters, since measuring can start and stop later.
void MonitoringControls::attach(MeasurementRecord& record, GraphDisplay& display, const SettingsFile& settings,
                                std::function<bool()> live) {
    m_record = &record;
    m_display = &display;
    m_settings = &settings;
    m_live = std::move(live);
    m_monitor.setSettings(settings.readAlarms(), record);
    display.graph.setOverlay([this](const GraphGeometry& g, int start, const GraphOptions& options, GraphScene& scene) {
        monitoring::addMonitoringOverlay(m_monitor, *m_record, g, start, options.sto2Colour, scene);
    });
    display.wholeView.setOverlay([this](const GraphGeometry& g, int length, GraphScene& scene) {
        monitoring::addWholeViewBands(m_monitor, *m_record, g, length, scene);
    });
    // Refreshed with every paint of the graph, which also refreshes the Part's panels.
    if (QWidget* box = m_sto2Panels[0]->window()->findChild<QWidget*>(QStringLiteral("PaintBox1")))
        box->installEventFilter(this);
    refresh();
}

void MonitoringControls::sampleStored(int ch) {
    if (!m_record || !m_monitor.sampleStored(*m_record, ch)) return;
    const int episodes = episodeCount();
    // Compares totals over the channels, so two episodes found with one sample ring once.
    if (episodes > m_knownEpisodes && !silenced() && bell) bell();
    // Counted even while silenced, so that an episode begun then does not ring after the silence
    // is over.
    m_knownEpisodes = episodes;
    changed();
}

// The end of a silence is a time in the old record and means nothing in the new one, so it is
// dropped together with the episode count.
void MonitoringControls::recordReset() {
    if (!m_record) return;
    m_monitor.start(*m_record);
    m_knownEpisodes = 0;
    m_silencedUntil = -1.0;
    changed();
}

void MonitoringControls::recordLoaded() {
    if (!m_record) return;
    m_monitor.recordReplaced(*m_record);
    // Episodes found in the replaced record count as known, so the bell stays quiet for them.
    m_knownEpisodes = episodeCount();
    m_silencedUntil = -1.0;
    changed();
}

// When 0 rows are restored, nothing is redrawn. Otherwise the episodes are counted again, so that
// those the restored baselines bring do not ring.
void MonitoringControls::restoreBaselines(const std::vector<::mirava::SidecarRow>& fileRows) {
    if (!m_record || monitoring::restoreBaselines(m_monitor, fileRows, *m_record) == 0) return;
    m_knownEpisodes = episodeCount();
    changed();
}

void MonitoringControls::setBaselineClick() {
    if (!m_record || m_record->recordLength == 0 || m_record->sensorCheck) return;
    const bool live = m_live && m_live();
    const int selected = m_display ? m_display->navigation.state().selectedSample : -1;
    // The baseline is set at the newest sample while measuring or with nothing selected, else at
    // the selected one: of 500 samples that is index 499, or 120 when sample 120 is selected in a
    // stopped record.
    const int at = live || selected < 0 ? m_record->recordLength - 1 : selected;
    m_monitor.setBaselines(*m_record, at, live);
    // In a stopped record a changed count is taken as known. While measuring it is left alone, so
    // sampleStored() still notices a rise.
    if (!live) m_knownEpisodes = episodeCount();
    changed();
}

void MonitoringControls::clearBaselineClick() {
    if (!m_record || m_record->recordLength == 0) return;
    const bool live = m_live && m_live();
    const int selected = m_display ? m_display->navigation.state().selectedSample : -1;
    const int at = live || selected < 0 ? m_record->recordLength - 1 : selected;
    m_monitor.clearBaselines(*m_record, at, live);
    if (!live) m_knownEpisodes = episodeCount();
    changed();
}

void MonitoringControls::alarmSettingsClick() {
    // One dialog at a time: while it exists, a further click only raises it. The pointer is
    // cleared by the destroyed signal below, not by the button pressed, so it is also right after
    // a cancel.
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    m_dialog = new AlarmSettingsDialog(&m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (helpPages) HelpWindow::addPageKey(*m_dialog, *m_dialog, QStringLiteral("alarms.html"), helpPages);
    m_dialog->setSettings(m_monitor.settings());
    connect(m_dialog, &QDialog::accepted, this, [this] { applySettings(m_dialog->settings()); });
    connect(m_dialog, &QObject::destroyed, this, [this] { m_dialog = nullptr; });
    // open() returns at once, so the result arrives through the accepted signal and not here.
    m_dialog->open();
}

void MonitoringControls::applySettings(const monitoring::AlarmSettings& settings) {
    if (m_settings) m_settings->writeAlarms(settings);
    if (!m_record) return;
    m_monitor.setSettings(settings, *m_record);
    // Episodes found again over the record are not new: the bell is for what begins from now on.
    m_knownEpisodes = episodeCount();
    changed();
}

// A second click ends the silence. The end is set in measurement time, from the channel that is
// furthest on: with channels at 300.0 s and 298.5 s it is 300.0 + kSilenceSeconds.
void MonitoringControls::silenceClick() {
    if (!m_record) return;
    if (silenced()) {
        m_silencedUntil = -1.0;
    } else {
        double now = 0.0;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            now = std::max(now, m_monitor.channel(ch).lastSeconds());
        m_silencedUntil = now + kSilenceSeconds;
    }
    refresh();
}

// Silence needs a running measurement and ends as soon as one channel's last sample reaches the
// set time. No timer is involved: if samples stop coming, the time left stands still.
bool MonitoringControls::silenced() const {
    if (m_silencedUntil < 0.0 || !m_live || !m_live()) return false;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        if (m_monitor.channel(ch).lastSeconds() >= m_silencedUntil) return false;
    return true;
}

double MonitoringControls::silenceLeft() const {
    if (!silenced()) return 0.0;
    double now = 0.0;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        now = std::max(now, m_monitor.channel(ch).lastSeconds());
    return std::max(0.0, m_silencedUntil - now);
}

void MonitoringControls::episodeListClick() {
    if (!m_episodeList) {
        m_episodeList = new EpisodeListDialog(&m_window);
        m_episodeList->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_episodeList, &QObject::destroyed, this, [this] { m_episodeList = nullptr; });
    }
    // Forces refreshEpisodeList() to fill the list even when no time has passed since it was last
    // written.
    m_listedAt = -1;
    refreshEpisodeList();
    m_episodeList->show();
    m_episodeList->raise();
}

void MonitoringControls::refreshEpisodeList() {
    if (!m_episodeList || !m_record) return;
    // An open episode grows with every sample: the list follows it by the tenth of a second it shows.
    double last = 0.0;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        last = std::max(last, m_monitor.channel(ch).lastSeconds());
    // 12.34 s and 12.31 s both give 123, so the list is rebuilt at most once per tenth unless
    // m_listedAt was reset.
    const long long at = std::llround(last * 10.0);
    if (at == m_listedAt) return;
    m_listedAt = at;
    m_episodeList->setLines(monitoring::episodeLines(m_monitor, *m_record));
}

QStringList MonitoringControls::alarmMessages() const {
    QStringList messages;
    // Limits crossed in a stopped record give no message: the strip speaks for the present.
    if (!m_record || !m_live || !m_live()) return messages;
    // Any value other than 1 counts as channel 0. The emphasised channel's messages come first in
    // the strip.
    const int emphasised = m_record->emphasised == 1 ? 1 : 0;
    for (int ch : {emphasised, 1 - emphasised}) {
        const monitoring::ChannelMonitor& c = m_monitor.channel(ch);
        const QString prefix = QStringLiteral("(%1)").arg(ch + 1);
        for (monitoring::LimitKind kind : monitoring::kLimitKinds) {
            if (!c.crossed(kind)) continue;
            if (kind == monitoring::LimitKind::Low)
                messages << prefix + QCoreApplication::translate("MonitoringControls", "StO2 下限");
            else if (kind == monitoring::LimitKind::High)
                messages << prefix + QCoreApplication::translate("MonitoringControls", "StO2 上限");
            else
                messages << prefix + QCoreApplication::translate("MonitoringControls", "ベースライン −%1 %")
                                         .arg(std::lround(c.limits().relativePercent));
        }
    }
    return messages;
}

std::vector<monitoring::SidecarRow> MonitoringControls::sidecarRows() const {
    if (!m_record) return {};
    return monitoring::monitoringSidecarRows(m_monitor, *m_record);
}

int MonitoringControls::episodeCount() const {
    int n = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        n += static_cast<int>(m_monitor.channel(ch).episodes().size());
    return n;
}

// New limits or baselines can change the episodes while the time stands still, so m_listedAt is
// reset to make the list rebuild. The graph is repainted because its overlays draw from the
// monitor.
void MonitoringControls::changed() {
    m_listedAt = -1;
    refresh();
    if (m_display) m_display->repaint();
}

// Runs from the event filter just before each paint of the graph, so it must stay cheap: setting a
// text or a visibility schedules further painting, and the comparisons below keep that to real
// changes.
void MonitoringControls::refresh() {
    if (!m_record) return;
    const MeasurementRecord& r = *m_record;
    const bool live = m_live && m_live();
    const bool watchable = r.recordLength > 0 && !r.sensorCheck && !r.readout;
    m_baselineButton->setEnabled(watchable);
    m_clearButton->setEnabled(watchable);
    m_silenceButton->setEnabled(live && watchable);
    const bool quiet = silenced();
    // A click has already toggled the checkable button, so it is set to what silenced() says; this
    // also releases it when the time is up. setChecked() does not emit clicked, so silenceClick()
    // is not called again.
    if (m_silenceButton->isChecked() != quiet) m_silenceButton->setChecked(quiet);
    // The time left, by the second, rounded up: "消音 2:00" at the click, "消音 0:01" at the end.
    const long long left = quiet ? static_cast<long long>(std::ceil(silenceLeft() - 1e-9)) : -1;
    // -1 means no silence and gives the plain caption. The 1e-9 above absorbs rounding:
    // 120.0000000001 s left would otherwise be rounded up to 121 and read 2:01.
    if (left != m_shownSilence) {
        m_shownSilence = left;
        const QString caption = QCoreApplication::translate("MonitoringControls", "消音");
        m_silenceButton->setText(left < 0 ? caption
                                          : QCoreApplication::translate("MonitoringControls", "消音 %1")
                                                .arg(durationText(static_cast<double>(left))));
    }

    const int selected = m_display ? m_display->navigation.state().selectedSample : -1;
    const int emphasised = r.emphasised == 1 ? 1 : 0;
    for (int ch : {emphasised, 1 - emphasised}) {
        const auto i = static_cast<std::size_t>(ch);
        const monitoring::ChannelMonitor& c = m_monitor.channel(ch);
        // The change shown beside the digits: of the latest sample live, else of the selected one.
        int delta = kNoDelta;
        // A channel the record does not have counts 0 samples and so shows "Δ --".
        const int count = ch < r.channelCount ? r.sampleCount[i] : 0;
        const int at = live ? count - 1 : selected;
        // A selected sample can lie past the end of a channel with fewer samples; the range check
        // leaves that channel without a value.
        if (!r.sensorCheck && at >= 0 && at < count) {
            const SampleRecord& s = live ? r.latest[i] : r.samples(ch)[static_cast<std::size_t>(at)];
            // Live, the baseline in force now applies; in a stopped record, the one that applied
            // at the selected sample, so that earlier samples keep their own reference. Without a
            // result delta stays kNoDelta; a change of -11.6 is shown as −12.
            const auto change = monitoring::relativeChange(monitoring::usableSto2Percent(s),
                                                           live ? c.baseline() : m_monitor.baselineAt(ch, at));
            if (change) delta = static_cast<int>(std::lround(*change));
        }
        if (delta != m_shownDelta[i]) {
            m_shownDelta[i] = delta;
            m_delta[i]->setText(deltaText(delta));
            m_delta[i]->adjustSize();
            placeDeltaLabels();
        }
        // Alarms belong to a running measurement: when it stops, crossed turns false and the panel
        // is told once to drop the alarm.
        const bool crossed = live && c.anyCrossed();
        if (crossed != m_shownAlarm[i]) {
            m_shownAlarm[i] = crossed;
            if (m_display) m_display->panels.setAlarm(ch, crossed);
        }
    }
    const QString alarms = alarmMessages().join(QStringLiteral("    "));
    if (m_alarmStrip && alarms != m_shownAlarms) {
        m_shownAlarms = alarms;
        m_alarmStrip->setText(alarms);
        m_alarmStrip->setVisible(!alarms.isEmpty());
    }
    // Stands before the comparison of the figures, which may leave the function.
    refreshEpisodeList();

    // The summary's figures as shown (whole seconds, tenths of %·min); its text only when they change.
    std::array<long long, 2 * kMaxChannels> figures{};
    for (int ch = 0; ch < r.channelCount && ch < kMaxChannels; ++ch) {
        const monitoring::ChannelMonitor& c = m_monitor.channel(ch);
        if (!c.limits().lowOn || r.sensorCheck) continue;
        // The 1 marks a channel that is shown: 0.4 s below the limit gives 1, while a channel left
        // out stays 0. With 75.4 s and 2.34 %·min the pair is 76 and 23.
        figures[2 * static_cast<std::size_t>(ch)] = 1 + static_cast<long long>(c.belowLow().seconds());
        figures[2 * static_cast<std::size_t>(ch) + 1] = std::llround(c.belowLow().percentMinutes() * 10.0);
    }
    if (figures == m_shownFigures) return;
    m_shownFigures = figures;
    QStringList parts;
    for (int ch = 0; ch < r.channelCount && ch < kMaxChannels; ++ch) {
        const monitoring::ChannelMonitor& c = m_monitor.channel(ch);
        if (!c.limits().lowOn || r.sensorCheck) continue;
        parts << QStringLiteral("(%1)").arg(ch + 1) +
                     QCoreApplication::translate("MonitoringControls", "下限以下 %1  %2 %·min")
                         .arg(durationText(c.belowLow().seconds()))
                         .arg(c.belowLow().percentMinutes(), 0, 'f', 1);
    }
    const QString summary = parts.join(QStringLiteral("   "));
    // Different figures can still give the same text, as at the first refresh without a low limit,
    // when both texts are empty.
    if (summary != m_shownSummary) {
        m_shownSummary = summary;
        m_summary->setText(summary);
    }
}

void MonitoringControls::placeDeltaLabels() {
    for (QLabel* label : m_delta) placeInLowerLeftCorner(*label);
}

bool MonitoringControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == m_sto2Panels[0] || watched == m_sto2Panels[1]))
        placeDeltaLabels();
    else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("PaintBox1"))
        refresh();
    // false hands the event on to the widget, which still has to resize or paint itself.
    return false;
}

} // namespace mirava
