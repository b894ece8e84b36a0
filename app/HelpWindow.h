#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QToolButton;

namespace mirava {

/// The program's own help window: the HTML help pages in a text browser, with the table of
/// contents beside them, back and forward, and a search over every page. It needs no browser and no
/// help viewer on the desktop.
class HelpWindow final : public QWidget {
    Q_OBJECT
public:
    /// folder: the help pages of one language (index.html, toc.hhc and the pages it lists).
    explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);

    /// The folder of the help pages in the language, beside the program or in the installed data
    /// folder (searchFolders of app/Help): "help/en" for English, "help" for Japanese; the Japanese
    /// pages where the language has none. Empty when no pages are found.
    static QString findPages(const QString& programDir, const QString& language);
    /// Shows parent's help window on the first page, made on first use; raised when it is already
    /// open. Returns it.
    static HelpWindow* showFor(QWidget& parent, const QString& folder);

    /// F1 in window shows page (a file name of the help folder) in owner's help window: the pages
    /// folder() names when the key is pressed (nothing when it names none). A modal dialog is its
    /// own owner, so that its help takes input while it is open.
    static void addPageKey(QWidget& window, QWidget& owner, const QString& page,
                           std::function<QString()> folder);

    /// The page shown.
    QString currentPage() const;
    /// Shows a page of the folder, by file name ("connect.html").
    void showPage(const QString& fileName);
    /// Lists in the contents only the pages that hold text (case ignored) and shows the first of
    /// them with the text marked; an empty text lists every page again. When no page holds it, says
    /// so beside the search field. Returns the pages listed.
    QStringList search(const QString& text);
    const QString& folder() const { return m_folder; }

private:
    /// The table of contents: the titles and pages of toc.hhc, or the first page alone.
    void readContents();

    QString m_folder;
    QListWidget* m_contents;
    QTextBrowser* m_browser;
    QLineEdit* m_searchEdit;
    QLabel* m_searchResult;
    QToolButton* m_backButton;
    QToolButton* m_forwardButton;
    QToolButton* m_homeButton;
};

} // namespace mirava
