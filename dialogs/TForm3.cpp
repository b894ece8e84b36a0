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
    Label1 = makeLabel(QCoreApplication::translate("TForm3", "接続先："), this, {16, 10, 150, 18});
    ListBox1 = new SensorList(this);
    ListBox1->setToolTip(QCoreApplication::translate("TForm3", "接続する機器を選択します"));
    ListBox1->setGeometry(16, 30, 160, 150);
    QFont mono = ListBox1->font();
    // The selection marks line up only in a fixed-pitch font.
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(13);
    ListBox1->setFont(mono);
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    Label7 = makeLabel(QString(), this, {16, 186, 180, 18});

    Label2 = makeLabel(QCoreApplication::translate("TForm3", "測定レート："), this, {196, 14, 96, 18});
    ComboBox1 = makeList(
        {QCoreApplication::translate("TForm3", "０．０５秒"),
         QCoreApplication::translate("TForm3", "０．１秒"), QCoreApplication::translate("TForm3", "０．２秒"),
         QCoreApplication::translate("TForm3", "０．５秒"), QCoreApplication::translate("TForm3", "１．０秒"),
         QCoreApplication::translate("TForm3", "５．０秒")},
        QCoreApplication::translate("TForm3", "測定レートを選択します"), this, {296, 10, 112, 24});

    Label3 = makeLabel(QCoreApplication::translate("TForm3", "介在物厚：(1)"), this, {196, 44, 96, 18});
    Edit1 = makeThickEdit(QCoreApplication::translate("TForm3", "ＣＨ１の脂肪厚を入力します"), this,
                          {296, 40, 72, 24});
    UpDown1 = new UpDown(0, kThickMax, this);
    UpDown1->setGeometry(368, 40, 18, 24);
    UpDown1->onChanging = [this](int p) { return UpDown1ChangingEx(0, p); };

    Label4 = makeLabel(QStringLiteral("(2)"), this, {266, 74, 26, 18});
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit2 = makeThickEdit(QCoreApplication::translate("TForm3", "ＣＨ２の脂肪厚を入力します"), this,
                          {296, 70, 72, 24});
    UpDown2 = new UpDown(0, kThickMax, this);
    UpDown2->setGeometry(368, 70, 18, 24);
    UpDown2->onChanging = [this](int p) { return UpDown1ChangingEx(1, p); };

    Label5 = makeLabel(QCoreApplication::translate("TForm3", "加速度レンジ："), this, {196, 106, 96, 18});
    ComboBox2 = makeList(
        {QCoreApplication::translate("TForm3", "±２Ｇ"), QCoreApplication::translate("TForm3", "±４Ｇ"),
         QCoreApplication::translate("TForm3", "±８Ｇ"), QCoreApplication::translate("TForm3", "±１６Ｇ")},
        QCoreApplication::translate("TForm3", "加速度センサーの測定レンジを選択します"), this,
        {296, 102, 112, 24});
    Label6 = makeLabel(QCoreApplication::translate("TForm3", "角速度レンジ："), this, {196, 136, 96, 18});
    ComboBox3 = makeList({QStringLiteral("±125°/s"), QStringLiteral("±250°/s"), QStringLiteral("±500°/s"),
                          QStringLiteral("±1000°/s"), QStringLiteral("±2000°/s")},
                         QCoreApplication::translate("TForm3", "角速度センサーの測定レンジを選択します"),
                         this, {296, 132, 112, 24});
    Label8 = makeLabel(QCoreApplication::translate("TForm3", "オートオフ："), this, {196, 166, 96, 18});
    ComboBox4 = makeList(
        {QCoreApplication::translate("TForm3", "無効"), QCoreApplication::translate("TForm3", "１０分"),
         QCoreApplication::translate("TForm3", "３０分"), QCoreApplication::translate("TForm3", "１時間")},
        QCoreApplication::translate("TForm3", "機器タップ検出条件を選択します"), this, {296, 162, 112, 24});

    GroupBox1 = new QGroupBox(QCoreApplication::translate("TForm3", "蓄積モード操作"), this);
    GroupBox1->setGeometry(16, 212, 196, 66);
    SetButton = makeButton(QCoreApplication::translate("TForm3", "設定"),
                           QCoreApplication::translate("TForm3", "選択機器に測定条件を設定します"), GroupBox1,
                           {10, 26, 80, 30});
    UploadButton = makeButton(QCoreApplication::translate("TForm3", "読み出し"),
                              QCoreApplication::translate("TForm3", "選択機器から蓄積データを取り出します"),
                              GroupBox1, {100, 26, 80, 30});

    GroupBox2 = new QGroupBox(QCoreApplication::translate("TForm3", "リアルモード操作"), this);
    GroupBox2->setGeometry(222, 212, 202, 66);
    CheckBox1 = new QCheckBox(QCoreApplication::translate("TForm3", "センサー確認"), GroupBox2);
    CheckBox1->setToolTip(QCoreApplication::translate("TForm3", "センサー入力確認モードにします"));
    CheckBox1->setGeometry(8, 30, 106, 22);
    OkButton = makeButton(QCoreApplication::translate("TForm3", "測定開始"),
                          QCoreApplication::translate("TForm3", "リアルモード測定を開始します"), GroupBox2,
                          {114, 26, 80, 30});

    CancelButton = makeButton(QCoreApplication::translate("TForm3", "閉じる"),
                              QCoreApplication::translate("TForm3", "このダイアログを閉じます"), this,
                              {344, 288, 80, 30});

    connect(SetButton, &QPushButton::clicked, this, [this] { SetButtonClick(); });
    connect(UploadButton, &QPushButton::clicked, this, [this] { UploadButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

void TForm3::FormCreate() {
    Count = 0;
    SelItemText = {};
}

void TForm3::FormShow() {
    const ConnectionSettings s = m_settings.readConnection();
    ComboBox1->setCurrentIndex(s.rate);
    Thick = {s.thick, s.thick2};
    ComboBox2->setCurrentIndex(s.rangeA);
    ComboBox3->setCurrentIndex(s.rangeG);
    ComboBox4->setCurrentIndex(s.autoOff);

    UpDown1->requestPosition(Thick[0]);
    UpDown2->requestPosition(Thick[1]);

    // A remembered selection is kept only when every one of its sensors is listed again.
    if (Count > 0) {
        int listed = 0;
        for (int row = 0; row < ListBox1->count(); ++row) {
            const QString device = deviceNumberOf(ListBox1->item(row)->text());
            for (int i = 0; i < Count; ++i) {
                if (SelItemText[static_cast<std::size_t>(i)] == device) {
                    ++listed;
                    break;
                }
            }
        }
        if (listed != Count) {
            SelItemText = {};
            Count = 0;
        }
    }

    applyButtonState();
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
    ListRemake();
    showCount();
}

void TForm3::FormClose() {
    ConnectionSettings s;
    s.rate = ComboBox1->currentIndex();
    s.thick = Thick[0];
    s.thick2 = Thick[1];
    s.rangeA = ComboBox2->currentIndex();
    s.rangeG = ComboBox3->currentIndex();
    s.autoOff = ComboBox4->currentIndex();
    m_settings.writeConnection(s);
}

void TForm3::ListRemake() {
    for (int row = 0; row < ListBox1->count(); ++row) {
        QListWidgetItem* item = ListBox1->item(row);
        const QString device = deviceNumberOf(item->text());
        QString mark = QStringLiteral("   ");
        for (int i = 0; i < Count; ++i) {
            if (SelItemText[static_cast<std::size_t>(i)] == device) {
                mark = selectionMark(i + 1);
                break;
            }
        }
        item->setText(mark + device);
    }
}

void TForm3::ListBox1Click() {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;
    const QString line = item->text();
    const QChar mark = line.size() > 1 ? line.at(1) : QChar(u' ');
    const QString device = deviceNumberOf(line);
    if (mark == u' ') {
        if (Count < 2) {
            SelItemText[static_cast<std::size_t>(Count)] = device;
            ++Count;
            item->setText(selectionMark(Count) + device);
        }
    } else {
        const int n = mark.digitValue();
        // A mark beyond the selection cannot come from this dialog; leave such a line alone.
        if ((n != 1 && n != 2) || n > Count) return;
        for (int i = n - 1; i + 1 < Count; ++i)
            SelItemText[static_cast<std::size_t>(i)] = SelItemText[static_cast<std::size_t>(i + 1)];
        --Count;
        SelItemText[static_cast<std::size_t>(Count)].clear();
        ListRemake();
    }
    applyButtonState();
    showCount();
}

bool TForm3::UpDown1ChangingEx(int tag, int newPosition) {
    if (newPosition < kThickMin || newPosition > kThickMax) return false;
    Thick[static_cast<std::size_t>(tag)] = newPosition;
    QLineEdit* edit = tag == 0 ? Edit1 : Edit2;
    edit->setText(QString::asprintf("%4.1fmm", newPosition / 10.0));
    return true;
}

int TForm3::autoOffMinutes() const {
    switch (ComboBox4->currentIndex()) {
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
    for (int i = 0; i < Count && i < 2; ++i)
        r.sensors.push_back(SelItemText[static_cast<std::size_t>(i)]);
    r.rateIndex = ComboBox1->currentIndex();
    r.accRangeIndex = ComboBox2->currentIndex();
    r.gyrRangeIndex = ComboBox3->currentIndex();
    r.thickness = Thick;
    r.autoOffMinutes = AutoOffTime;
    r.sensorCheck = CheckBox1->isChecked();
    return r;
}

void TForm3::start(Operation operation) {
    m_lastFailure.reset();
    m_operation = operation;
    emit startRequested(request(operation));
}

void TForm3::OkButtonClick() {
    if (m_running) return;
    AutoOffTime = autoOffMinutes();
    start(Operation::Measure);
}

void TForm3::UploadButtonClick() {
    if (m_running) return;
    start(Operation::Readout);
}

void TForm3::SetButtonClick() {
    if (m_running) return;
    AutoOffTime = autoOffMinutes();
    start(Operation::Settings);
}

void TForm3::CancelButtonClick() {
    if (m_running) return;
    reject();
}

void TForm3::showSessionState(SessionState state) {
    m_running = state == SessionState::Starting || state == SessionState::Setting;
    for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
                       static_cast<QWidget*>(CancelButton), static_cast<QWidget*>(ListBox1)})
        w->setEnabled(!m_running);
}

void TForm3::startSucceeded(Operation operation) {
    if (operation != Operation::Settings) {
        accept();
        return;
    }
    if (Count == 2)
        m_prompts.information(QCoreApplication::translate("TForm3", "%1を設定しました")
                                  .arg(SelItemText[0] + QStringLiteral(",") + SelItemText[1]));
    else
        m_prompts.information(QCoreApplication::translate("TForm3", "%1を設定しました").arg(SelItemText[0]));
}

void TForm3::showStartFailure(const StartFailure& failure) {
    m_lastFailure = failure;
    const auto index = static_cast<std::size_t>(failure.sensor);
    const QString device = index < SelItemText.size() ? SelItemText[index] : QString();
    m_prompts.information(QCoreApplication::translate("TForm3", "%1に接続出来ません！ code=%2")
                              .arg(device)
                              .arg(failure.code()));
}

void TForm3::applyButtonState() {
    OkButton->setEnabled(Count >= 1);
    SetButton->setEnabled(Count >= 1);
    UploadButton->setEnabled(Count == 1);
    Label4->setVisible(Count == 2);
    Edit2->setVisible(Count == 2);
    UpDown2->setVisible(Count == 2);
}

void TForm3::showCount() {
    Label7->setText(QCoreApplication::translate("TForm3", "%1台選択中（２台まで）").arg(Count));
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
