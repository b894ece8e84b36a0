#include "dialogs/TForm3.h"

#include "app/SettingsFile.h"
#include "dialogs/UpDown.h"
#include "prompts/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

namespace mirava {

namespace {

/// Length of a list line's selection mark: "   ", "(1)" or "(2)".
constexpr int kMarkLength = 3;

QString deviceNumberOf(const QString& line) {
    return line.mid(kMarkLength);
}

QString selectionMark(int n) {
    return QStringLiteral("(%1)").arg(n);
}

/// Every control keeps its designer name as objectName, by which tests and tools find it.
template <class W> W* named(W* widget, const char* designerName) {
    widget->setObjectName(QLatin1String(designerName));
    return widget;
}

QLabel* makeLabel(const QString& text, QWidget* parent, QRect r) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(r);
    return label;
}

QComboBox* makeList(const QStringList& items, const QString& hint, QWidget* parent, QRect r) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setToolTip(hint);
    box->setGeometry(r);
    return box;
}

QLineEdit* makeThickEdit(const QString& hint, QWidget* parent, QRect r) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    edit->setToolTip(hint);
    edit->setGeometry(r);
    return edit;
}

QPushButton* makeButton(const QString& caption, const QString& hint, QWidget* parent, QRect r) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    button->setGeometry(r);
    button->setAutoDefault(false);
    return button;
}

/// The sensor list. Taking the keyboard focus, a list makes its first line current, which the
/// style draws highlighted although no sensor is selected; this one stays without a current line
/// until the user picks one.
class SensorList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent* e) override {
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(e);
        if (!hadCurrent && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
    }
};

} // namespace

