#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirava {

/// The files a record lives in: the measurement file it was read from or saved to, and the events
/// file beside it ("NAME_events.tsv" for "NAME.csv") with its data dictionary ("NAME_events.json"). No writer that takes a name (a report, a
/// table, a picture, a printed PDF, a SNIRF export; from the window or the command line) puts its
/// output in their place; each asks here before it writes.
namespace recordfiles {

/// True when an output named `out` would replace one of `records` or the events file or its
/// dictionary beside one:
/// the same name, or the same file reached through a symbolic link or a hard link. Names are
/// bytes (file system encoding).
bool replaced(const QByteArray& out, const QList<QByteArray>& records);

/// The same for names as the program shows them (their bytes through filenames::encode; empty
/// names are skipped).
bool replaced(const QString& out, const QStringList& records);

/// What the user is told then, without the name: "測定データのファイルには出力できません。…".
QString refusal();

} // namespace recordfiles

} // namespace mirava
