#include "dialogs/UpDown.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirava {

UpDown::UpDown(int min, int max, QWidget* parent)
    : QWidget(parent), m_min(min), m_max(max), m_position(min), m_up(new QToolButton(this)),
      m_down(new QToolButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepDown(); });
}

void UpDown::requestPosition(int position) {
    const int p = std::clamp(position, m_min, m_max);
    if (p == m_position) return;
    if (onChanging && !onChanging(p)) return;
    m_position = p;
}

} // namespace mirava
