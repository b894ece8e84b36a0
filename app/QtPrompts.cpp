#include "app/QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace mirava {

void QtPrompts::information(const QString& text) {
    // Centred on the screen, not on the window: no parent.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

bool QtPrompts::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::Ok | QMessageBox::Cancel,
                    m_parent);
    return box.exec() == QMessageBox::Ok;
}

Prompts::Answer QtPrompts::askYesNoCancel(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString QtPrompts::saveFileName(const QString& initialDir, const QString& fileName, const QString& filter) {
    // The caller asks "上書きしますか？" itself; the dialog must not ask a second time.
    return QFileDialog::getSaveFileName(m_parent, QString(), QDir(initialDir).filePath(fileName), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtPrompts::openFileName(const QString& initialDir, const QString& filter) {
    return QFileDialog::getOpenFileName(m_parent, QString(), initialDir, filter);
}

} // namespace mirava
