#pragma once

#include "graph/GraphLayout.h"
#include "record/MeasurementRecord.h"

#include <QFont>
#include <QSize>

#include <cstdint>

namespace mirava {

/// What a kept picture of the graph depends on besides its samples and its view: the record's
/// shape and how it is drawn. The live view's scrolled pixels and the whole view's pictures each
/// compare one of these (with what they add) before they are used again.
struct PictureKey {
    std::uint64_t generation = 0; ///< bumped by every reset and file load
    int channelCount = 0;
    int emphasised = 0;
    bool sensorCheck = false;
    int rateIndex = 0;
    int accRangeIndex = 0;
    int gyrRangeIndex = 0;
    GraphOptions options;
    QSize size;
    QFont font;

    static PictureKey of(const MeasurementRecord& r, const GraphOptions& options, QSize size, const QFont& font) {
        return PictureKey{r.generation,    r.channelCount,    r.emphasised, r.sensorCheck, r.rateIndex,
                          r.accRangeIndex, r.gyrRangeIndex, options,      size,          font};
    }
    friend bool operator==(const PictureKey&, const PictureKey&) = default;
};

} // namespace mirava
