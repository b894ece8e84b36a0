/*
 * Turns the event button, the function keys and a popup menu into event marks in the session, and
 * opens or closes the event door by the settings. All marks made here pass canMark() and then
 * markAndConfirm(), which compares the record's event count before and after to learn whether a
 * mark was placed. Settings travel from the file through apply(), both at construction and after
 * the dialog, and the menu is rebuilt from them each time it opens. The window, session, record,
 * door and settings file are held by reference and must outlive this object's use of them.
 */
#include "app/EventMarkControls.h"

#include "app/HelpWindow.h"
#include "dialogs/EventSettingsDialog.h"
#include "record/MeasurementRecord.h"
#include "remote/EventDoor.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace mirava {

EventMarkControls::EventMarkControls(QWidget& window, QPushButton& eventButton, QToolButton& menuButton,
                                     const SettingsFile& file, Session& session, const MeasurementRecord& record,
                                     EventDoor& door, QStatusBar& statusBar)
    : QObject(&window), m_window(window), m_eventButton(eventButton), m_file(file), m_session(session),
      m_record(record), m_door(door), m_statusBar(statusBar), m_doorLabel(new QLabel(&statusBar)), m_menu(new QMenu(&menuButton)), m_confirmationTimer(new QTimer(this)) {
    m_doorLabel->setObjectName(QStringLiteral("DoorLabel"));
    statusBar.addPermanentWidget(m_doorLabel);
    m_doorLabel->hide();
    // The default asks with a modal dialog. It reads helpPages only when it runs, so that may be
    // set after construction.
    askSettings = [this](const EventSettings& s) -> std::optional<EventSettings> {
        EventSettingsDialog dialog(s, &m_window);
        if (helpPages) HelpWindow::addPageKey(dialog, dialog, QStringLiteral("events.html"), helpPages);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.settings();
    };
    menuButton.setMenu(m_menu);
    menuButton.setPopupMode(QToolButton::InstantPopup);
    menuButton.setArrowType(Qt::DownArrow);
    // The arrow says it all; the style's menu indicator would be a second one.
    menuButton.setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menuButton.setToolTip(QCoreApplication::translate("EventMarkControls", "名前付きのイベントを入力します"));
    // The label items are offered while the button could mark.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    // The event keys belong to the window alone: no other shortcut (the menu's items only show
    // them) may make one ambiguous, which would silence it. Held down, a key marks once.
    auto* unnamedKey = new QShortcut(QKeySequence(kUnnamedKey), &m_window);
    unnamedKey->setAutoRepeat(false);
    connect(unnamedKey, &QShortcut::activated, this, [this] { markUnnamed(); });
    for (int k = 0; k < kEventLabelSlots; ++k) {
        // Relies on Qt numbering its function keys consecutively: slot 0 is F4, slot 5 is F9.
        auto* key = new QShortcut(QKeySequence(kFirstLabelKey + k), &m_window);
        key->setAutoRepeat(false);
        connect(key, &QShortcut::activated, this, [this, k] { markLabel(k, true); });
    }
    connect(&m_eventButton, &QPushButton::clicked, this, [this] { markUnnamed(); });

    m_confirmationTimer->setObjectName(QStringLiteral("EventConfirmationTimer"));
    m_confirmationTimer->setSingleShot(true);
    m_confirmationTimer->setInterval(kConfirmationMs);
    connect(m_confirmationTimer, &QTimer::timeout, this, [this] {
        // Given back unless another message has taken the place meanwhile.
        if (m_statusBar.currentMessage() == m_confirmation) m_statusBar.showMessage(m_standingMessage);
        m_confirmation.clear();
    });
    // Comes last because apply() needs the door label made above.
    apply(m_file.readEvents());
}

bool EventMarkControls::canMark() const {
    // Hidden for a sensor check; on the monitor tab it is only out of sight.
    return m_eventButton.isEnabled() && !m_eventButton.isHidden();
}

