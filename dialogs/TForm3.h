#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace mirava {

class MeasurementStarter;
class Prompts;
class SettingsFile;
class UpDown;

/// The connection dialog: the user picks up to two sensors from the list the connection scan
/// filled, and the measurement settings, then starts a real-mode measurement, a stored-data
/// readout or a stored-mode setting through the main window. Created once; its selection and
/// control states carry over from one showing to the next.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(const SettingsFile& settings, Prompts& prompts, QWidget* parent = nullptr);

    /// The main window's side of the three operations; without one every start fails.
    void setStarter(MeasurementStarter* starter) { m_starter = starter; }

    static constexpr int kThickMin = 10;  ///< 1.0 mm
    static constexpr int kThickMax = 110; ///< 11.0 mm

    /// Result of the last Start: 16 x failing sensor index + failure code.
    std::uint32_t Status = 0;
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

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void createControls();
    void applyButtonState();
    void showCount();
    void showFailure();
    bool start(int mode);
    /// Asks the main window before a start that replaces its record.
    bool mayReplaceRecord();

    /// Set while an operation waits for the sensors: the buttons and closing do nothing meanwhile.
    struct Running {
        explicit Running(bool& flag) : m_flag(flag) { m_flag = true; }
        ~Running() { m_flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        bool& m_flag;
    };
    bool m_running = false;
    /// Minutes of the chosen auto-off item.
    int autoOffMinutes() const;

    const SettingsFile& m_settings;
    Prompts& m_prompts;
    MeasurementStarter* m_starter = nullptr;
};

} // namespace mirava
