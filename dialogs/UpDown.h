#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace mirava {

/// A pair of arrow buttons stepping a position within min..max. Every change of the position is
/// first offered to onChanging, which may refuse it.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(int min, int max, QWidget* parent = nullptr);

    int position() const { return m_position; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    /// Asks for a new position (limited to min..max); an unchanged position asks nothing.
    void requestPosition(int position);
    void stepUp() { requestPosition(m_position + 1); }
    void stepDown() { requestPosition(m_position - 1); }

    /// Gets the requested position; false refuses it.
    std::function<bool(int)> onChanging;

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    int m_min;
    int m_max;
    int m_position;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace mirava
