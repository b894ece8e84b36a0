#pragma once

#include <QByteArray>
#include <QString>

namespace mirava {

/// A file name that is not valid UTF-8 (an old Latin-1 or Shift JIS name, say) has no QString that
/// gives its bytes back: it would be looked for under another name. The command line keeps the bytes
/// of such a name under the text it shows for it; whoever opens a file by its shown name gets the
/// bytes back here.
namespace filenames {

/// The bytes of a name given as bytes: `shown` is what the program shows for it (its decoding).
/// Remembered only when the decoding loses bytes.
QString remember(const QByteArray& bytes);

/// The bytes of a shown name: the remembered bytes, or its usual encoding.
QByteArray encode(const QString& shown);

} // namespace filenames

} // namespace mirava
