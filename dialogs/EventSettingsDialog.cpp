/*
 * Lets the user edit the event labels and the port settings for events from other programs,
 * starting from an EventSettings the constructor copies into widgets. From then on the widgets
 * hold the only edited state. Each label edit runs showProblem(), which shows or clears the red
 * line, and accept() runs the same check before it lets the dialog close. settings() builds a new
 * EventSettings from the widgets, so the one passed in is never changed.
 */
#include "dialogs/EventSettingsDialog.h"

#include "events/EventLabels.h"
#include "record/EventNotes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mirava {

EventSettingsDialog::EventSettingsDialog(const EventSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EventSettingsDialog"));
    setWindowTitle(QCoreApplication::translate("EventSettingsDialog", "イベント設定"));
    auto* layout = new QVBoxLayout(this);

    auto* labels = new QGroupBox(QCoreApplication::translate("EventSettingsDialog", "イベント名"), this);
    auto* form = new QFormLayout(labels);
    for (int k = 0; k < kEventLabelSlots; ++k) {
        auto* edit = new QLineEdit(QString::fromStdString(settings.labels[static_cast<std::size_t>(k)]), labels);
        edit->setObjectName(QStringLiteral("Label%1").arg(k + 1));
        // No cut where typing or pasting goes past the limit (bytes of UTF-8): the line below says
        // it is too long and "OK" waits until it is mended, as for any other refused label.
        form->addRow(QStringLiteral("F%1").arg(k + 4), edit);
        m_labels[static_cast<std::size_t>(k)] = edit;
        // Connected only after the initial text is in place: showProblem() reads every slot and
        // m_problem, which don't all exist yet inside this loop.
        connect(edit, &QLineEdit::textChanged, this, [this] { showProblem(); });
    }
    m_problem = new QLabel(labels);
    m_problem->setObjectName(QStringLiteral("LabelProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: red;"));
    form->addRow(m_problem);
    layout->addWidget(labels);

    auto* door = new QGroupBox(QCoreApplication::translate("EventSettingsDialog", "外部プログラムからのイベント"), this);
    auto* doorForm = new QFormLayout(door);
    m_doorOpen = new QCheckBox(QCoreApplication::translate("EventSettingsDialog", "受け付ける（127.0.0.1のみ）"), door);
    m_doorOpen->setObjectName(QStringLiteral("DoorOpen"));
    m_doorOpen->setChecked(settings.doorOpen);
    doorForm->addRow(m_doorOpen);
    m_port = new QSpinBox(door);
    m_port->setObjectName(QStringLiteral("DoorPort"));
    // The range has to come before the value: a spin box starts with 0 to 99 and would cut a port
    // such as 5000 to 99. A stored port outside this range moves to the nearest bound, so 80 shows
    // as 1024.
    m_port->setRange(1024, 65535);
    m_port->setValue(settings.doorPort);
    doorForm->addRow(QCoreApplication::translate("EventSettingsDialog", "ポート"), m_port);
    layout->addWidget(door);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual in QDialog, so OK reaches the override below with its label check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Labels that were already faulty when passed in are reported at once, before any typing.
    showProblem();
}

// Returns the zero-based slot of the first faulty label, or -1 if there is none. Later faults show
// up only once the earlier ones are mended.
int EventSettingsDialog::showProblem() {
    for (int k = 0; k < kEventLabelSlots; ++k) {
        const std::string text = trimmedLabelText(m_labels[static_cast<std::size_t>(k)]->text().toStdString());
        const EventLabelFault fault = eventLabelFault(text);
        // An empty slot is allowed, whatever fault the check gives for empty text.
        if (text.empty() || fault == EventLabelFault::None) continue;
        // Slot 0 belongs to F4, so a fault in slot 2 is reported as F6.
        m_problem->setText(QCoreApplication::translate("EventSettingsDialog", "F%1：%2")
                               .arg(k + 4)
                               .arg(QCoreApplication::translate("EventLabels", eventLabelFaultText(fault))));
        m_problem->setVisible(true);
        return k;
    }
    m_problem->clear();
    m_problem->setVisible(false);
    return -1;
}

void EventSettingsDialog::accept() {
    // On a fault the dialog stays open with the focus in the field the red line names.
    if (const int k = showProblem(); k >= 0) {
        m_labels[static_cast<std::size_t>(k)]->setFocus();
        return;
    }
    QDialog::accept();
}

// Texts are gathered in slot order and untrimmed, as typed; eventLabelList() turns them into the
// stored labels.
EventSettings EventSettingsDialog::settings() const {
    EventSettings s;
    std::vector<std::string> texts;
    for (const QLineEdit* e : m_labels)
        texts.push_back(e->text().toStdString());
    s.labels = eventLabelList(texts);
    s.doorOpen = m_doorOpen->isChecked();
    s.doorPort = m_port->value();
    return s;
}

} // namespace mirava
