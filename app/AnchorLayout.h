#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace mirava {

/// Keeps child controls at fixed distances from the edges of their parent, like designer anchors:
/// a control anchored right keeps its distance to the right edge, one anchored left and right
/// grows with the parent. Distances are taken from the design places against the parent's design
/// size, so the result does not depend on the size the parent first gets.
class AnchorLayout : public QObject {
    Q_OBJECT
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    AnchorLayout(QWidget* parent, QSize designSize);

    /// Places w at its design rectangle and keeps it anchored to the given edges (an OR of Edge).
    void add(QWidget* w, QRect designRect, int edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QWidget* widget;
        QRect design;
        int edges;
    };
    void apply(const Item& item) const;

    QWidget* m_parent;
    QSize m_design;
    std::vector<Item> m_items;
};

/// Fits a small label to its contents and puts it in the lower left corner of its parent, just
/// inside the panel's border (the place of the figures under a panel's big digits).
void placeInLowerLeftCorner(QWidget& label);

} // namespace mirava
