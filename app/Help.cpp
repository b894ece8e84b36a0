#include "app/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace mirava {

namespace {

// xdg-mime reads a few small files; a desktop that has not answered by then has no answer.
constexpr int kQueryTimeoutMs = 3000;

/// The value of key in a "Key=value" line, or a null string when the line holds another key.
QString valueOf(const QByteArray& line, const QByteArray& key) {
    if (!line.startsWith(key) || line.size() <= key.size() || line.at(key.size()) != '=') return {};
    return QString::fromUtf8(line.mid(key.size() + 1).trimmed());
}

bool desktopFileDeclares(const QString& path, const QString& mimeType) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bool inEntry = false;
    bool declares = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bool inAssociations = false;
    const QByteArray key = mimeType.toUtf8();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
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
    if (xdgMime.isEmpty()) return declaredInDesktopFiles(applicationFolders(), mimeType);
    // xdg-open asks the same question before it opens a file, so its answer is the one that counts.
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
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
