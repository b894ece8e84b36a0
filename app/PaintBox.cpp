/*
 * Leaves drawing to the onPaint callback and turns mouse events into signals, with positions
 * rounded to whole widget pixels.
 */
#include "app/PaintBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirava {

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
}

void PaintBox::paintEvent(QPaintEvent*) {
    if (!onPaint) return;
    QPainter painter(this);
    onPaint(painter);
}

void PaintBox::mousePressEvent(QMouseEvent* e) {
    emit mousePressed(e->button(), e->position().toPoint());
}

void PaintBox::mouseMoveEvent(QMouseEvent* e) {
    emit mouseMoved(e->buttons(), e->position().toPoint());
}

void PaintBox::mouseReleaseEvent(QMouseEvent* e) {
    emit mouseReleased(e->button(), e->position().toPoint());
}

void PaintBox::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

} // namespace mirava
