#pragma once

#include <QCoreApplication>
#include <QString>

namespace mirava {

/// What a file dialog is opened with; the dialog itself is shown through Prompts.
struct FileDialogSettings {
    QString initialDir;                            ///< empty: the dialog's own choice
    QString defaultSuffix = QStringLiteral("csv"); ///< added to a name typed without one
    QString filter = QCoreApplication::translate("FileDialogSettings", "csvファイル (*.csv)");
};

} // namespace mirava
