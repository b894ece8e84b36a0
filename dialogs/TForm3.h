#pragma once

#include "session/SessionTypes.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace mirava {

class Prompts;
class SettingsFile;
class UpDown;

/// The connection dialog: the user picks up to two sensors from the list the connection scan
/// filled, and the measurement settings, then starts a real-mode measurement, a stored-data
/// readout or a stored-mode setting: it hands the session a typed request (startRequested) and shows
/// the outcome the session tells (startSucceeded, showStartFailure). While the session runs a step
/// of a start, the dialog's buttons and closing do nothing. Created once; its selection and control
/// states carry over from one showing to the next.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(const SettingsFile& settings, Prompts& prompts, QWidget* parent = nullptr);

    static constexpr int kThickMin = 10;  ///< 1.0 mm
    static constexpr int kThickMax = 110; ///< 11.0 mm

    /// How the last start failed; empty when it did not.
    const std::optional<StartFailure>& lastFailure() const { return m_lastFailure; }
    /// The request the dialog's choices make for an operation.
    StartRequest request(Operation operation) const;
    /// Selected sensors, 0..2.
    int Count = 0;
    /// Device numbers of the selected sensors, entry i for channel i; empty at and above Count.
    std::array<QString, 2> SelItemText;
    /// Tissue thickness per channel in 0.1 mm, 10..110.
    std::array<int, 2> Thick{30, 30};
    /// Sensor auto-off time in minutes: 0, 10, 30 or 60.
    int AutoOffTime = 0;

    void FormCreate();
    /// Runs once per showing (not when the window system shows it again after minimising).
    void FormShow();
    /// Runs on every closing, whatever closed the dialog.
    void FormClose();
    void ListBox1Click();
    /// The position change request of either up-down; tag tells the channel.
    bool UpDown1ChangingEx(int tag, int newPosition);
    void SetButtonClick();
    void UploadButtonClick();
    void OkButtonClick();
    void CancelButtonClick();
    void ListRemake();

    QLabel* Label1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    UpDown* UpDown2 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* SetButton = nullptr;
    QPushButton* UploadButton = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

signals:
    /// The user asked for an operation with these choices.
    void startRequested(const mirava::StartRequest& request);

public slots:
    void done(int result) override;
    /// The session's state: while a start runs its steps, the dialog waits.
    void showSessionState(mirava::SessionState state);
    /// A start succeeded: a measurement or readout closes the dialog; the settings operation
    /// names the sensors it set.
    void startSucceeded(mirava::Operation operation);
    /// A start failed: names the sensor and the code.
    void showStartFailure(const mirava::StartFailure& failure);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void createControls();
    void applyButtonState();
    void showCount();
    void start(Operation operation);

    /// Set while a start runs its steps: the buttons and closing do nothing meanwhile.
    bool m_running = false;
    /// The operation asked for last.
    Operation m_operation = Operation::Measure;
    std::optional<StartFailure> m_lastFailure;
    /// Minutes of the chosen auto-off item.
    int autoOffMinutes() const;

    const SettingsFile& m_settings;
    Prompts& m_prompts;
};

} // namespace mirava
