/*
 * Draws the graph off screen, through the same GraphDisplay call for pixels and for PDF, and saves
 * it under a name the user picks. G1Click() settles the name, then the size, then draws the whole
 * picture into memory and only then opens the output. Cancelling either dialog therefore writes
 * nothing, and one check covers failures of drawing and of writing.
 */
#include "display/GraphPicture.h"

#include "prompts/Prompts.h"
#include "display/GraphDisplay.h"
#include "fileformat/SafeFileOutput.h"
#include "files/RecordFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

namespace mirava {

GraphPicture::GraphPicture(GraphDisplay& display, const QWidget& paintBox, Prompts& prompts,
                           const QString& dataFolder)
    : m_display(display), m_paintBox(paintBox), m_prompts(prompts), m_dataFolder(dataFolder) {}

QFont GraphPicture::font() const {
    return m_paintBox.font();
}

QImage GraphPicture::image(QSize size) const {
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and drawPicture() counts on a white canvas.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font());
    m_display.drawPicture(painter, size);
    return picture;
}

QByteArray GraphPicture::pdf(QSize size) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer before the bytes are returned; the
        // PDF is completed only when painting ends.
        QPdfWriter writer(&buffer);
        // One page exactly the picture's size, at the screen's resolution, so that the layout, the
        // font sizes and the line widths are those of the screen.
        const int dpi = m_paintBox.logicalDpiX();
        writer.setResolution(dpi);
        // Points are 1/72 inch: at 96 dpi, 800 pixels become 600 points, which the writer's
        // resolution turns back into 800 units. ExactMatch keeps a near standard paper size from
        // being taken instead.
        writer.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / dpi, size.height() * 72.0 / dpi),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Mirava"));
        QPainter painter(&writer);
        painter.setFont(font());
        m_display.drawPicture(painter, size);
    }
    return bytes;
}

bool GraphPicture::G1Click() {
    QString name;
    for (;;) {
        const QString base = suggestedName ? suggestedName() : QString();
        name = m_prompts.chooseSaveFile(
            {QCoreApplication::translate("GraphPicture", "グラフを画像として保存"), m_dataFolder,
             base.isEmpty() ? QString() : base + QStringLiteral(".png"),
             QCoreApplication::translate("GraphPicture", "PNG画像 (*.png);;PDFファイル (*.pdf)")});
        if (name.isEmpty()) return false;
        const QString suffix = QFileInfo(name).suffix().toLower();
        // Settled before the checks below, so that they see the final name: "a.jpg" becomes
        // "a.jpg.png", while "A.PDF" is kept.
        if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf")) name += QStringLiteral(".png");
        // One of the record's own files ends the save before the overwrite question, so it cannot
        // be confirmed away; a declined overwrite asks for a name again.
        if (recordFiles && recordfiles::replaced(name, recordFiles())) {
            m_prompts.information(recordfiles::refusal() + QLatin1Char('\n') + QDir::toNativeSeparators(name));
            return false;
        }
        if (!QFileInfo::exists(name) ||
            m_prompts.confirmDiscard(QCoreApplication::translate("GraphPicture", "上書きしますか？")))
            break;
    }
    QSize size = m_prompts.pictureSize(m_paintBox.size());
    if (size.isEmpty()) return false;
    size = size.boundedTo({Prompts::kMaxPictureSide, Prompts::kMaxPictureSide})
               .expandedTo({Prompts::kMinPictureSide, Prompts::kMinPictureSide});

    QByteArray bytes;
    if (QFileInfo(name).suffix().toLower() == QLatin1String("pdf")) {
        bytes = pdf(size);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image(size).save(&buffer, "PNG");
    }
    // Written beside the chosen name and put in its place only when complete.
    SafeFileOutput file(QFile::encodeName(name).toStdString());
    // The steps run left to right and stop at the first failure, so commit() is reached only after
    // a full write. A picture that produced no bytes counts as a failure too.
    if (bytes.isEmpty() || !file.open() || !file.write({bytes.constData(), static_cast<std::size_t>(bytes.size())}) ||
        !file.commit()) {
        m_prompts.information(
            QCoreApplication::translate("GraphPicture", "ファイルに書き込めませんでした。\n") +
            QDir::toNativeSeparators(name));
        return false;
    }
    // Said as the measurement file and the export say it: where the picture went.
    m_prompts.information(
        QCoreApplication::translate("GraphPicture", "%1へ出力").arg(QFileInfo(name).fileName()));
    return true;
}

} // namespace mirava
