#pragma once

#include "display/DisplayControls.h"

#include <functional>

namespace mirava {

class MeasurementRecord;

/// The numeric, message and battery panels beside and over the graph. Each method recomputes what
/// it shows from the record (through PanelText) and applies it to the controls; the panels keep no
/// state of their own.
class Panels {
public:
    /// live: tells whether a real-mode measurement is running (the connect button reads "切断").
    Panels(MeasurementRecord& record, const DisplayControls& controls, std::function<bool()> live);

    /// Colours, the Hb caption and which numeric panels are shown.
    void SetDataPanel();
    /// The numbers of the four numeric panels.
    void UpdateDataPanel();
    /// The message panel over the graph.
    void UpdateMessagePanel();
    /// The two battery panels.
    void UpdateBattPanel();

private:
    MeasurementRecord& m_record;
    DisplayControls m_c;
    std::function<bool()> m_live;
};

} // namespace mirava
