#pragma once

#include "app/SettingsFile.h"

#include <QObject>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;
class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;

namespace mirava {

class EventDoor;
class MeasurementRecord;
class Session;

/// Event marks in the main window: the button "イベント" and F2 mark an unnamed event, the keys F4
/// to F9 an event named by label 1 to 6 (unnamed where the label is empty), the menu beside
/// "イベント" offers the same labels and the settings ("イベント設定..."), and the event door is
/// opened or closed as the settings say. The keys act whenever the main window is active, whatever
/// has the focus in it; every mark placed from the window is confirmed in the status bar for a
/// moment. The labels and the door's settings are kept in the settings file; marks go to the session.
class EventMarkControls : public QObject {
    Q_OBJECT
public:
    /// How long a mark's confirmation stays in the status bar.
    static constexpr int kConfirmationMs = 3000;
    /// The unnamed event's key; the label keys follow from F4.
    static constexpr Qt::Key kUnnamedKey = Qt::Key_F2;
    static constexpr Qt::Key kFirstLabelKey = Qt::Key_F4;

    EventMarkControls(QWidget& window, QPushButton& eventButton, QToolButton& menuButton, const SettingsFile& file,
                      Session& session, const MeasurementRecord& record, EventDoor& door, QStatusBar& statusBar);

    /// Marks an event named by label slot (0..5) when the event button could mark one now; an
    /// unnamed one where the slot has no label.
    void markLabel(int slot, bool fromKey);
    /// Marks an unnamed event when the event button could mark one now.
    void markUnnamed();
    /// "イベント設定...": asks for the settings, keeps and applies them unless cancelled.
    void editSettings();
    /// Shows the settings dialog; tests answer instead. Nothing: cancelled.
    std::function<std::optional<EventSettings>(const EventSettings&)> askSettings;
    /// The help pages' folder in the user's language (F1 in the settings dialog shows its page).
    std::function<QString()> helpPages;
    /// Takes the settings: the menu's labels and the door.
    void apply(const EventSettings& s);
    const EventSettings& settings() const { return m_settings; }
    QMenu* menu() const { return m_menu; }

private:
    void fillMenu();
    /// Whether the event button could mark now (it may lie on the tab not shown).
    bool canMark() const;
    /// Runs mark and, when it placed a mark, says so in the status bar: "イベント: label" when mark
    /// says it was named label, else "イベント".
    void markAndConfirm(const std::function<bool()>& mark, const std::string& label);

    QWidget& m_window;
    QPushButton& m_eventButton;
    const SettingsFile& m_file;
    Session& m_session;
    const MeasurementRecord& m_record;
    EventDoor& m_door;
    QStatusBar& m_statusBar;
    /// The door's state: a permanent widget of the status bar, so that no message (a confirmation,
    /// a menu's status tip, the journal's warning) takes its place.
    QLabel* m_doorLabel;
    QMenu* m_menu;
    EventSettings m_settings;
    QTimer* m_confirmationTimer;
    QString m_confirmation;    ///< the confirmation shown, while it is
    QString m_standingMessage; ///< the status bar's message it covers, given back after it
};

} // namespace mirava