TForm3::TForm3(const SettingsFile& settings, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_prompts(prompts) {
    setWindowTitle(QCoreApplication::translate("TForm3", "接続"));
    createControls();
    setFixedSize(440, 330);
    FormCreate();
}

void TForm3::createControls() {
    named(makeLabel(QCoreApplication::translate("TForm3", "接続先："), this, {16, 10, 150, 18}), "Label1");
    m_sensorList = named(new SensorList(this), "ListBox1");
    m_sensorList->setToolTip(QCoreApplication::translate("TForm3", "接続する機器を選択します"));
    m_sensorList->setGeometry(16, 30, 160, 150);
    QFont mono = m_sensorList->font();
    // The selection marks line up only in a fixed-pitch font.
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(13);
    m_sensorList->setFont(mono);
    connect(m_sensorList, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    m_selectionCountLabel = named(makeLabel(QString(), this, {16, 186, 180, 18}), "Label7");

    named(makeLabel(QCoreApplication::translate("TForm3", "測定レート："), this, {196, 14, 96, 18}),
          "Label2");
    m_rateBox = named(makeList({QCoreApplication::translate("TForm3", "０．０５秒"),
                                QCoreApplication::translate("TForm3", "０．１秒"),
                                QCoreApplication::translate("TForm3", "０．２秒"),
                                QCoreApplication::translate("TForm3", "０．５秒"),
                                QCoreApplication::translate("TForm3", "１．０秒"),
                                QCoreApplication::translate("TForm3", "５．０秒")},
                               QCoreApplication::translate("TForm3", "測定レートを選択します"), this,
                               {296, 10, 112, 24}),
                      "ComboBox1");

    named(makeLabel(QCoreApplication::translate("TForm3", "介在物厚：(1)"), this, {196, 44, 96, 18}),
          "Label3");
    m_thicknessEdit[0] =
        named(makeThickEdit(QCoreApplication::translate("TForm3", "ＣＨ１の脂肪厚を入力します"), this,
                            {296, 40, 72, 24}),
              "Edit1");
    m_thicknessArrows[0] = named(new UpDown(0, kThickMax, this), "UpDown1");
    m_thicknessArrows[0]->setGeometry(368, 40, 18, 24);
    m_thicknessArrows[0]->onChanging = [this](int p) { return UpDown1ChangingEx(0, p); };

    m_secondThicknessLabel = named(makeLabel(QStringLiteral("(2)"), this, {266, 74, 26, 18}), "Label4");
    m_secondThicknessLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_thicknessEdit[1] =
        named(makeThickEdit(QCoreApplication::translate("TForm3", "ＣＨ２の脂肪厚を入力します"), this,
                            {296, 70, 72, 24}),
              "Edit2");
    m_thicknessArrows[1] = named(new UpDown(0, kThickMax, this), "UpDown2");
    m_thicknessArrows[1]->setGeometry(368, 70, 18, 24);
    m_thicknessArrows[1]->onChanging = [this](int p) { return UpDown1ChangingEx(1, p); };

    named(makeLabel(QCoreApplication::translate("TForm3", "加速度レンジ："), this, {196, 106, 96, 18}),
          "Label5");
    m_accRangeBox =
        named(makeList({QCoreApplication::translate("TForm3", "±２Ｇ"),
                        QCoreApplication::translate("TForm3", "±４Ｇ"),
                        QCoreApplication::translate("TForm3", "±８Ｇ"),
                        QCoreApplication::translate("TForm3", "±１６Ｇ")},
                       QCoreApplication::translate("TForm3", "加速度センサーの測定レンジを選択します"), this,
                       {296, 102, 112, 24}),
              "ComboBox2");
    named(makeLabel(QCoreApplication::translate("TForm3", "角速度レンジ："), this, {196, 136, 96, 18}),
          "Label6");
    m_gyrRangeBox =
        named(makeList({QStringLiteral("±125°/s"), QStringLiteral("±250°/s"), QStringLiteral("±500°/s"),
                        QStringLiteral("±1000°/s"), QStringLiteral("±2000°/s")},
                       QCoreApplication::translate("TForm3", "角速度センサーの測定レンジを選択します"), this,
                       {296, 132, 112, 24}),
              "ComboBox3");
    named(makeLabel(QCoreApplication::translate("TForm3", "オートオフ："), this, {196, 166, 96, 18}),
          "Label8");
    m_autoOffBox = named(makeList({QCoreApplication::translate("TForm3", "無効"),
                                   QCoreApplication::translate("TForm3", "１０分"),
                                   QCoreApplication::translate("TForm3", "３０分"),
                                   QCoreApplication::translate("TForm3", "１時間")},
                                  QCoreApplication::translate("TForm3", "機器タップ検出条件を選択します"),
                                  this, {296, 162, 112, 24}),
                         "ComboBox4");

    m_storedModeGroup =
        named(new QGroupBox(QCoreApplication::translate("TForm3", "蓄積モード操作"), this), "GroupBox1");
    m_storedModeGroup->setGeometry(16, 212, 196, 66);
    m_settingsButton =
        named(makeButton(QCoreApplication::translate("TForm3", "設定"),
                         QCoreApplication::translate("TForm3", "選択機器に測定条件を設定します"),
                         m_storedModeGroup, {10, 26, 80, 30}),
              "SetButton");
    m_readoutButton =
        named(makeButton(QCoreApplication::translate("TForm3", "読み出し"),
                         QCoreApplication::translate("TForm3", "選択機器から蓄積データを取り出します"),
                         m_storedModeGroup, {100, 26, 80, 30}),
              "UploadButton");

    m_realModeGroup =
        named(new QGroupBox(QCoreApplication::translate("TForm3", "リアルモード操作"), this), "GroupBox2");
    m_realModeGroup->setGeometry(222, 212, 202, 66);
    m_sensorCheckBox = named(
        new QCheckBox(QCoreApplication::translate("TForm3", "センサー確認"), m_realModeGroup), "CheckBox1");
    m_sensorCheckBox->setToolTip(QCoreApplication::translate("TForm3", "センサー入力確認モードにします"));
    m_sensorCheckBox->setGeometry(8, 30, 106, 22);
    m_okButton = named(makeButton(QCoreApplication::translate("TForm3", "測定開始"),
                                  QCoreApplication::translate("TForm3", "リアルモード測定を開始します"),
                                  m_realModeGroup, {114, 26, 80, 30}),
                       "OkButton");

    m_cancelButton = named(makeButton(QCoreApplication::translate("TForm3", "閉じる"),
                                      QCoreApplication::translate("TForm3", "このダイアログを閉じます"), this,
                                      {344, 288, 80, 30}),
                           "CancelButton");

    connect(m_settingsButton, &QPushButton::clicked, this, [this] { SetButtonClick(); });
    connect(m_readoutButton, &QPushButton::clicked, this, [this] { UploadButtonClick(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

void TForm3::setSensorLines(const QStringList& lines) {
    m_sensorList->clear();
    m_sensorList->addItems(lines);
}

QString TForm3::selectedSensor(int channel) const {
    if (channel < 0 || channel >= m_selectedCount || channel >= 2) return {};
    return m_selectedSensors[static_cast<std::size_t>(channel)];
}

int TForm3::thickness(int channel) const {
    return m_thickness.at(static_cast<std::size_t>(channel));
}

void TForm3::FormCreate() {
    m_selectedCount = 0;
    m_selectedSensors = {};
}

void TForm3::FormShow() {
    const ConnectionSettings s = m_settings.readConnection();
    m_rateBox->setCurrentIndex(s.rate);
    m_thickness = {s.thick, s.thick2};
    m_accRangeBox->setCurrentIndex(s.rangeA);
    m_gyrRangeBox->setCurrentIndex(s.rangeG);
    m_autoOffBox->setCurrentIndex(s.autoOff);

    m_thicknessArrows[0]->requestPosition(m_thickness[0]);
    m_thicknessArrows[1]->requestPosition(m_thickness[1]);

    // A remembered selection is kept only when every one of its sensors is listed again.
    if (m_selectedCount > 0) {
        int listed = 0;
        for (int row = 0; row < m_sensorList->count(); ++row) {
            const QString device = deviceNumberOf(m_sensorList->item(row)->text());
            for (int i = 0; i < m_selectedCount; ++i) {
                if (m_selectedSensors[static_cast<std::size_t>(i)] == device) {
                    ++listed;
                    break;
                }
            }
        }
        if (listed != m_selectedCount) {
            m_selectedSensors = {};
            m_selectedCount = 0;
        }
    }

    applyButtonState();
    m_sensorList->setCurrentRow(-1);
    m_sensorList->clearSelection();
    ListRemake();
    showCount();
}

void TForm3::FormClose() {
    ConnectionSettings s;
    s.rate = m_rateBox->currentIndex();
    s.thick = m_thickness[0];
    s.thick2 = m_thickness[1];
    s.rangeA = m_accRangeBox->currentIndex();
    s.rangeG = m_gyrRangeBox->currentIndex();
    s.autoOff = m_autoOffBox->currentIndex();
    m_settings.writeConnection(s);
}

void TForm3::ListRemake() {
    for (int row = 0; row < m_sensorList->count(); ++row) {
        QListWidgetItem* item = m_sensorList->item(row);
        const QString device = deviceNumberOf(item->text());
        QString mark = QStringLiteral("   ");
        for (int i = 0; i < m_selectedCount; ++i) {
            if (m_selectedSensors[static_cast<std::size_t>(i)] == device) {
                mark = selectionMark(i + 1);
                break;
            }
        }
        item->setText(mark + device);
    }
}

void TForm3::ListBox1Click() {
    QListWidgetItem* item = m_sensorList->currentItem();
    if (!item) return;
    const QString line = item->text();
    const QChar mark = line.size() > 1 ? line.at(1) : QChar(u' ');
    const QString device = deviceNumberOf(line);
    if (mark == u' ') {
        if (m_selectedCount < 2) {
            m_selectedSensors[static_cast<std::size_t>(m_selectedCount)] = device;
            ++m_selectedCount;
            item->setText(selectionMark(m_selectedCount) + device);
        }
    } else {
        const int n = mark.digitValue();
        // A mark beyond the selection cannot come from this dialog; leave such a line alone.
        if ((n != 1 && n != 2) || n > m_selectedCount) return;
        for (int i = n - 1; i + 1 < m_selectedCount; ++i)
            m_selectedSensors[static_cast<std::size_t>(i)] =
                m_selectedSensors[static_cast<std::size_t>(i + 1)];
        --m_selectedCount;
        m_selectedSensors[static_cast<std::size_t>(m_selectedCount)].clear();
        ListRemake();
    }
    // The "(1)"/"(2)" marks show the choice; a line clicked but not chosen shows no highlight.
    if (const QListWidgetItem* current = m_sensorList->currentItem();
        current && current->text().size() > 1 && current->text().at(1) == u' ')
        m_sensorList->clearSelection();
    applyButtonState();
    showCount();
}

bool TForm3::UpDown1ChangingEx(int tag, int newPosition) {
    if (newPosition < kThickMin || newPosition > kThickMax) return false;
    m_thickness[static_cast<std::size_t>(tag)] = newPosition;
    m_thicknessEdit[static_cast<std::size_t>(tag)]->setText(QString::asprintf("%4.1fmm", newPosition / 10.0));
    return true;
}

int TForm3::chosenAutoOffMinutes() const {
    switch (m_autoOffBox->currentIndex()) {
    case 1:
        return 10;
    case 2:
        return 30;
    case 3:
        return 60;
    default:
        return 0;
    }
}

StartRequest TForm3::request(Operation operation) const {
    StartRequest r;
    r.operation = operation;
    for (int i = 0; i < m_selectedCount && i < 2; ++i)
        r.sensors.push_back(m_selectedSensors[static_cast<std::size_t>(i)]);
    r.rateIndex = m_rateBox->currentIndex();
    r.accRangeIndex = m_accRangeBox->currentIndex();
    r.gyrRangeIndex = m_gyrRangeBox->currentIndex();
    r.thickness = m_thickness;
    r.autoOffMinutes = m_autoOffMinutes;
    r.sensorCheck = m_sensorCheckBox->isChecked();
    return r;
}

void TForm3::start(Operation operation) {
    m_lastFailure.reset();
    m_operation = operation;
    emit startRequested(request(operation));
}

void TForm3::OkButtonClick() {
    if (m_running) return;
    m_autoOffMinutes = chosenAutoOffMinutes();
    start(Operation::Measure);
}

void TForm3::UploadButtonClick() {
    if (m_running) return;
    start(Operation::Readout);
}

void TForm3::SetButtonClick() {
    if (m_running) return;
    m_autoOffMinutes = chosenAutoOffMinutes();
    start(Operation::Settings);
}

void TForm3::CancelButtonClick() {
    if (m_running) return;
    reject();
}

void TForm3::showSessionState(SessionState state) {
    m_running = state == SessionState::Starting || state == SessionState::Setting;
    for (QWidget* w : {static_cast<QWidget*>(m_storedModeGroup), static_cast<QWidget*>(m_realModeGroup),
                       static_cast<QWidget*>(m_cancelButton), static_cast<QWidget*>(m_sensorList)})
        w->setEnabled(!m_running);
}

void TForm3::startSucceeded(Operation operation) {
    if (operation != Operation::Settings) {
        accept();
        return;
    }
    if (m_selectedCount == 2)
        m_prompts.information(QCoreApplication::translate("TForm3", "%1を設定しました")
                                  .arg(m_selectedSensors[0] + QStringLiteral(",") + m_selectedSensors[1]));
    else
        m_prompts.information(
            QCoreApplication::translate("TForm3", "%1を設定しました").arg(m_selectedSensors[0]));
}

void TForm3::showStartFailure(const StartFailure& failure) {
    m_lastFailure = failure;
    const auto index = static_cast<std::size_t>(failure.sensor);
    const QString device = index < m_selectedSensors.size() ? m_selectedSensors[index] : QString();
    m_prompts.information(QCoreApplication::translate("TForm3", "%1に接続出来ません！ code=%2")
                              .arg(device)
                              .arg(failure.code()) +
                          u'\n' + failureAdvice(failure.reason));
}

QString TForm3::failureAdvice(StartFailure::Reason reason) {
    switch (reason) {
    case StartFailure::Reason::NotFound:
        return QCoreApplication::translate(
            "TForm3", "センサーが見つかりません。電源が入っているか、近くにあるかを確かめて、"
                      "もう一度「接続」からやり直して下さい。");
    case StartFailure::Reason::DiscoveryFailed:
        return QCoreApplication::translate(
            "TForm3", "センサーとの通信を始められませんでした。センサーを近づけて、"
                      "もう一度やり直して下さい。続く場合はセンサーの電源を入れ直して下さい。");
    case StartFailure::Reason::NoUartService:
        return QCoreApplication::translate(
            "TForm3", "センサーが測定用の通信に応じません。センサーの電源を入れ直してから、"
                      "もう一度やり直して下さい。");
    }
    return {};
}

void TForm3::applyButtonState() {
    m_okButton->setEnabled(m_selectedCount >= 1);
    m_settingsButton->setEnabled(m_selectedCount >= 1);
    m_readoutButton->setEnabled(m_selectedCount == 1);
    m_secondThicknessLabel->setVisible(m_selectedCount == 2);
    m_thicknessEdit[1]->setVisible(m_selectedCount == 2);
    m_thicknessArrows[1]->setVisible(m_selectedCount == 2);
}

void TForm3::showCount() {
    m_selectionCountLabel->setText(
        QCoreApplication::translate("TForm3", "%1台選択中（２台まで）").arg(m_selectedCount));
}

void TForm3::done(int result) {
    // A start that is still waiting for its sensors decides how the dialog ends.
    if (m_running) return;
    FormClose();
    QDialog::done(result);
}

void TForm3::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Once per showing: the window system's own show events (a restore from minimised) would
    // put the settings file's values back over the user's choices.
    if (!e->spontaneous()) FormShow();
}

} // namespace mirava
