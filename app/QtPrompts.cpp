/*
 * Puts questions to the user in dialogs and returns the answers as plain values. The message boxes
 * and the size dialog run in exec(), a nested event loop, so timers and other events are still
 * handled while the caller waits. Boxes offering a choice are built by one function and run by
 * another, which keeps their default and escape buttons in one place.
 */
#include "app/QtPrompts.h"

#include "app/RecoveryList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace mirava {

void QtPrompts::information(const QString& text) {
    // Centred on the screen, not on the window: no parent.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

std::unique_ptr<QMessageBox> QtPrompts::confirmBox(const QString& text, bool discards) const {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QCoreApplication::translate("QtPrompts", "確認"),
                                             text, QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    // Escape or closing the box counts as Cancel, so confirm and confirmDiscard then return false.
    box->setEscapeButton(QMessageBox::Cancel);
    // Where OK gives data up, Enter must not: the keeping answer is the default.
    box->setDefaultButton(discards ? QMessageBox::Cancel : QMessageBox::Ok);
    return box;
}

bool QtPrompts::confirm(const QString& text) {
    // The temporary box lives until the whole expression is evaluated, so it is destroyed only
    // after exec() has given its answer.
    return confirmBox(text, false)->exec() == QMessageBox::Ok;
}

bool QtPrompts::confirmDiscard(const QString& text) {
    return confirmBox(text, true)->exec() == QMessageBox::Ok;
}

std::unique_ptr<QMessageBox> QtPrompts::yesNoCancelBox(const QString& text) const {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QCoreApplication::translate("QtPrompts", "確認"),
                                             text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             m_parent);
    // Only the labels change; exec() still returns the standard button values that askYesNoCancel
    // switches on.
    box->button(QMessageBox::Yes)->setText(QCoreApplication::translate("QtPrompts", "はい"));
    box->button(QMessageBox::No)->setText(QCoreApplication::translate("QtPrompts", "いいえ"));
    box->button(QMessageBox::Cancel)->setText(QCoreApplication::translate("QtPrompts", "キャンセル"));
    // はい saves, キャンセル keeps: neither Enter nor Escape gives the data up.
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

Prompts::Answer QtPrompts::askYesNoCancel(const QString& text) {
    switch (yesNoCancelBox(text)->exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Escape and closing the box arrive here too, so only a pressed button can answer Yes or No.
    default:
        return Answer::Cancel;
    }
}

QString QtPrompts::saveFileName(const QString& initialDir, const QString& fileName, const QString& filter) {
    // The caller asks "上書きしますか？" itself; the dialog must not ask a second time.
    return QFileDialog::getSaveFileName(m_parent, QString(), QDir(initialDir).filePath(fileName), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtPrompts::chooseSaveFile(const SaveDialog& d) {
    // filePath joins folder and name, "/data" and "a.png" giving "/data/a.png", but an absolute
    // name is used as it is. A cancelled dialog returns an empty string.
    return QFileDialog::getSaveFileName(m_parent, d.title, QDir(d.folder).filePath(d.fileName), d.filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtPrompts::openFileName(const QString& initialDir, const QString& filter) {
    return QFileDialog::getOpenFileName(m_parent, QString(), initialDir, filter);
}

Prompts::RecoveryChoice QtPrompts::chooseRecovery(const QString& text, const QStringList& entries) {
    return showRecoveryList(m_parent, text, entries);
}

QSize QtPrompts::pictureSize(QSize initial) {
    // The dialog is on the stack and owns its child widgets, so every way out of the function
    // frees them.
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QCoreApplication::translate("QtPrompts", "画像の大きさ"));
    auto* form = new QFormLayout(&dialog);
    auto makeSpin = [&dialog](int value) {
        auto* spin = new QSpinBox(&dialog);
        // The range must come before the value: a new spin box allows 0 to 99, and setValue would
        // cut 800 down to 99. An initial side outside the limits is moved to the nearest one.
        spin->setRange(kMinPictureSide, kMaxPictureSide);
        spin->setSuffix(QStringLiteral(" px"));
        spin->setValue(value);
        return spin;
    };
    QSpinBox* width = makeSpin(initial.width());
    QSpinBox* height = makeSpin(initial.height());
    form->addRow(QCoreApplication::translate("QtPrompts", "幅"), width);
    form->addRow(QCoreApplication::translate("QtPrompts", "高さ"), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Cancelling gives a default QSize, -1 by -1, which isValid() tells apart from any size
    // chosen.
    if (dialog.exec() != QDialog::Accepted) return {};
    return {width->value(), height->value()};
}

} // namespace mirava
