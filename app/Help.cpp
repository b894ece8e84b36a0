#include "app/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

// xdg-mime reads a few small files; a desktop that has not answered by then has no answer.
constexpr int kQueryTimeoutMs = 3000;

/// The value of key in a "Key=value" line, or a null string when the line holds another key.
QString valueOf(const QByteArray& line, const QByteArray& key) {
    if (!line.startsWith(key) || line.size() <= key.size() || line.at(key.size()) != '=') return {};
    return QString::fromUtf8(line.mid(key.size() + 1).trimmed());
}

// Desktop files and mimeapps.list are a few kilobytes; anything larger is not read.
constexpr qint64 kMostDesktopFileBytes = 1 << 20;

/// The lines of a small plain file; none for anything else. Opened without waiting (a FIFO would
/// block open(2) until a writer comes) and looked at before a byte is read.
QList<QByteArray> smallFileLines(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st{};
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMostDesktopFileBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.read(kMostDesktopFileBytes).split('\n');
}

/// Whether one of the mimeapps.list files xdg-mime reads is there but not a small plain file: xdg-mime
/// would wait on it (a FIFO) or work through it for minutes (a huge file).
bool hostileMimeAppsList() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        struct stat st{};
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
        if (::stat(path.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > kMostDesktopFileBytes))
            return true;
    }
    return false;
}

bool desktopFileDeclares(const QString& path, const QString& mimeType) {
    bool inEntry = false;
    bool declares = false;
    for (const QByteArray& raw : smallFileLines(path)) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        if (valueOf(line, "Hidden") == QLatin1String("true")) return false;
        const QString types = valueOf(line, "MimeType");
        if (!types.isNull() && types.split(u';', Qt::SkipEmptyParts).contains(mimeType)) declares = true;
    }
    return declares;
}

bool mimeAppsListNames(const QString& path, const QString& mimeType) {
    bool inAssociations = false;
    const QByteArray key = mimeType.toUtf8();
    for (const QByteArray& raw : smallFileLines(path)) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inAssociations = line == "[Default Applications]" || line == "[Added Associations]";
            continue;
        }
        if (inAssociations && !valueOf(line, key).isEmpty()) return true;
    }
    return false;
}

} // namespace

bool SystemDesktop::hasHandler(const QString& mimeType) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty() || hostileMimeAppsList()) return declaredInDesktopFiles(applicationFolders(), mimeType);
    // xdg-open asks the same question before it opens a file, so its answer is the one that counts.
    // The script runs pipelines of its own: it leads a process group of its own, and a query that
    // takes too long ends with the whole group.
    QProcess query;
    query.setChildProcessModifier([] { ::setpgid(0, 0); });
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    const auto group = static_cast<pid_t>(query.waitForStarted(kQueryTimeoutMs) ? query.processId() : 0);
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        if (group > 0) ::kill(-group, SIGKILL);
        query.kill();
        query.waitForFinished();
        return false;
    }
    // Pipelines the script left behind end with it.
    if (group > 0) ::kill(-group, SIGKILL);
    return query.exitStatus() == QProcess::NormalExit && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool SystemDesktop::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QStringList SystemDesktop::applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool SystemDesktop::declaredInDesktopFiles(const QStringList& folders, const QString& mimeType) {
    for (const QString& folder : folders) {
        if (mimeAppsListNames(QDir(folder).filePath(QStringLiteral("mimeapps.list")), mimeType)) return true;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (desktopFileDeclares(it.next(), mimeType)) return true;
    }
    return false;
}

namespace help {

QStringList searchFolders(const QString& programDir) {
    return {QDir::cleanPath(programDir), QDir::cleanPath(programDir + QStringLiteral("/../share/mirava"))};
}

HelpLocation find(const QString& programDir) {
    HelpLocation found;
    for (const QString& folder : searchFolders(programDir)) {
        const QDir dir(folder);
        if (found.chm.isEmpty() && QFileInfo(dir.filePath(kChmFileName)).isFile())
            found.chm = dir.filePath(kChmFileName);
        const QString index = dir.filePath(kHtmlFolder + u'/' + kHtmlIndex);
        if (found.html.isEmpty() && QFileInfo(index).isFile()) found.html = index;
    }
    return found;
}

Result open(const HelpLocation& help, Desktop& desktop) {
    if (help.chm.isEmpty() && help.html.isEmpty()) return Result::NotFound;
    auto handled = [&desktop](const QStringList& types) {
        for (const QString& t : types)
            if (desktop.hasHandler(t)) return true;
        return false;
    };
    if (!help.chm.isEmpty() && handled(kChmTypes) && desktop.open(QUrl::fromLocalFile(help.chm)))
        return Result::Chm;
    if (!help.html.isEmpty() && handled(kHtmlTypes) && desktop.open(QUrl::fromLocalFile(help.html)))
        return Result::Html;
    return Result::NoViewer;
}

QString failureText(Result result, const HelpLocation& help) {
    if (result == Result::NotFound)
        return QCoreApplication::translate("Help", "ヘルプファイル %1 を開けません").arg(kChmFileName);
    QString text = QCoreApplication::translate(
        "Help",
        "ヘルプを表示できません。\n"
        "ヘルプファイル（CHM）を表示するには CHM ビューアー（xchm など）を、"
        "ヘルプのページ（HTML）を表示するにはウェブブラウザーと xdg-utils をインストールして下さい。");
    if (!help.chm.isEmpty()) text += QStringLiteral("\n\n") + QDir::toNativeSeparators(help.chm);
    if (!help.html.isEmpty()) text += QStringLiteral("\n") + QDir::toNativeSeparators(help.html);
    return text;
}

} // namespace help

} // namespace mirava
