#pragma once

#include "session/SessionTypes.h"

#include <QDialog>
#include <QStringList>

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

    /// Fills the list from a connection scan: one line per sensor, three blanks and its device
    /// number. A remembered selection is checked against it at the next showing.
    void setSensorLines(const QStringList& lines);

    /// How the last start failed; empty when it did not.
    const std::optional<StartFailure>& lastFailure() const { return m_lastFailure; }
    /// The second line of the failure message: what the code means and what to try.
    static QString failureAdvice(StartFailure::Reason reason);
    /// The request the dialog's choices make for an operation.
    StartRequest request(Operation operation) const;
    /// Selected sensors, 0..2.
    int selectedCount() const { return m_selectedCount; }
    /// Device number of the sensor selected for a channel (0 or 1); empty at and above
    /// selectedCount().
    QString selectedSensor(int channel) const;
    /// Tissue thickness of a channel (0 or 1) in 0.1 mm, 10..110.
    int thickness(int channel) const;
    /// Sensor auto-off time in minutes (0, 10, 30 or 60), taken from the choice when a measurement
    /// or the settings operation was last asked for; a readout leaves it.
    int autoOffMinutes() const { return m_autoOffMinutes; }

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
    /// Minutes of the item chosen in the auto-off list.
    int chosenAutoOffMinutes() const;

    // The controls; each carries its designer name as objectName.
    QListWidget* m_sensorList = nullptr;         ///< ListBox1
    QLabel* m_selectionCountLabel = nullptr;     ///< Label7
    QComboBox* m_rateBox = nullptr;              ///< ComboBox1
    std::array<QLineEdit*, 2> m_thicknessEdit{}; ///< Edit1, Edit2
    std::array<UpDown*, 2> m_thicknessArrows{};  ///< UpDown1, UpDown2
    QLabel* m_secondThicknessLabel = nullptr;    ///< Label4
    QComboBox* m_accRangeBox = nullptr;          ///< ComboBox2
    QComboBox* m_gyrRangeBox = nullptr;          ///< ComboBox3
    QComboBox* m_autoOffBox = nullptr;           ///< ComboBox4
    QGroupBox* m_storedModeGroup = nullptr;      ///< GroupBox1
    QPushButton* m_settingsButton = nullptr;     ///< SetButton
    QPushButton* m_readoutButton = nullptr;      ///< UploadButton
    QGroupBox* m_realModeGroup = nullptr;        ///< GroupBox2
    QCheckBox* m_sensorCheckBox = nullptr;       ///< CheckBox1
    QPushButton* m_okButton = nullptr;           ///< OkButton
    QPushButton* m_cancelButton = nullptr;       ///< CancelButton

    int m_selectedCount = 0;
    /// Device numbers of the selected sensors, entry i for channel i; empty at and above the count.
    std::array<QString, 2> m_selectedSensors;
    /// In 0.1 mm per channel.
    std::array<int, 2> m_thickness{30, 30};
    int m_autoOffMinutes = 0;
    /// Set while a start runs its steps: the buttons and closing do nothing meanwhile.
    bool m_running = false;
    /// The operation asked for last.
    Operation m_operation = Operation::Measure;
    std::optional<StartFailure> m_lastFailure;

    const SettingsFile& m_settings;
    Prompts& m_prompts;
};

} // namespace mirava
