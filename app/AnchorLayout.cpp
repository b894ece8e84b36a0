/*
 * Repositions child widgets whenever their parent is resized. add() stores a design rectangle and
 * places the widget at once; from then on an event filter on the parent reapplies each stored
 * item. Every placement starts from the design rectangle, so repeated resizes do not add up
 * errors.
 */
#include "app/AnchorLayout.h"

#include <QEvent>
#include <QWidget>

namespace mirava {

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize)
    : QObject(parent), m_parent(parent), m_design(designSize) {
    parent->installEventFilter(this);
}

void AnchorLayout::add(QWidget* w, QRect designRect, int edges) {
    m_items.push_back({w, designRect, edges});
    apply(m_items.back());
}

void AnchorLayout::apply(const Item& item) const {
    const int dw = m_parent->width() - m_design.width();
    const int dh = m_parent->height() - m_design.height();
    QRect r = item.design;
    // With the parent 50 pixels wider than designed, Left and Right together turn a width of 200
    // into 250, while Right alone shifts the widget by 50.
    if (item.edges & Right) {
        if (item.edges & Left)
            r.setWidth(r.width() + dw);
        else
            r.moveLeft(r.left() + dw);
    }
    if (item.edges & Bottom) {
        if (item.edges & Top)
            r.setHeight(r.height() + dh);
        else
            r.moveTop(r.top() + dh);
    }
    item.widget->setGeometry(r);
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_parent && event->type() == QEvent::Resize) {
        for (const Item& item : m_items)
            apply(item);
    }
    return QObject::eventFilter(watched, event);
}

void placeInLowerLeftCorner(QWidget& label) {
    // The size must be settled first, as the position is computed from the label's height.
    label.adjustSize();
    label.move(4, label.parentWidget()->height() - label.height() - 2);
}

} // namespace mirava
