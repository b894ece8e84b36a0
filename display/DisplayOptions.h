#pragma once

#include "display/DisplayControls.h"

#include <QObject>

namespace mirava {

class MeasurementRecord;
class Panels;

/// The four display lists and the channel button above the graph. Each choice takes effect at once
/// by a repaint; the graph reads the lists' indexes at every paint, so nothing else is kept here.
class DisplayOptions : public QObject {
    Q_OBJECT
public:
    DisplayOptions(MeasurementRecord& record, const DisplayControls& controls, Panels& panels,
                   QObject* parent = nullptr);

    void AveComboBoxChange();
    void AmpComboBoxChange();
    void DataComboBoxChange();
    void SensorComboBoxChange();
    /// Emphasises the next channel of the record, or channel 0 after the last.
    void CHselButtonClick();
    /// A measurement starts or a file is opened: the button is enabled for a two-channel record,
    /// disabled otherwise, and reads "CH1" with channel 0 emphasised.
    void resetChannelButton();

    /// Connects the handlers to the user's choices (`activated`, so that selecting a stored index
    /// while the window is shown runs no handler) and the button's clicks.
    void install();

private:
    void repaint();

    MeasurementRecord& m_record;
    DisplayControls m_c;
    Panels& m_panels;
};

} // namespace mirava
