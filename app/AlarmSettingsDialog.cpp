/*
 * Builds a form with one column of limits per channel and a single delay, and converts between
 * those widgets and an AlarmSettings value. The constructor creates the widgets, setSettings()
 * fills them and settings() reads them back; the widgets are the sole store, so there is no second
 * copy to keep in step. All three depend on the same order of the limits in m_rows: low, relative,
 * high.
 */
#include "app/AlarmSettingsDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace mirava {

AlarmSettingsDialog::AlarmSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AlarmSettingsDialog"));
    setWindowTitle(QCoreApplication::translate("AlarmSettingsDialog", "警報設定"));
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    const std::array<QString, 3> names{QCoreApplication::translate("AlarmSettingsDialog", "StO2 下限 [%]"),
                                       QCoreApplication::translate("AlarmSettingsDialog", "ベースラインからの低下 [%]"),
                                       QCoreApplication::translate("AlarmSettingsDialog", "StO2 上限 [%]")};
    grid->addWidget(new QLabel(QStringLiteral("(1)"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(2)"), this), 0, 2);
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Grid row 0 holds the channel headings, so limit k goes in row k + 1 and the delay
        // follows in row 4.
        const int row = static_cast<int>(k) + 1;
        grid->addWidget(new QLabel(names[k], this), row, 0);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            Row& r = m_rows[ch][k];
            auto* cell = new QWidget(this);
            auto* line = new QHBoxLayout(cell);
            line->setContentsMargins(0, 0, 0, 0);
            r.on = new QCheckBox(cell);
            // Object names count channels from 1 but limits from 0: the high limit (k = 2) of the
            // second channel is "AlarmOn2_2".
            r.on->setObjectName(QStringLiteral("AlarmOn%1_%2").arg(ch + 1).arg(k));
            r.value = new QSpinBox(cell);
            r.value->setObjectName(QStringLiteral("AlarmValue%1_%2").arg(ch + 1).arg(k));
            // The fall from the baseline (k == 1) takes 1 to 99; the two absolute limits take 0 to
            // 100.
            r.value->setRange(k == 1 ? 1 : 0, k == 1 ? 99 : 100);
            line->addWidget(r.on);
            line->addWidget(r.value);
            grid->addWidget(cell, row, static_cast<int>(ch) + 1);
        }
    }
    grid->addWidget(new QLabel(QCoreApplication::translate("AlarmSettingsDialog", "遅延 [s]"), this), 4, 0);
    m_delay = new QSpinBox(this);
    m_delay->setObjectName(QStringLiteral("AlarmDelay"));
    m_delay->setRange(0, monitoring::AlarmSettings::kMaxDelaySeconds);
    grid->addWidget(m_delay, 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void AlarmSettingsDialog::setSettings(const monitoring::AlarmSettings& s) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const monitoring::ChannelLimits& c = s.channel[ch];
        const std::array<std::pair<bool, double>, 3> values{
            std::pair{c.lowOn, c.lowPercent}, std::pair{c.relativeOn, c.relativePercent},
            std::pair{c.highOn, c.highPercent}};
        for (std::size_t k = 0; k < 3; ++k) {
            m_rows[ch][k].on->setChecked(values[k].first);
            // The boxes hold whole percents, so 59.5 appears as 60 and settings() then returns 60.
            // QSpinBox pulls a value outside its range to the nearer end.
            m_rows[ch][k].value->setValue(static_cast<int>(std::lround(values[k].second)));
        }
    }
    m_delay->setValue(s.delaySeconds);
}

// The number is read even where its box is unchecked, so a limit that is switched off keeps its
// value for when it is switched on again.
monitoring::AlarmSettings AlarmSettingsDialog::settings() const {
    monitoring::AlarmSettings s;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        monitoring::ChannelLimits& c = s.channel[ch];
        c.lowOn = m_rows[ch][0].on->isChecked();
        c.lowPercent = m_rows[ch][0].value->value();
        c.relativeOn = m_rows[ch][1].on->isChecked();
        c.relativePercent = m_rows[ch][1].value->value();
        c.highOn = m_rows[ch][2].on->isChecked();
        c.highPercent = m_rows[ch][2].value->value();
    }
    s.delaySeconds = m_delay->value();
    return s;
}

} // namespace mirava
