/*
 * Returns the build's MIRAVA_VERSION macro, which must be a string literal.
 */
#include "app/Version.h"

namespace mirava {

QString programVersion() {
    return QStringLiteral(MIRAVA_VERSION);
}

} // namespace mirava
