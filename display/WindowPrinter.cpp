#include "display/WindowPrinter.h"

#include "fileformat/SafeFileOutput.h"
#include "graph/PrintLayout.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace mirava {

WindowPrinter::Result WindowPrinter::P1Click() {
    QPrinter job(QPrinter::HighResolution);
    QString printerName = m_printer.printerName();
    if (m_printer.outputFileName().isEmpty() && printerName.isEmpty())
        printerName = defaultPrinter ? defaultPrinter() : QPrinterInfo::defaultPrinterName();
    // A PDF is written as a saved measurement file is: into a private temporary beside the chosen
    // name, which takes the name once complete.
    std::unique_ptr<SafeFileOutput> pdf;
    // A file set up (chosen in the set-up, or Qt's default when no printer exists), or no printer at
    // all: the file is asked for each time.
    if (!m_printer.outputFileName().isEmpty() || printerName.isEmpty()) {
        const QString name = chooseFile ? chooseFile(m_printer.outputFileName()) : QString();
        if (name.isEmpty()) return Result::Cancelled;
        pdf = std::make_unique<SafeFileOutput>(QFile::encodeName(name).toStdString());
        if (!pdf->open()) return Result::Failed;
        // A PDF, although the temporary's name does not end in ".pdf".
        job.setOutputFormat(QPrinter::PdfFormat);
        job.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(pdf->temporaryPath())));
    } else {
        job.setPrinterName(printerName);
    }
    job.setPageLayout(m_printer.pageLayout());
    job.setFullPage(m_printer.fullPage());
    job.setCopyCount(m_printer.copyCount());
    job.setCollateCopies(m_printer.collateCopies());
    job.setColorMode(m_printer.colorMode());
    job.setDuplex(m_printer.duplex());
    job.setPageOrder(m_printer.pageOrder());

    const QImage image = m_clientArea->grab().toImage();
    if (!m_setUp) {
        const QSizeF page = job.pageLayout().fullRect(QPageLayout::Point).size();
        const bool landscape = landscapeFitsBetter(qRound(std::min(page.width(), page.height())),
                                                   qRound(std::max(page.width(), page.height())),
                                                   image.width(), image.height());
        job.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    const PrintRect r = printTarget(job.width(), job.height(), image.width(), image.height());
    QPainter painter;
    if (!painter.begin(&job)) return Result::Failed;
    painter.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), image);
    if (!painter.end()) return Result::Failed;
    return !pdf || pdf->commit() ? Result::Printed : Result::Failed;
}

std::unique_ptr<QPrintDialog> WindowPrinter::setupDialog() {
    auto dialog = std::make_unique<QPrintDialog>(&m_printer, m_clientArea);
    dialog->setWindowTitle(QCoreApplication::translate("WindowPrinter", "印刷設定"));
    // The dialog's own button would read "印刷": here it only confirms the choice.
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    return dialog;
}

void WindowPrinter::U1Click() {
    if (setupDialog()->exec() == QDialog::Accepted) m_setUp = true;
}

} // namespace mirava
