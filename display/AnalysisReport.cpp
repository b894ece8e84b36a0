#include "display/AnalysisReport.h"

#include "record/LinkLoss.h"

#include "graph/PanelText.h"

#include "display/QtTextMetrics.h"
#include "display/ScenePainter.h"
#include "fileformat/SafeFileOutput.h"
#include "graph/GraphLayout.h"
#include "graph/ViewState.h"
#include "graph/WholeViewLayout.h"
#include "graph/WholeViewSummary.h"
#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstring>
#include <memory>

namespace mirava {

namespace {

QString number(const std::optional<double>& v, int decimals) {
    return v ? QString::number(*v, 'f', decimals) : QStringLiteral("—");
}

/// Elapsed seconds as h:mm:ss.
QString clock(double seconds) {
    const auto s = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

/// Length of the record: the end of its longest channel's whole-record segment.
double recordSeconds(const std::vector<analysis::SegmentFigures>& segments) {
    double longest = 0.0;
    for (const auto& s : segments)
        if (s.number == 0) longest = std::max(longest, s.end);
    return longest;
}

} // namespace

void AnalysisReport::drawPicture(QPainter& painter, const MeasurementRecord& record,
                                 const std::vector<analysis::SegmentFigures>& segments, int width, int height,
                                 int highlightedSegment, int highlightedChannel) {
    const QtTextMetrics metrics(painter.font());
    const GraphOptions options; // stored values, OXHb, no motion plot
    const GraphGeometry g = GraphLayout(metrics).geometry(record, options, width, height);
    ViewState view;
    view.wholeView = true;
    view.wholeViewLength = record.recordLength;
    view.visibleCount = g.visibleCount; // the time-line step the scrolling view of this width would give
    auto summary = std::make_unique<WholeViewSummary>();
    GraphScene scene;
    WholeViewLayout(metrics).layout(record, view, options, width, height, *summary, scene);

    // The segments of the chosen segment's channel (else the emphasised one) as bands under the
    // traces, numbered at the top.
    const int ms = record.intervalMs();
    const std::uint32_t span = WholeViewLayout::timeSpan(view.wholeViewLength, g.plotWidth, ms);
    const int ch = std::clamp(highlightedSegment > 0 && highlightedChannel >= 0 ? highlightedChannel : record.emphasised, 0,
                              kMaxChannels - 1);
    if (span > 0) {
        for (const auto& s : segments) {
            if (s.channel != ch || s.number == 0) continue;
            const int xa = g.x0 + WholeViewLayout::sampleOffset(s.firstIndex, g.plotWidth, ms, span);
            const int xb = g.x0 + WholeViewLayout::sampleOffset(s.endIndex, g.plotWidth, ms, span);
            const QColor shade = s.number == highlightedSegment ? QColor(255, 236, 150)
                                 : s.number % 2 == 1           ? QColor(228, 236, 250)
                                                               : QColor(244, 244, 244);
            painter.fillRect(QRect(QPoint(xa, g.y0), QPoint(std::max(xa, xb - 1), g.y1)), shade);
            painter.setPen(QColor(90, 90, 90));
            if (xb - xa >= metrics.width(std::to_string(s.number)))
                painter.drawText(QRect(xa, g.y0 + 1, xb - xa, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                                 QString::number(s.number));
        }
    }
    ScenePainter(ScenePainter::Mode::Stroked).draw(painter, scene);
}

QByteArray AnalysisReport::pdf(const MeasurementRecord& record, const Content& content) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One point per unit: the page is laid out in points.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setCreator(QStringLiteral("Mirava ") + content.programVersion);
    writer.setTitle(QCoreApplication::translate("AnalysisReport", "解析レポート"));
    QPainter p(&writer);
    const QRectF page(0, 0, writer.width(), writer.height());
    const qreal margin = 36.0;
    const qreal left = margin, right = page.width() - margin, width = right - left;
    qreal y = margin;

    QFont base = p.font();
    base.setStyleHint(QFont::SansSerif);
    auto font = [&](qreal points, bool bold = false) {
        QFont f = base;
        f.setPointSizeF(points);
        f.setBold(bold);
        p.setFont(f);
        return QFontMetricsF(f, &writer);
    };
    auto textLine = [&](const QString& text, qreal points, bool bold = false) {
        const QFontMetricsF m = font(points, bold);
        p.setPen(Qt::black);
        p.drawText(QPointF(left, y + m.ascent()), text);
        y += m.height() * 1.15;
    };

    textLine(QCoreApplication::translate("AnalysisReport", "Mirava 解析レポート"), 14.0, true);
    y += 4;
    const double iv = record.intervalMs();
    textLine(QCoreApplication::translate("AnalysisReport", "ファイル: %1").arg(content.fileName.isEmpty() ? QCoreApplication::translate("AnalysisReport", "（保存されていません）") : content.fileName), 8.5);
    textLine(QCoreApplication::translate("AnalysisReport", "開始: %1　　測定時間: %2　　サンプリング間隔: %3 ms")
                 .arg(QString::fromStdString(formatDateTime(record.startTime[0])), clock(recordSeconds(content.segments)))
                 .arg(iv),
             8.5);
    textLine(QCoreApplication::translate("AnalysisReport", "加速度レンジ: ±%1 G　　角速度レンジ: ±%2 deg/s")
                 .arg(kAccRangeG[static_cast<std::size_t>(std::clamp(record.accRangeIndex, 0, kAccRangeCount - 1))])
                 .arg(kGyrRangeDps[static_cast<std::size_t>(std::clamp(record.gyrRangeIndex, 0, kGyrRangeCount - 1))]),
             8.5);
    for (int ch = 0; ch < std::min(record.channelCount, kMaxChannels); ++ch) {
        const LossFigures loss = lossFigures(record, ch);
        textLine(QCoreApplication::translate("AnalysisReport", "CH%1　S/N: %2　　組織厚: %3 mm　　サンプル数: %4")
                         .arg(ch + 1)
                         .arg(QString::fromStdString(record.serialNumber[static_cast<std::size_t>(ch)]))
                         .arg(record.thickness[static_cast<std::size_t>(ch)], 0, 'f', 1)
                         .arg(record.sampleCount[static_cast<std::size_t>(ch)]) +
                     QCoreApplication::translate("AnalysisReport", "　　受信 %1 %（欠損 %2 s、最長 %3 s）")
                         .arg(QString::fromStdString(PanelText::receivedPercentText(loss.received, loss.expected)))
                         .arg(static_cast<double>(loss.lost()) * record.intervalMs() / 1000.0, 0, 'f', 1)
                         .arg(static_cast<double>(loss.longestGap) * record.intervalMs() / 1000.0, 0, 'f', 1),
                 8.5);
    }
    y += 4;

    // The picture: laid out at twice the page's units so that its texts and lines keep the
    // screen's proportions, then scaled onto the page.
    {
        const int sceneWidth = static_cast<int>(width * 2.0);
        const int sceneHeight = 420;
        p.save();
        p.translate(left, y);
        p.scale(0.5, 0.5);
        QFont f = base;
        f.setPixelSize(13);
        p.setFont(f);
        drawPicture(p, record, content.segments, sceneWidth, sceneHeight, content.highlightedSegment,
                    content.highlightedChannel);
        p.restore();
        y += sceneHeight * 0.5 + 8;
    }

    // The segment table.
    struct Column {
        QString title;
        qreal width;
        bool number;
    };
    const std::vector<Column> columns = {
        {QStringLiteral("CH"), 18, false},
        {QStringLiteral("#"), 14, true},
        {QCoreApplication::translate("AnalysisReport", "区間"), 58, false},
        {QCoreApplication::translate("AnalysisReport", "開始[s]"), 34, true},
        {QCoreApplication::translate("AnalysisReport", "長さ[s]"), 34, true},
        {QCoreApplication::translate("AnalysisReport", "受信"), 26, true},
        {QCoreApplication::translate("AnalysisReport", "有効"), 26, true},
        {QCoreApplication::translate("AnalysisReport", "StO2平均"), 38, true},
        {QCoreApplication::translate("AnalysisReport", "最小"), 27, true},
        {QCoreApplication::translate("AnalysisReport", "最大"), 27, true},
        {QCoreApplication::translate("AnalysisReport", "終了値"), 29, true},
        {QCoreApplication::translate("AnalysisReport", "変化"), 28, true},
        {QCoreApplication::translate("AnalysisReport", "傾き%/min"), 48, true},
        {QStringLiteral("ΔHbO"), 38, true},
        {QStringLiteral("ΔHbR"), 38, true},
        {QStringLiteral("ΔHbT"), 38, true}};
    textLine(QCoreApplication::translate("AnalysisReport", "区間ごとの値（StO2 は %、Hb は mM、変化は最初の10秒から最後の10秒へ）"), 9.0, true);
    const QFontMetricsF tm = font(6.5);
    const qreal rowHeight = tm.height() * 1.25;
    auto row = [&](const std::vector<QString>& cells, bool header) {
        QFont f = p.font();
        f.setBold(header);
        p.setFont(f);
        qreal x = left;
        for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
            const QRectF cell(x + 1, y, columns[i].width - 2, rowHeight);
            p.drawText(cell, Qt::AlignVCenter | (columns[i].number && !header ? Qt::AlignRight : Qt::AlignLeft),
                       QFontMetricsF(f, &writer).elidedText(cells[i], Qt::ElideRight, cell.width()));
            x += columns[i].width;
        }
        y += rowHeight;
        p.setPen(QColor(200, 200, 200));
        p.drawLine(QPointF(left, y), QPointF(right, y));
        p.setPen(Qt::black);
    };
    std::vector<QString> header;
    for (const auto& c : columns) header.push_back(c.title);
    row(header, true);
    const qreal footerRoom = 30.0 + (content.occlusion ? 13 * 10.0 + 20.0 : 0.0);
    const int fits = std::max(1, static_cast<int>((page.height() - margin - footerRoom - y) / rowHeight) - 1);
    const int shown = std::min({static_cast<int>(content.segments.size()), kMaxTableRows, fits});
    for (int i = 0; i < shown; ++i) {
        const auto& s = content.segments[static_cast<std::size_t>(i)];
        const auto& sto2 = s.q[analysis::kStO2];
        row({QStringLiteral("CH%1").arg(s.channel + 1), QString::number(s.number),
             s.number == 0 ? QCoreApplication::translate("AnalysisReport", "全体") : QString::fromStdString(s.from + " → " + s.to), QString::number(s.start, 'f', 1),
             QString::number(s.duration(), 'f', 1),
             QStringLiteral("%1%").arg(QString::fromStdString(PanelText::receivedPercentText(s.linesReceived, s.linesExpected))),
             s.samples > 0 ? QStringLiteral("%1%").arg(100.0 * s.valid / s.samples, 0, 'f', 0) : QStringLiteral("—"),
             number(sto2.mean, 2), number(sto2.min, 2), number(sto2.max, 2), number(sto2.end, 2),
             number(sto2.change, 2), number(s.sto2Slope, 3), number(s.q[analysis::kHbO].change, 4),
             number(s.q[analysis::kHbR].change, 4), number(s.q[analysis::kHbT].change, 4)},
            false);
    }
    if (shown < static_cast<int>(content.segments.size())) {
        font(7.0);
        textLine(QCoreApplication::translate("AnalysisReport", "ほか %1 区間（全区間は解析ウィンドウとTSVに）").arg(content.segments.size() - static_cast<std::size_t>(shown)), 7.0);
    }

