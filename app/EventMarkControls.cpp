#include "app/EventMarkControls.h"

#include "dialogs/EventSettingsDialog.h"
#include "remote/EventDoor.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

namespace mirava {

EventMarkControls::EventMarkControls(QWidget& window, QPushButton& eventButton, QToolButton& menuButton,
                                     const SettingsFile& file, Session& session, EventDoor& door,
                                     QStatusBar& statusBar)
    : QObject(&window), m_window(window), m_eventButton(eventButton), m_file(file), m_session(session),
      m_door(door), m_statusBar(statusBar), m_menu(new QMenu(&menuButton)) {
    askSettings = [this](const EventSettings& s) -> std::optional<EventSettings> {
        EventSettingsDialog dialog(s, &m_window);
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
    for (int k = 0; k < kEventLabelSlots; ++k) {
        auto* key = new QShortcut(QKeySequence(Qt::Key_F4 + k), &m_window);
        key->setAutoRepeat(false);
        connect(key, &QShortcut::activated, this, [this, k] { markLabel(k, true); });
    }
    apply(m_file.readEvents());
}

void EventMarkControls::fillMenu() {
    m_menu->clear();
    const bool canMark = m_eventButton.isEnabled() && m_eventButton.isVisible();
    for (int k = 0; k < kEventLabelSlots; ++k) {
        const std::string& label = m_settings.labels[static_cast<std::size_t>(k)];
        if (label.empty()) continue;
        QAction* a = m_menu->addAction(QString::fromStdString(label), this, [this, k] { markLabel(k, false); });
        a->setShortcut(QKeySequence(Qt::Key_F4 + k));
        a->setShortcutContext(Qt::WidgetShortcut); // the window's own keys mark; this only shows them
        a->setEnabled(canMark);
    }
    if (!m_menu->isEmpty()) m_menu->addSeparator();
    m_menu->addAction(QCoreApplication::translate("EventMarkControls", "イベント設定..."), this,
                      [this] { editSettings(); });
}

void EventMarkControls::markLabel(int slot, bool fromKey) {
    if (slot < 0 || slot >= kEventLabelSlots) return;
    const std::string& label = m_settings.labels[static_cast<std::size_t>(slot)];
    if (label.empty() || !m_eventButton.isEnabled() || !m_eventButton.isVisible()) return;
    m_session.markNamedEvent(label, fromKey ? EventSource::Key : EventSource::Button);
}

void EventMarkControls::editSettings() {
    const std::optional<EventSettings> s = askSettings(m_settings);
    if (!s) return;
    m_file.writeEvents(*s);
    apply(m_file.readEvents());
}

void EventMarkControls::apply(const EventSettings& s) {
    const bool reopen = s.doorOpen != m_settings.doorOpen || s.doorPort != m_settings.doorPort || !m_door.isOpen();
    m_settings = s;
    if (!s.doorOpen) {
        if (m_door.isOpen()) {
            m_door.close();
            m_statusBar.clearMessage();
        }
        return;
    }
    if (reopen) {
        if (m_door.open(static_cast<quint16>(s.doorPort)))
            m_statusBar.showMessage(
                QCoreApplication::translate("EventMarkControls", "外部からのイベント入力：127.0.0.1:%1").arg(s.doorPort));
        else
            m_statusBar.showMessage(QCoreApplication::translate("EventMarkControls",
                                                                "外部からのイベント入力を開けません：ポート %1（%2）")
                                        .arg(s.doorPort)
                                        .arg(m_door.errorString()));
    }
}

} // namespace mirava
