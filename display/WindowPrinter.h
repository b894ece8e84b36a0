#pragma once

#include <QString>

#include <functional>
#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

namespace mirava {

/// Prints a picture of the main window, as it is on screen, on one page; and the printer set-up.
///
/// The set-up printer only keeps the user's choices: every print runs on a printer of its own made
/// from them, so a print that failed leaves nothing behind that would stop the next one. A print
/// to a file always goes to a file the user names at that moment, never to a default name.
class WindowPrinter {
public:
    /// clientArea: the main window's client area (not owned); printer: the printer chosen by the
    /// set-up (not owned).
    WindowPrinter(QWidget* clientArea, QPrinter& printer) : m_clientArea(clientArea), m_printer(printer) {}

    /// Asks for the file a print to a file writes (suggested: the set-up's file name, or empty when
    /// no printer exists and nothing was set up); empty cancels the print.
    std::function<QString(const QString& suggested)> chooseFile;
    /// The printer a print without set-up goes to; empty when there is none (the print then goes to
    /// a PDF file). The system's default printer unless replaced (tests).
    std::function<QString()> defaultPrinter;

    enum class Result { Printed, Cancelled, Failed };
    /// Prints the client area, fitted into 80 % of the page, on the set-up printer, else on the
    /// default printer, else into a PDF file the user names. Unless the set-up chose otherwise, the
    /// page is turned to the orientation the picture fills best. Failed when the printer could not
    /// be started; the caller tells the user.
    Result P1Click();
    /// The printer set-up dialog ("印刷設定", confirmed with "OK"): it only chooses the printer and
    /// its settings.
    void U1Click();
    /// The set-up dialog as U1Click shows it.
    std::unique_ptr<QPrintDialog> setupDialog();

private:
    QWidget* m_clientArea;
    QPrinter& m_printer;
    bool m_setUp = false; ///< the set-up dialog was confirmed: its orientation holds
};

} // namespace mirava
