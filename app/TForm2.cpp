/*
 * Builds a fixed-size dialog from child widgets at absolute pixel positions, with no layout, so
 * resizing one means placing its neighbours again by hand. The constructor does the whole set-up
 * once, picture included; a later show only moves the window. The dialog is the parent of its
 * widgets and deletes them with itself.
 */
#include "app/TForm2.h"

#include "app/SunkenBorder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace mirava {

namespace {

/// A small drawing of a sensor patch on the skin with its light path, for the picture panel.
QPixmap sensorPicture() {
    QPixmap pm(64, 48);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xD0, 0xB8));
    p.drawRect(0, 30, 64, 18);
    p.setBrush(QColor(0x30, 0x60, 0xA0));
    p.drawRoundedRect(10, 18, 44, 12, 4, 4);
    p.setPen(QPen(QColor(0xFF, 0x00, 0xFF), 2));
    p.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: starting at
    // 180 and spanning 180 gives the lower half, from y 32 down to 42, within the skin that begins
    // at 30.
    p.drawArc(16, 22, 32, 20, 180 * 16, 180 * 16);
    return pm;
}

} // namespace

TForm2::TForm2(const QString& version, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QCoreApplication::translate("TForm2", "バージョン情報"));
    setFixedSize(283, 196);

    TitleLabel = new QLabel(QCoreApplication::translate("TForm2", "Ｍｉｒａｖａ測定プログラム"), this);
    QFont title;
    title.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP")});
    title.setPixelSize(21);
    title.setBold(true);
    TitleLabel->setFont(title);
    // Thirteen full-width characters of 21 pixels nearly fill the box.
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->setGeometry(0, 10, 283, 32);

    VersionLabel = new QLabel(QStringLiteral("Ver "), this);
    VersionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionLabel->setGeometry(140, 46, 131, 18);
    VersionLabel->setText(VersionLabel->text() + version);

    PicturePanel = new QLabel(this);
    setSunkenBorder(PicturePanel);
    PicturePanel->setAutoFillBackground(true);
    QPalette white = PicturePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    PicturePanel->setPalette(white);
    PicturePanel->setAlignment(Qt::AlignCenter);
    PicturePanel->setPixmap(sensorPicture());
    PicturePanel->setGeometry(12, 72, 259, 74);

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    // Centred across the box: (283 - 75) / 2 = 104.
    OkButton->setGeometry(104, 156, 75, 28);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Both sizes are frame sizes because move() places a window by its frame, title bar included.
// Without a parent the position is left alone.
void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the main window each time, also after it moved.
    if (const QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() -
             QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

} // namespace mirava
