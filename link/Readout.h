#pragma once

#include <QObject>
#include <QTimer>

namespace mirava {

class GraphDisplay;
class MeasurementControl;
class SensorLink;
class TForm1;

/// The stored-data readout on the upload panel: progress, completion with save and "@CLR",
/// abort on a lost packet, cancel with a save of what arrived, and the close back to idle.
class Readout : public QObject {
    Q_OBJECT
public:
    Readout(TForm1& form, SensorLink& link, MeasurementControl& control, GraphDisplay& display,
            QObject* parent = nullptr);

    /// Sets the upload panel up for a readout that has just been started.
    void start();
    /// Updates the panel and finishes the readout when due; called by decoding and by cancel.
    void CheckProgress();
    /// "キャンセル" while running, "ＯＫ" when finished.
    void UploadOkButtonClick();
    /// Every second while a readout runs: a sensor silent for longer than the silence watch allows
    /// (more than 10 ticks) ends the readout as a lost packet does, and what arrived is offered for
    /// saving.
    void SilenceTick();

private:
    void showProgress(int percent);
    /// Saves what arrived; true when a file was written ("へ出力" shown on the panel).
    bool saveReadout();
    void finished();

    TForm1& m_form;
    SensorLink& m_link;
    MeasurementControl& m_control;
    GraphDisplay& m_display;
    QTimer m_silenceTimer;
};

} // namespace mirava
