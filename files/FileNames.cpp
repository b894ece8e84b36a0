/*
 * Maps shown names back to their original bytes through one mutex-guarded table for the whole
 * process, filled by remember and looked up first by encode.
 */
#include "files/FileNames.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace mirava::filenames {

namespace {

struct Remembered {
    QMutex mutex;
    QHash<QString, QByteArray> bytes;
};

Remembered& remembered() {
    static Remembered r;
    return r;
}

} // namespace

QString remember(const QByteArray& bytes) {
    const QString shown = QFile::decodeName(bytes);
    if (QFile::encodeName(shown) != bytes) {
        Remembered& r = remembered();
        const QMutexLocker lock(&r.mutex);
        // Two byte names that decode to the same text share one entry: the later replaces the
        // earlier.
        r.bytes.insert(shown, bytes);
    }
    return shown;
}

QByteArray encode(const QString& shown) {
    Remembered& r = remembered();
    const QMutexLocker lock(&r.mutex);
    const auto it = r.bytes.constFind(shown);
    // The result is copied out before the lock is released, so a later insert cannot invalidate
    // it.
    return it != r.bytes.constEnd() ? *it : QFile::encodeName(shown);
}

} // namespace mirava::filenames
