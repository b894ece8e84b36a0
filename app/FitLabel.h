#pragma once

#include <QLabel>

namespace mirava {

/// A label that always shows its whole text in its own font where it can: where the text is wider
/// than the label, it is broken at a space onto a second line when the label is tall enough for two;
/// only where that does not fit either is it drawn on one line in the largest smaller pixel size that
/// fits (not below kMinPixelSize).
class FitLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    static constexpr int kMinPixelSize = 8;

    /// The font the text is drawn in at the label's present size.
    QFont fittedFont() const;
    /// The lines the text is drawn in: one, or two broken at a space.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace mirava
