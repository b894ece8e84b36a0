#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mirava {

/// The about box: the program's title and version.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    /// version is appended once to the version line's "Ver ".
    TForm2(const QString& version, QWidget* parent = nullptr);

    QLabel* TitleLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* PicturePanel = nullptr;
    QPushButton* OkButton = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace mirava
