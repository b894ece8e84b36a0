#pragma once

#include <QLabel>

namespace mirava {

/// A one-line label that always shows its whole text: where the text is wider than the label, it
/// is drawn in the largest smaller pixel size that fits (not below kMinPixelSize).
class FitLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    static constexpr int kMinPixelSize = 8;

    /// The font the text is drawn in at the label's present width.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace mirava
