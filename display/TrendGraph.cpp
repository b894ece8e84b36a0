#include "display/TrendGraph.h"

#include "display/Panels.h"
#include "display/QtTextMetrics.h"
#include "record/MeasurementRecord.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

namespace mirava {

TrendGraph::TrendGraph(MeasurementRecord& record, const DisplayControls& controls, Panels& panels, ViewState& view,
                       std::function<bool()> live, QObject* parent)
    : QObject(parent), m_record(record), m_c(controls), m_panels(panels), m_view(view), m_live(std::move(live)) {}

GraphOptions TrendGraph::options() const {
    GraphOptions o;
    o.aveIndex = m_c.AveComboBox->currentIndex();
    o.ampIndex = m_c.AmpComboBox->currentIndex();
    o.dataIndex = m_c.DataComboBox->currentIndex();
    o.sensorIndex = m_c.SensorComboBox->currentIndex();
    // The traces take the colours of the panels showing the same values.
    const PanelText::DataPanelLook& palette = m_panels.palette();
    o.sto2Colour = palette.sto2Colour;
    o.hbColour = palette.hbColour;
    o.sto2TitleColour = palette.sto2TitleColour;
    o.hbTitle = palette.hbTitle;
    o.hbTitleColour = palette.hbTitleColour;
    return o;
}

void TrendGraph::PaintBox1Paint(QPainter& painter, QSize size) {
    if (m_record.readout) return;
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    if (m_view.wholeView) {
        if (m_entireDisplay) m_entireDisplay(painter, size);
        return;
    }
    const QtTextMetrics metrics(painter.font());
    GraphLayout(metrics).layoutScrollingView(m_record, options(), view(), size.width(), size.height(), m_scene);
    m_view.visibleCount = m_scene.visibleCount;
    m_painter.draw(painter, m_scene);

    m_panels.UpdateDataPanel();
    m_c.TimeLabel->setText(QString::fromStdString(m_scene.timeLabel));
    if (m_record.recordLength == 0) return;
    m_panels.UpdateMessagePanel();
    m_panels.UpdateBattPanel();
}

GraphView TrendGraph::view() const {
    GraphView view;
    view.live = m_live();
    view.scrollBarVisible = !m_c.ScrollBar1->isHidden();
    view.scrollBarPosition = m_c.ScrollBar1->value();
    view.liveScrollBack = m_view.liveScrollBack;
    view.selectedSample = m_view.selectedSample;
    return view;
}

void TrendGraph::drawPicture(QPainter& painter, QSize size) const {
    GraphScene scene;
    const QtTextMetrics metrics(painter.font());
    GraphLayout(metrics).layoutScrollingView(m_record, options(), view(), size.width(), size.height(), scene);
    ScenePainter().draw(painter, scene);
}

void TrendGraph::install() {
    m_c.PaintBox1->installEventFilter(this);
}

bool TrendGraph::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_c.PaintBox1 && event->type() == QEvent::Paint) {
        QPainter painter(m_c.PaintBox1);
        PaintBox1Paint(painter, m_c.PaintBox1->size());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirava
