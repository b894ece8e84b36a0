#pragma once

#include <QObject>
#include <QVariant>

namespace mirava {

/// The integer a control carries for its handlers (the connect button's 1 while a real-mode
/// measurement runs, an up-down's channel). Kept as the dynamic property "Tag"; 0 when unset.
inline int tagOf(const QObject* o) {
    return o->property("Tag").toInt();
}
inline void setTag(QObject* o, int tag) {
    o->setProperty("Tag", tag);
}

} // namespace mirava
