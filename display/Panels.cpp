/*
 * Asks PanelText what each panel should say and look like and copies the answer to the Qt labels.
 * Optional values that come back empty leave the label as it was. The StO2 digits have two sources
 * of colour, the palette from SetDataPanel() and the alarm flags from setAlarm(); both methods
 * store their part and then call applySto2Colours(), so neither undoes the other.
 */
#include "display/Panels.h"

#include "graph/PanelText.h"
#include "display/QtColours.h"
#include "record/MeasurementRecord.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

namespace mirava {

namespace {

// The alarm colour of watching (red, as the panels' own urgent messages).
constexpr Rgb kAlarmPanelColour = colour::kRed;

// A message of the message panel is a channel prefix "(1)" or "(2)" and a text of the Qt-free
// panel logic; the prefix stays, the text is translated.
QString translatedMessage(const std::string& text) {
    // With "(1)text" the split is at 3 and only "text" is looked up; a string of three characters
    // or fewer has no prefix and is looked up whole. The size test comes first and guards the
    // indexing.
    constexpr std::size_t kPrefix = 3;
    const bool prefixed = text.size() > kPrefix && text[0] == '(' && text[2] == ')';
    const std::size_t start = prefixed ? kPrefix : 0;
    return QString::fromStdString(text.substr(0, start)) +
           QCoreApplication::translate("PanelText", text.c_str() + start);
}

} // namespace

// The palette is worked out here already, so palette() is usable before the first SetDataPanel();
// no label is touched yet.
Panels::Panels(MeasurementRecord& record, const DisplayControls& controls, const ViewState& view,
               std::function<bool()> live)
    : m_record(record), m_c(controls), m_view(view), m_live(std::move(live)),
      m_palette(PanelText::dataPanelLook(record, controls.DataComboBox->currentIndex(),
                                         controls.DataComboBox->currentText().toStdString())) {}

void Panels::SetDataPanel() {
    m_palette = PanelText::dataPanelLook(m_record, m_c.DataComboBox->currentIndex(),
                                         m_c.DataComboBox->currentText().toStdString());
    const auto& look = m_palette;
    // Reads m_palette, so it must come after the assignment above; a channel in alarm keeps its
    // red.
    applySto2Colours();
    setFontColour(m_c.Data2Panel, look.hbColour[0]);
    setFontColour(m_c.Data22Panel, look.hbColour[1]);
    m_c.Data2NameLabel->setText(QString::fromStdString(look.hbTitle));
    setFontColour(m_c.Data2NameLabel, look.hbTitleColour);
    setFontColour(m_c.Data1NameLabel, look.sto2TitleColour);
    for (QWidget* w : {static_cast<QWidget*>(m_c.Data1NameLabel), static_cast<QWidget*>(m_c.Data2NameLabel),
                       static_cast<QWidget*>(m_c.Data1Panel), static_cast<QWidget*>(m_c.Data2Panel)})
        w->setVisible(look.namesVisible);
    m_c.Data12Panel->setVisible(look.secondVisible);
    m_c.Data22Panel->setVisible(look.secondVisible);
}

void Panels::UpdateDataPanel() {
    const auto texts = PanelText::dataPanelTexts(m_record, m_live(), m_c.DataComboBox->currentIndex(),
                                                 m_view.selectedSample);
    const std::array<QLabel*, 2> sto2 = {m_c.Data1Panel, m_c.Data12Panel};
    const std::array<QLabel*, 2> hb = {m_c.Data2Panel, m_c.Data22Panel};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        if (texts.sto2[ch]) sto2[ch]->setText(QString::fromStdString(*texts.sto2[ch]));
        if (texts.hb[ch]) hb[ch]->setText(QString::fromStdString(*texts.hb[ch]));
    }
}

void Panels::UpdateMessagePanel() {
    const auto look = PanelText::messagePanel(m_record, m_live());
    if (look.colour) setPanelColour(m_c.MsgPanel, *look.colour);
    const QString text = translatedMessage(look.text);
    m_c.MsgPanel->setText(text);
    // A message is shown even when the look says hidden; an empty panel shows only when the look
    // asks for it.
    m_c.MsgPanel->setVisible(look.visible || !text.isEmpty());
}

void Panels::setAlarm(int ch, bool crossed) {
    // Channels other than 0 and 1 are ignored, and an unchanged state returns early, so the
    // colours are set only when an alarm flips.
    if (ch < 0 || ch > 1 || m_alarm[static_cast<std::size_t>(ch)] == crossed) return;
    m_alarm[static_cast<std::size_t>(ch)] = crossed;
    applySto2Colours();
}

void Panels::applySto2Colours() {
    setFontColour(m_c.Data1Panel, m_alarm[0] ? kAlarmPanelColour : m_palette.sto2Colour[0]);
    setFontColour(m_c.Data12Panel, m_alarm[1] ? kAlarmPanelColour : m_palette.sto2Colour[1]);
}

void Panels::UpdateBattPanel() {
    const auto looks = PanelText::battPanels(m_record, m_live());
    const std::array<QLabel*, 2> panels = {m_c.BattPanel1, m_c.BattPanel2};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        if (looks[ch].text) panels[ch]->setText(QString::fromStdString(*looks[ch].text));
        if (looks[ch].colour) setPanelColour(panels[ch], *looks[ch].colour);
        // Set on each call, unlike text and colour, which may keep their last value.
        panels[ch]->setVisible(looks[ch].visible);
    }
}

} // namespace mirava
