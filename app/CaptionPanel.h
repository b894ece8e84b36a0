#pragma once

#include <QLabel>

namespace mirava {

/// A sunken panel with a centred caption and an optional small text in its top right corner,
/// as the value, battery and message panels use.
class CaptionPanel : public QLabel {
    Q_OBJECT
public:
    explicit CaptionPanel(const QString& caption, QWidget* parent = nullptr);

    /// Background colour of the panel.
    void setColor(const QColor& c);
    QColor color() const;
    /// Colour of the caption.
    void setFontColor(const QColor& c);
    QColor fontColor() const;
    /// The small right-aligned text in the top right corner ("(1)", "(2)").
    void setCornerText(const QString& text);
    QString cornerText() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* m_corner = nullptr;
};

} // namespace mirava
