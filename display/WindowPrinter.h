#pragma once

class QPrinter;
class QWidget;

namespace mirava {

/// Prints a picture of the main window, as it is on screen, on one page; and the printer set-up.
class WindowPrinter {
public:
    /// clientArea: the main window's client area (not owned); printer: the printer chosen by the
    /// set-up (not owned).
    WindowPrinter(QWidget* clientArea, QPrinter& printer) : m_clientArea(clientArea), m_printer(printer) {}

    /// Prints the client area, fitted into 80 % of the page. False when the printer could not be
    /// started (none installed, or it failed); the caller tells the user.
    bool P1Click();
    /// The printer set-up dialog; its result is not examined.
    void U1Click();

private:
    QWidget* m_clientArea;
    QPrinter& m_printer;
};

} // namespace mirava
