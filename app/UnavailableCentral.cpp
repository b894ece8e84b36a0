#include "app/UnavailableCentral.h"

#include <QTimer>

namespace mirava {

void UnavailableCentral::cancelDiscovery() {
    // The ended event never comes inside the call that caused it.
    QTimer::singleShot(0, this, [this] { emit discoveryEnded({}); });
}

} // namespace mirava