    if (content.occlusion) {
        const analysis::OcclusionFigures& o = *content.occlusion;
        y += 8;
        textLine(QCoreApplication::translate("AnalysisReport", "阻血テスト CH%1（加圧 %2 s、解放 %3 s）")
                     .arg(o.channel + 1)
                     .arg(o.inflation, 0, 'f', 1)
                     .arg(o.release, 0, 'f', 1),
                 9.0, true);
        // A level that exists but was not reached in the recovery window reads "未到達"; one that
        // cannot be set (no baseline, no fall below it) reads as a missing figure.
        const QString notReached = QCoreApplication::translate("AnalysisReport", "未到達");
        const bool fell = o.baseline && o.minimum && *o.baseline > *o.minimum;
        auto reached = [&](const std::optional<double>& v, int decimals, bool measurable) {
            return v ? QString::number(*v, 'f', decimals) : measurable ? notReached : QStringLiteral("—");
        };
        const std::vector<std::pair<QString, QString>> lines = {
            {QCoreApplication::translate("AnalysisReport", "ベースライン（加圧前60秒の平均）"), number(o.baseline, 2) + QStringLiteral(" %")},
            {QCoreApplication::translate("AnalysisReport", "脱酸素化の傾き（加圧後60秒）"), number(o.desaturationSlope, 3) + QStringLiteral(" %/min")},
            {QCoreApplication::translate("AnalysisReport", "脱酸素化の傾き（阻血全体）"), number(o.desaturationSlopeWhole, 3) + QStringLiteral(" %/min")},
            {QCoreApplication::translate("AnalysisReport", "最小値"), number(o.minimum, 2) + QStringLiteral(" %")},
            {QCoreApplication::translate("AnalysisReport", "再灌流の傾き（解放後10秒）"), number(o.reperfusionSlope, 3) + QStringLiteral(" %/min")},
            {QCoreApplication::translate("AnalysisReport", "解放後のピーク / ピークまでの時間"),
             number(o.peak, 2) + QStringLiteral(" % / ") + number(o.timeToPeak, 1) + QStringLiteral(" s")},
            {QCoreApplication::translate("AnalysisReport", "半回復までの時間"), reached(o.timeToHalfRecovery, 1, fell) + (o.timeToHalfRecovery ? QStringLiteral(" s") : QString())},
            {QCoreApplication::translate("AnalysisReport", "ベースライン回復までの時間"), reached(o.timeToBaseline, 1, o.baseline.has_value()) + (o.timeToBaseline ? QStringLiteral(" s") : QString())},
            {QCoreApplication::translate("AnalysisReport", "充血面積（ベースライン超過）"), number(o.hyperaemicArea, 1) + QStringLiteral(" %·s")}};
        const QFontMetricsF m = font(7.5);
        for (const auto& [name, value] : lines) {
            p.drawText(QPointF(left + 6, y + m.ascent()), name);
            p.drawText(QPointF(left + 200, y + m.ascent()), value);
            y += m.height() * 1.2;
        }
    }

    const QFontMetricsF m = font(6.5);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QPointF(left, page.height() - margin + m.ascent()),
               QCoreApplication::translate("AnalysisReport", "Mirava %1 で作成（%2）")
                   .arg(content.programVersion, QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
    p.end();
    return bytes;
}

bool AnalysisReport::write(const QString& path, const QByteArray& bytes, QString* why) {
    SafeFileOutput file(QFile::encodeName(path).toStdString());
    if (!bytes.isEmpty() && file.open() && file.write({bytes.constData(), static_cast<std::size_t>(bytes.size())}) &&
        file.commit())
        return true;
    if (why) *why = file.error() != 0 ? QString::fromLocal8Bit(std::strerror(file.error())) : QString();
    return false;
}

} // namespace mirava
