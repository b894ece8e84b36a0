/*
 * Guards a record's own files against being overwritten by another output. The name-based check
 * encodes its names and passes them to the byte-based one, which compares the output with three
 * paths per record; refusal supplies the message for a caller that got true.
 */
#include "files/RecordFiles.h"

#include "fileformat/EventSidecar.h"
#include "fileformat/SafeFileOutput.h"
#include "files/FileNames.h"

#include <QCoreApplication>

namespace mirava::recordfiles {

bool replaced(const QByteArray& out, const QList<QByteArray>& records) {
    const std::string target = out.toStdString();
    for (const QByteArray& record : records) {
        if (record.isEmpty()) continue;
        const std::string name = record.toStdString();
        // The dictionary's path is derived from the events file's path, not from the measurement
        // file's.
        const std::string events = sidecar::pathFor(name);
        if (SafeFileOutput::replaces(target, name) || SafeFileOutput::replaces(target, events) ||
            SafeFileOutput::replaces(target, sidecar::dictionaryPathFor(events)))
            return true;
    }
    return false;
}

bool replaced(const QString& out, const QStringList& records) {
    QList<QByteArray> bytes;
    for (const QString& record : records)
        if (!record.isEmpty()) bytes << filenames::encode(record);
    // With no names left the list is empty and the answer is false.
    return replaced(filenames::encode(out), bytes);
}

QString refusal() {
    return QCoreApplication::translate("RecordFiles",
                                       "測定データのファイルには出力できません。別の名前を指定して下さい。");
}

} // namespace mirava::recordfiles