void EventMarkControls::markAndConfirm(const std::function<bool()>& mark, const std::string& label) {
    const int before = MeasurementRecord::eventCount(m_record.userEvents);
    const bool named = mark();
    // No new event in the record means that the mark was not placed, so nothing is confirmed.
    if (MeasurementRecord::eventCount(m_record.userEvents) == before) return;
    const QString text = !named || label.empty() ? QCoreApplication::translate("EventMarkControls", "イベント")
                                       : QCoreApplication::translate("EventMarkControls", "イベント: %1")
                                             .arg(QString::fromStdString(label));
    // A second mark within the 3 s must not take the first confirmation for the message to give
    // back. With "A" standing, mark 1 stores "A"; mark 2 finds its predecessor's text still shown,
    // keeps "A" and restarts the timer, after which "A" returns. If another message has come up
    // meanwhile, that one is stored instead.
    if (m_confirmation.isEmpty() || m_statusBar.currentMessage() != m_confirmation)
        m_standingMessage = m_statusBar.currentMessage();
    m_confirmation = text;
    m_statusBar.showMessage(text);
    m_confirmationTimer->start();
}

void EventMarkControls::markUnnamed() {
    if (!canMark()) return;
    markAndConfirm(
        [this] {
            m_session.markEvent();
            // False says only that the mark has no name; whether it was placed shows in the event
            // count.
            return false;
        },
        {});
}

void EventMarkControls::fillMenu() {
    m_menu->clear();
    const bool enabled = canMark();
    for (int k = 0; k < kEventLabelSlots; ++k) {
        const std::string& label = m_settings.labels[static_cast<std::size_t>(k)];
        if (label.empty()) continue;
        // The key is shown beside the label (after the tab) but is no shortcut of the item: the
        // window's own key marks, and a second shortcut for it would make both ambiguous.
        QString text = QString::fromStdString(label);
        // A single "&" would be taken as a mnemonic and vanish from the item: "A&B" must be passed
        // as "A&&B".
        text.replace(u'&', QStringLiteral("&&"));
        text += u'\t' + QKeySequence(kFirstLabelKey + k).toString(QKeySequence::NativeText);
        QAction* a = m_menu->addAction(text, this, [this, k] { markLabel(k, false); });
        a->setEnabled(enabled);
    }
    // With no labels set, the settings item stands alone without a line above it.
    if (!m_menu->isEmpty()) m_menu->addSeparator();
    m_menu->addAction(QCoreApplication::translate("EventMarkControls", "イベント設定..."), this,
                      [this] { editSettings(); });
}

void EventMarkControls::markLabel(int slot, bool fromKey) {
    if (slot < 0 || slot >= kEventLabelSlots) return;
    const std::string label = m_settings.labels[static_cast<std::size_t>(slot)];
    if (label.empty()) {
        // An empty slot still marks, and markUnnamed() makes the canMark() check itself.
        markUnnamed();
        return;
    }
    if (!canMark()) return;
    markAndConfirm(
        [&] {
            // Any result other than Placed counts as unnamed; if an event was added all the same,
            // the confirmation leaves the label out.
            return m_session.markNamedEvent(label, fromKey ? EventSource::Key : EventSource::Button).result ==
                   EventMarkOutcome::Result::Placed;
        },
        label);
}

void EventMarkControls::editSettings() {
    const std::optional<EventSettings> s = askSettings(m_settings);
    if (!s) return;
    m_file.writeEvents(*s);
    // Read back rather than taken from the dialog, so the settings in force are the ones the file
    // returns.
    apply(m_file.readEvents());
}

void EventMarkControls::apply(const EventSettings& s) {
    // Must be worked out before m_settings is overwritten. A change of labels alone leaves an open
    // door undisturbed, while a door that failed to open is tried again at each apply().
    const bool reopen = s.doorOpen != m_settings.doorOpen || s.doorPort != m_settings.doorPort || !m_door.isOpen();
    m_settings = s;
    if (!s.doorOpen) {
        if (m_door.isOpen()) m_door.close();
        m_doorLabel->clear();
        m_doorLabel->hide();
        return;
    }
    if (reopen) {
        if (m_door.open(static_cast<quint16>(s.doorPort)))
            m_doorLabel->setText(
                QCoreApplication::translate("EventMarkControls", "外部からのイベント入力：127.0.0.1:%1").arg(s.doorPort));
        else
            m_doorLabel->setText(QCoreApplication::translate("EventMarkControls",
                                                             "外部からのイベント入力を開けません：ポート %1（%2）")
                                     .arg(s.doorPort)
                                     .arg(m_door.errorString()));
        m_doorLabel->show();
    }
}

} // namespace mirava
