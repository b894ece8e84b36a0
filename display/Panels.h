#pragma once

#include "display/DisplayControls.h"
#include "graph/PanelText.h"
#include "graph/ViewState.h"

#include <QString>

#include <array>
#include <functional>

namespace mirava {

class MeasurementRecord;

/// The numeric, message and battery panels beside and over the graph. Each method recomputes what
/// it shows from the record and the view (through PanelText) and applies it to the controls. The
/// one state they keep is the palette (colours and the Hb caption) that SetDataPanel decides: the
/// graph draws its traces and titles in it too.
class Panels {
public:
    /// live: tells whether a real-mode measurement is running (the connect button reads "切断");
    /// view: the graph's view state (the selected sample).
    Panels(MeasurementRecord& record, const DisplayControls& controls, const ViewState& view,
           std::function<bool()> live);

    /// Colours, the Hb caption and which numeric panels are shown.
    void SetDataPanel();
    /// The palette of the numeric panels and the graph's traces and titles, as SetDataPanel last
    /// decided it (before that, the one of the data list's current choice).
    const PanelText::DataPanelLook& palette() const { return m_palette; }
    /// The numbers of the four numeric panels.
    void UpdateDataPanel();
    /// The message panel over the graph.
    void UpdateMessagePanel();
    /// The two battery panels.
    void UpdateBattPanel();

    /// Watching: the StO2 digits of channel ch in the alarm colour while one of its limits is
    /// crossed. (Watching's messages have a strip of their own; the message panel keeps the link's.)
    void setAlarm(int ch, bool crossed);

private:
    MeasurementRecord& m_record;
    DisplayControls m_c;
    const ViewState& m_view;
    std::function<bool()> m_live;
    PanelText::DataPanelLook m_palette;
    std::array<bool, 2> m_alarm{};

    void applySto2Colours();
};

} // namespace mirava
