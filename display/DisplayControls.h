#pragma once

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QWidget;

namespace mirava {

/// The main window's controls the display drives, by their designer names. Not owned: the main
/// window creates them and keeps them for the whole run. Panels with a caption are QLabels (a
/// QLabel is a QFrame, so it carries the sunken bevel and a background colour).
struct DisplayControls {
    QWidget* PaintBox1 = nullptr; ///< the graph area inside Panel1
    QScrollBar* ScrollBar1 = nullptr;
    QComboBox* AveComboBox = nullptr;
    QComboBox* AmpComboBox = nullptr;
    QComboBox* DataComboBox = nullptr;
    QComboBox* SensorComboBox = nullptr;
    QPushButton* CHselButton = nullptr;
    QLabel* Data1NameLabel = nullptr;
    QLabel* Data1Panel = nullptr;
    QLabel* Data12Panel = nullptr;
    QLabel* Data2NameLabel = nullptr;
    QLabel* Data2Panel = nullptr;
    QLabel* Data22Panel = nullptr;
    QLabel* BattPanel1 = nullptr;
    QLabel* BattPanel2 = nullptr;
    QLabel* MsgPanel = nullptr;
    QWidget* UploadPanel = nullptr; ///< readout panel, kept centred on the graph
    QLabel* TimeLabel = nullptr;
};

} // namespace mirava
