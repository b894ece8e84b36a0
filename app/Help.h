#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace mirava {

/// What the desktop offers for showing the help: whether a program is registered for a MIME type,
/// and opening a file with the program registered for it. SystemDesktop asks the desktop; tests
/// answer for it.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool hasHandler(const QString& mimeType) = 0;
    virtual bool open(const QUrl& url) = 0;
};

/// The real desktop: `xdg-mime query default` where xdg-utils is installed, else the MimeType lines
/// of the installed .desktop files (the desktop's MIME database); opening through QDesktopServices.
class SystemDesktop final : public Desktop {
public:
    bool hasHandler(const QString& mimeType) override;
    bool open(const QUrl& url) override;

    /// The applications folders of the desktop's data directories, most personal first.
    static QStringList applicationFolders();
    /// True when a .desktop file in one of folders declares mimeType (or is named for it in a
    /// mimeapps.list) and is not hidden.
    static bool declaredInDesktopFiles(const QStringList& folders, const QString& mimeType);
};

/// Where the help is: the help file (CHM) and the first page of the help as HTML, each empty when
/// not found.
struct HelpLocation {
    QString chm;
    QString html;
};

namespace help {

inline const QString kChmFileName = QStringLiteral("Mirava_Win_jp.chm");
/// The HTML pages lie in this folder beside the help file.
inline const QString kHtmlFolder = QStringLiteral("help");
inline const QString kHtmlIndex = QStringLiteral("index.html");
/// The MIME types a CHM viewer registers (the second is the older alias).
inline const QStringList kChmTypes{QStringLiteral("application/vnd.ms-htmlhelp"),
                                   QStringLiteral("application/x-chm")};
inline const QStringList kHtmlTypes{QStringLiteral("text/html"), QStringLiteral("x-scheme-handler/http")};

/// The folders searched for the help, in order: the program's own folder (a build tree), then the
/// installed data folder relative to it (<prefix>/share/mirava for <prefix>/bin), so an installation
/// under any prefix finds its own help.
QStringList searchFolders(const QString& programDir);

/// The first folder of searchFolders that holds the help file, and the first that holds the pages.
HelpLocation find(const QString& programDir);

enum class Result { Chm, Html, NotFound, NoViewer };

/// Opens the help: the help file where a CHM viewer is registered, otherwise the HTML pages in the
/// browser. NotFound when neither file exists; NoViewer when nothing could open what exists.
Result open(const HelpLocation& help, Desktop& desktop);

/// The message shown when the help could not be opened: what is missing or what to install.
QString failureText(Result result, const HelpLocation& help);

} // namespace help

} // namespace mirava
