#pragma once

#include "app/SettingsFile.h"

#include <QObject>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;

namespace mirava {

class EventDoor;
class Session;

/// Named events in the main window: the keys F4 to F9 mark an event named by label 1 to 6, the menu
/// beside "イベント" offers the same labels and the settings ("イベント設定..."), and the event door
/// is opened or closed as the settings say. The labels and the door's settings are kept in the
/// settings file. Marks go to the session; F2 and the button itself stay the unnamed event.
class EventMarkControls : public QObject {
    Q_OBJECT
public:
    EventMarkControls(QWidget& window, QPushButton& eventButton, QToolButton& menuButton, const SettingsFile& file,
                      Session& session, EventDoor& door, QStatusBar& statusBar);

    /// Marks an event named by label slot (0..5) when the event button could mark one now and the
    /// slot has a label.
    void markLabel(int slot, bool fromKey);
    /// "イベント設定...": asks for the settings, keeps and applies them unless cancelled.
    void editSettings();
    /// Shows the settings dialog; tests answer instead. Nothing: cancelled.
    std::function<std::optional<EventSettings>(const EventSettings&)> askSettings;
    /// Takes the settings: the menu's labels and the door.
    void apply(const EventSettings& s);
    const EventSettings& settings() const { return m_settings; }
    QMenu* menu() const { return m_menu; }

private:
    void fillMenu();

    QWidget& m_window;
    QPushButton& m_eventButton;
    const SettingsFile& m_file;
    Session& m_session;
    EventDoor& m_door;
    QStatusBar& m_statusBar;
    QMenu* m_menu;
    EventSettings m_settings;
};

} // namespace mirava
