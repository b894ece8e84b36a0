#pragma once

#include "app/SettingsFile.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace mirava {

/// "イベント設定": the six event labels (keys F4 to F9) and the event door (on or off, its port).
/// Shows the settings given; settings() reads what the user made of them (labels that are not valid
/// read as empty).
class EventSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit EventSettingsDialog(const EventSettings& settings, QWidget* parent = nullptr);
    EventSettings settings() const;

private:
    std::array<QLineEdit*, kEventLabelSlots> m_labels{};
    QCheckBox* m_doorOpen = nullptr;
    QSpinBox* m_port = nullptr;
};

} // namespace mirava
