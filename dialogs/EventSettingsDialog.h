#pragma once

#include "app/SettingsFile.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace mirava {

/// "イベント設定": the six event labels (keys F4 to F9) and the event door (on or off, its port).
/// Shows the settings given; settings() reads what the user made of them. A label that cannot be an
/// event label (eventLabelFault) is refused: the line below the labels says which key's label and
/// why, as soon as it is typed, and "OK" keeps the dialog open on that label.
class EventSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit EventSettingsDialog(const EventSettings& settings, QWidget* parent = nullptr);
    EventSettings settings() const;
    /// "OK": closes the dialog unless a label is refused.
    void accept() override;

private:
    /// Shows the first refused label's reason; its slot, or -1 when every label is accepted.
    int showProblem();

    std::array<QLineEdit*, kEventLabelSlots> m_labels{};
    QCheckBox* m_doorOpen = nullptr;
    QSpinBox* m_port = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace mirava
