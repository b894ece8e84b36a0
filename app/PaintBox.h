#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

namespace mirava {

/// The graph area: draws whatever its paint function draws and reports its mouse events.
class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget* parent = nullptr);

    /// Called by every paint event with a painter on the box; nothing is drawn while unset.
    std::function<void(QPainter&)> onPaint;

signals:
    void mousePressed(Qt::MouseButton button, QPoint pos);
    /// Also sent without a button held.
    void mouseMoved(Qt::MouseButtons buttons, QPoint pos);
    void mouseReleased(Qt::MouseButton button, QPoint pos);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

} // namespace mirava
