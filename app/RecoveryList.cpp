/*
 * Builds a modal dialog around a list of entries and turns the way the user leaves it into a
 * single returned choice. The buttons and a double click on a row write that choice into one local
 * variable, which is handed back once the dialog's own event loop ends. Leaving it any other way
 * returns the choice as it was default-constructed.
 */
#include "app/RecoveryList.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirava {

Prompts::RecoveryChoice showRecoveryList(QWidget* parent, const QString& text, const QStringList& entries) {
    using Action = Prompts::RecoveryChoice::Action;
    QDialog dialog(parent);
    dialog.setWindowTitle(QCoreApplication::translate("RecoveryList", "測定データの復元"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* list = new QListWidget(&dialog);
    list->addItems(entries);
    // Preselects a row so that the recover button has one to report before the user clicks the
    // list.
    list->setCurrentRow(0);
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* recover =
        buttons->addButton(QCoreApplication::translate("RecoveryList", "復元"), QDialogButtonBox::AcceptRole);
    QPushButton* discard = buttons->addButton(QCoreApplication::translate("RecoveryList", "すべて破棄"),
                                              QDialogButtonBox::DestructiveRole);
    QPushButton* later =
        buttons->addButton(QCoreApplication::translate("RecoveryList", "後で"), QDialogButtonBox::RejectRole);
    // Enter and Escape keep everything; recovering takes a click (or a double click on a row).
    for (QPushButton* b : {recover, discard}) b->setAutoDefault(false);
    later->setAutoDefault(true);
    later->setDefault(true);
    later->setFocus();
    layout->addWidget(buttons);

    // The slots below capture this by reference; they run inside exec(), while it still exists.
    Prompts::RecoveryChoice choice;
    QObject::connect(recover, &QPushButton::clicked, &dialog, [&] {
        // Rows are added in the order of entries and not sorted, so the row number is the index
        // into entries.
        choice = {Action::Recover, list->currentRow()};
        dialog.accept();
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&] {
        choice = {Action::Recover, list->currentRow()};
        dialog.accept();
    });
    QObject::connect(discard, &QPushButton::clicked, &dialog, [&] {
        choice = {Action::DiscardAll, -1};
        dialog.accept();
    });
    QObject::connect(later, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Width and height are raised separately: a hint of 600 by 200 gives 600 by 320.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(480, 320)));
    dialog.exec();
    return choice;
}

} // namespace mirava
