#pragma once

#include "monitoring/Monitor.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QSpinBox;

namespace mirava {

/// "警報設定": the alarm limits of both channels and the delay. Shown window-modal with open(), so
/// samples keep arriving and nothing waits for it; the settings are taken when it is accepted.
class AlarmSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlarmSettingsDialog(QWidget* parent);

    void setSettings(const monitoring::AlarmSettings& s);
    monitoring::AlarmSettings settings() const;

private:
    struct Row {
        QCheckBox* on = nullptr;
        QSpinBox* value = nullptr;
    };
    /// Per channel: low, relative, high.
    std::array<std::array<Row, 3>, 2> m_rows{};
    QSpinBox* m_delay = nullptr;
};

} // namespace mirava
