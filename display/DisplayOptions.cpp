/*
 * Turns choices in the display lists and clicks on the channel button into a repaint of the graph
 * area. The emphasised channel is kept in the record itself, so the button, the panels and other
 * readers of the record share one value; a change of channel or data type also updates the data
 * panels first.
 */
#include "display/DisplayOptions.h"

#include "display/Panels.h"
#include "record/MeasurementRecord.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

namespace mirava {

DisplayOptions::DisplayOptions(MeasurementRecord& record, const DisplayControls& controls, Panels& panels,
                               QObject* parent)
    : QObject(parent), m_record(record), m_c(controls), m_panels(panels) {}

void DisplayOptions::repaint() {
    m_c.PaintBox1->update();
}

void DisplayOptions::AveComboBoxChange() {
    repaint();
}
void DisplayOptions::AmpComboBoxChange() {
    repaint();
}
void DisplayOptions::SensorComboBoxChange() {
    repaint();
}

void DisplayOptions::DataComboBoxChange() {
    m_panels.SetDataPanel();
    repaint();
}

// Wraps to 0 after the last channel: with two channels 0, 1, 0; with one it stays at 0. The
// caption counts from 1.
void DisplayOptions::CHselButtonClick() {
    m_record.emphasised = m_record.emphasised + 1 < m_record.channelCount ? m_record.emphasised + 1 : 0;
    m_c.CHselButton->setText(QString::asprintf("CH%1d", m_record.emphasised + 1));
    m_panels.SetDataPanel();
    repaint();
}

void DisplayOptions::resetChannelButton() {
    m_record.emphasised = 0;
    m_c.CHselButton->setEnabled(m_record.channelCount == 2);
    m_c.CHselButton->setText(QStringLiteral("CH1"));
}

// To be called once: a second call would connect every handler twice, and a click would then
// advance two channels, back to the same one in a two-channel record.
void DisplayOptions::install() {
    connect(m_c.AveComboBox, &QComboBox::activated, this, [this] { AveComboBoxChange(); });
    connect(m_c.AmpComboBox, &QComboBox::activated, this, [this] { AmpComboBoxChange(); });
    connect(m_c.DataComboBox, &QComboBox::activated, this, [this] { DataComboBoxChange(); });
    connect(m_c.SensorComboBox, &QComboBox::activated, this, [this] { SensorComboBoxChange(); });
    connect(m_c.CHselButton, &QPushButton::clicked, this, [this] { CHselButtonClick(); });
}

} // namespace mirava
