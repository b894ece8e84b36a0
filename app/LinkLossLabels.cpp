/*
 * Keeps a label with the received share in each of two panels in step with the measurement record.
 * An event filter on the paint box calls refresh() before the box paints, and one on the panels
 * calls place() when they change size. refresh() reduces the share to tenths of a per cent and
 * rewrites a label only when that number changes. The record is held by reference and must outlive
 * this object, which the paint box owns.
 */
#include "app/LinkLossLabels.h"

#include "app/AnchorLayout.h"
#include "graph/PanelText.h"
#include "record/LinkLoss.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace mirava {

LinkLossLabels::LinkLossLabels(const MeasurementRecord& record, QWidget& hbPanel1, QWidget& hbPanel2, QWidget& paintBox)
    : QObject(&paintBox), m_record(record), m_panels{&hbPanel1, &hbPanel2} {
    for (std::size_t ch = 0; ch < 2; ++ch) {
        auto* label = new QLabel(m_panels[ch]);
        label->setObjectName(QStringLiteral("Received%1Label").arg(ch + 1));
        QFont f = label->font();
        f.setBold(false);
        f.setPixelSize(10);
        label->setFont(f);
        label->setToolTip(QCoreApplication::translate(
            "LinkLossLabels", "測定開始からこのセンサーのデータを受信できた時間の割合"));
        label->hide();
        m_labels[ch] = label;
        m_panels[ch]->installEventFilter(this);
    }
    paintBox.installEventFilter(this);
}

void LinkLossLabels::refresh() {
    const MeasurementRecord& r = m_record;
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const bool shown = ch < r.channelCount && r.recordLength > 0 && !r.sensorCheck && !r.readout;
        // A hidden label is kept as -1, which is also the starting value, so one that was never
        // shown needs no write.
        std::int64_t tenths = -1;
        LossFigures f;
        if (shown) {
            f = liveLoss(r, ch);
            // 1983 received of 2000 expected gives 991, that is 99.1 %; with nothing expected yet
            // the share counts as full.
            tenths = f.expected > 0 ? f.received * 1000 / f.expected : 1000;
            if (f.lost() > 0) tenths = std::min<std::int64_t>(tenths, 999);
        }
        if (tenths == m_shownTenths[c]) continue;
        m_shownTenths[c] = tenths;
        QLabel* label = m_labels[c];
        label->setVisible(shown);
        if (!shown) continue;
        label->setText(QCoreApplication::translate("PanelText", PanelText::kReceivedFormat)
                           .arg(QString::fromStdString(PanelText::receivedPercentText(f.received, f.expected))));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, f.receivedShare() < PanelText::kReceivedWarning ? QColor(0xD0, 0x00, 0x00) : QColor(Qt::black));
        label->setPalette(p);
        place();
    }
}

void LinkLossLabels::place() {
    for (QLabel* label : m_labels) placeInLowerLeftCorner(*label);
}

bool LinkLossLabels::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == m_panels[0] || watched == m_panels[1]))
        place();
    else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("PaintBox1"))
        refresh();
    // false lets the panels and the paint box handle the event themselves.
    return false;
}

} // namespace mirava
