#include "display/AnalysisReport.h"

#include "record/LinkLoss.h"

#include "graph/PanelText.h"

#include "analysis/MarkList.h"
#include "display/QtColours.h"
#include "display/QtTextMetrics.h"
#include "monitoring/EpisodeList.h"
#include "monitoring/MonitoringOverlay.h"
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
#include <cmath>
#include <functional>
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
                                 int highlightedSegment, int highlightedChannel, const monitoring::Monitor* monitor) {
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
    // The alarm episodes as the whole view draws them, under the traces and labels.
    if (monitor && span > 0) {
        GraphScene bands;
        monitoring::addWholeViewBands(*monitor, record, g, view.wholeViewLength, bands);
        ScenePainter(ScenePainter::Mode::Stroked).draw(painter, bands);
    }
    ScenePainter(ScenePainter::Mode::Stroked).draw(painter, scene);
    if (!monitor || span == 0) return;
    // Watching's baselines: each a dashed line from where it was set to the next one.
    for (int c = 0; c < std::min(record.channelCount, kMaxChannels); ++c) {
        const auto& marks = monitor->baselineMarks(c);
        for (std::size_t k = 0; k < marks.size(); ++k) {
            if (!marks[k].percent) continue;
            const int end = k + 1 < marks.size() ? marks[k + 1].sample : record.recordLength;
            const int xa = g.x0 + WholeViewLayout::sampleOffset(marks[k].sample, g.plotWidth, ms, span);
            const int xb = g.x0 + WholeViewLayout::sampleOffset(end, g.plotWidth, ms, span);
            const int yb = g.sto2Y(*marks[k].percent / 100.0);
            painter.setPen(QPen(toQColor(options.sto2Colour[static_cast<std::size_t>(c)]), 2, Qt::DashLine));
            painter.drawLine(xa, yb, std::max(xa, xb), yb);
        }
    }
}

namespace {

/// A table's columns fitted to their texts: the font is made smaller (down to 5 pt) until every
/// header and cell fits in the width whole; no text is cut.
struct FittedTable {
    qreal points = 7.0;
    std::vector<qreal> widths;
};

FittedTable fitTable(const QFont& base, QPaintDevice* device, const std::vector<QString>& header,
                     const std::vector<std::vector<QString>>& rows, qreal width, qreal points) {
    FittedTable t;
    for (;;) {
        t.points = points;
        QFont f = base;
        f.setPointSizeF(points);
        QFont bold = f;
        bold.setBold(true);
        const QFontMetricsF m(f, device), mb(bold, device);
        t.widths.assign(header.size(), 0.0);
        for (std::size_t i = 0; i < header.size(); ++i) t.widths[i] = mb.horizontalAdvance(header[i]);
        for (const auto& r : rows)
            for (std::size_t i = 0; i < r.size() && i < header.size(); ++i)
                t.widths[i] = std::max(t.widths[i], m.horizontalAdvance(r[i]));
        qreal total = 0.0;
        for (qreal& w : t.widths) total += (w += 4.0);
        if (total <= width || points <= 5.0) {
            // Some air between the columns, as far as the width allows.
            const qreal air = std::min<qreal>(8.0, (width - total) / static_cast<qreal>(t.widths.size()));
            if (air > 0)
                for (qreal& w : t.widths) w += air;
            return t;
        }
        points = std::max(5.0, std::floor(points * width / total * 10.0) / 10.0);
    }
}

/// Lays the report out on pages: keeps the place on the page, starts a new page when what comes
/// does not fit, and writes the notes at the top and the page number at the foot of each page.
class Pages {
public:
    Pages(QPdfWriter& writer, QPainter& painter, const AnalysisReport::Content& content, int totalPages)
        : m_writer(writer), m_p(painter), m_content(content), m_total(totalPages) {
        m_base = painter.font();
        m_base.setStyleHint(QFont::SansSerif);
        m_page = QRectF(0, 0, writer.width(), writer.height());
        left = kMargin;
        right = m_page.width() - kMargin;
        width = right - left;
        m_bottom = m_page.height() - kMargin - 14.0;
        top();
    }

    static constexpr qreal kMargin = 36.0;
    qreal left = 0, right = 0, width = 0, y = 0;

    int pages() const { return m_number; }
    const QFont& base() const { return m_base; }

    QFontMetricsF font(qreal points, bool bold = false) {
        QFont f = m_base;
        f.setPointSizeF(points);
        f.setBold(bold);
        m_p.setFont(f);
        return QFontMetricsF(f, &m_writer);
    }
    /// Room for h points, on a new page when this one has too little.
    void need(qreal h) {
        if (y + h > m_bottom) newPage();
    }
    void newPage() {
        foot();
        m_writer.newPage();
        top();
    }
    qreal bottom() const { return m_bottom; }

    /// A line of text (wrapped at the width when longer).
    void text(const QString& line, qreal points, bool bold = false, qreal indent = 0.0) {
        const QFontMetricsF m = font(points, bold);
        const QRectF room(left + indent, 0, width - indent, 10000);
        const QRectF r = m.boundingRect(room, Qt::TextWordWrap, line);
        need(r.height());
        m_p.setPen(Qt::black);
        m_p.drawText(QRectF(left + indent, y, width - indent, r.height() + 2), Qt::TextWordWrap, line);
        y += r.height() + m.height() * 0.15;
    }

    /// A table with its header repeated on each page it runs onto.
    void table(const std::vector<QString>& header, const std::vector<std::vector<QString>>& rows,
               const std::vector<bool>& numeric, qreal points = 7.0) {
        const FittedTable t = fitTable(m_base, &m_writer, header, rows, width, points);
        const QFontMetricsF m = font(t.points);
        const qreal rowHeight = m.height() * 1.3;
        qreal tableWidth = 0;
        for (const qreal w : t.widths) tableWidth += w;
        auto line = [&](const std::vector<QString>& cells, bool head) {
            font(t.points, head);
            m_p.setPen(Qt::black);
            qreal x = left;
            for (std::size_t i = 0; i < cells.size() && i < t.widths.size(); ++i) {
                const bool alignRight = i < numeric.size() && numeric[i];
                m_p.drawText(QRectF(x + 2, y, t.widths[i] - 4, rowHeight), Qt::AlignVCenter | (alignRight ? Qt::AlignRight : Qt::AlignLeft),
                             cells[i]);
                x += t.widths[i];
            }
            y += rowHeight;
            m_p.setPen(QColor(200, 200, 200));
            m_p.drawLine(QPointF(left, y), QPointF(left + tableWidth, y));
            m_p.setPen(Qt::black);
        };
        need(2 * rowHeight);
        line(header, true);
        for (const auto& r : rows) {
            if (y + rowHeight > m_bottom) {
                newPage();
                line(header, true);
            }
            line(r, false);
        }
        y += 4;
    }

    void finish() { foot(); }

private:
    void top() {
        ++m_number;
        y = kMargin;
        if (m_content.notes.isEmpty()) return;
        const QFontMetricsF m = font(7.5);
        const QString line = QCoreApplication::translate("AnalysisReport", "メモ: %1").arg(m_content.notes);
        const QRectF r = m.boundingRect(QRectF(left, 0, width, 10000), Qt::TextWordWrap, line);
        m_p.setPen(QColor(40, 40, 40));
        m_p.drawText(QRectF(left, y, width, r.height() + 2), Qt::TextWordWrap, line);
        y += r.height() + 4;
        m_p.setPen(QColor(200, 200, 200));
        m_p.drawLine(QPointF(left, y), QPointF(right, y));
        y += 6;
    }
    void foot() {
        const QFontMetricsF m = font(6.5);
        m_p.setPen(QColor(90, 90, 90));
        const qreal base = m_page.height() - kMargin + m.ascent();
        m_p.drawText(QPointF(left, base),
                     QCoreApplication::translate("AnalysisReport", "Mirava %1 で作成（%2）")
                         .arg(m_content.programVersion, QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))) +
                         (m_content.fileName.isEmpty() ? QString() : QStringLiteral("　") + m_content.fileName));
        const QString number = m_total > 0 ? QStringLiteral("%1 / %2").arg(m_number).arg(m_total) : QString::number(m_number);
        m_p.drawText(QPointF(right - m.horizontalAdvance(number), base), number);
        m_p.setPen(Qt::black);
    }

    QPdfWriter& m_writer;
    QPainter& m_p;
    const AnalysisReport::Content& m_content;
    int m_total = 0;
    int m_number = 0;
    QFont m_base;
    QRectF m_page;
    qreal m_bottom = 0;
};

QString seconds1(double s) { return QString::number(s, 'f', 1); }

/// The row of a segment as the table shows it.
std::vector<QString> segmentRow(const analysis::SegmentFigures& s) {
    const auto& sto2 = s.q[analysis::kStO2];
    return {QStringLiteral("CH%1").arg(s.channel + 1), QString::number(s.number),
            s.number == 0 ? QCoreApplication::translate("AnalysisReport", "全体") : QString::fromStdString(s.from + " → " + s.to), seconds1(s.start),
            seconds1(s.duration()),
            QStringLiteral("%1%").arg(QString::fromStdString(PanelText::receivedPercentText(s.linesReceived, s.linesExpected))),
            s.samples > 0 ? QStringLiteral("%1%").arg(100.0 * s.valid / s.samples, 0, 'f', 0) : QStringLiteral("—"),
            number(sto2.mean, 2), number(sto2.min, 2), number(sto2.max, 2), number(sto2.end, 2),
            number(sto2.change, 2), number(s.sto2Slope, 3), number(s.q[analysis::kHbO].change, 4),
            number(s.q[analysis::kHbR].change, 4), number(s.q[analysis::kHbT].change, 4)};
}

std::vector<QString> segmentHeader() {
    return {QStringLiteral("CH"), QStringLiteral("#"), QCoreApplication::translate("AnalysisReport", "区間"), QCoreApplication::translate("AnalysisReport", "開始[s]"), QCoreApplication::translate("AnalysisReport", "長さ[s]"), QCoreApplication::translate("AnalysisReport", "受信"), QCoreApplication::translate("AnalysisReport", "有効"),
            QCoreApplication::translate("AnalysisReport", "StO2平均"), QCoreApplication::translate("AnalysisReport", "最小"), QCoreApplication::translate("AnalysisReport", "最大"), QCoreApplication::translate("AnalysisReport", "終了値"), QCoreApplication::translate("AnalysisReport", "変化"), QCoreApplication::translate("AnalysisReport", "傾き%/min"), QStringLiteral("ΔHbO"),
            QStringLiteral("ΔHbR"), QStringLiteral("ΔHbT")};
}

QString sourceCaption(const std::string& source) {
    if (source == "key") return QCoreApplication::translate("AnalysisReport", "キー");
    if (source == "button") return QCoreApplication::translate("AnalysisReport", "ボタン");
    if (source == "remote") return QCoreApplication::translate("AnalysisReport", "外部プログラム");
    if (source == "sensor") return QCoreApplication::translate("AnalysisReport", "センサー");
    return QStringLiteral("—");
}

/// The StO2 curve of the occlusion test's channel from the baseline window to the end of the
/// recovery window, with the inflation and release, the baseline, the minimum (and its time), the
/// peak and the half recovery marked.
void drawOcclusionCurve(QPainter& p, const MeasurementRecord& record, const analysis::OcclusionFigures& o,
                        const QRectF& box) {
    const analysis::OcclusionOptions windows;
    const double t0 = std::max(0.0, o.inflation - windows.baselineSeconds);
    const double t1 = o.release + windows.recoverySeconds;
    const std::vector<std::int32_t> seq = analysis::unwrappedSequence(record, o.channel);
    const SampleRecord* samples = record.buffer(o.channel);
    const double iv = record.intervalMs() / 1000.0;
    std::vector<std::pair<double, std::optional<double>>> points;
    double lo = 100.0, hi = 0.0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        const double t = seq[i] * iv;
        if (t < t0 || t > t1) continue;
        const std::optional<double> v = monitoring::usableSto2Percent(samples[i]);
        if (v) {
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
        }
        points.emplace_back(t, v);
    }
    if (o.baseline) {
        lo = std::min(lo, *o.baseline);
        hi = std::max(hi, *o.baseline);
    }
    if (hi < lo) return;
    lo = std::max(0.0, std::floor(lo / 10.0) * 10.0);
    hi = std::min(100.0, std::ceil(hi / 10.0) * 10.0);
    if (hi <= lo) hi = lo + 10.0;
    const QRectF plot = box.adjusted(26, 4, -4, -14);
    auto X = [&](double t) { return plot.left() + (t - t0) / std::max(1e-9, t1 - t0) * plot.width(); };
    auto Y = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    QFont small = p.font();
    small.setPointSizeF(6.0);
    p.setFont(small);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(plot);
    for (double v : {lo, (lo + hi) / 2.0, hi}) {
        p.drawText(QRectF(box.left(), Y(v) - 5, 24, 10), Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), 10), Qt::AlignLeft, seconds1(t0) + QStringLiteral(" s"));
    p.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), 10), Qt::AlignRight, seconds1(t1) + QStringLiteral(" s"));
    // Inflation and release.
    p.setPen(QPen(QColor(0, 128, 128), 0.8));
    for (double t : {o.inflation, o.release}) p.drawLine(QPointF(X(t), plot.top()), QPointF(X(t), plot.bottom()));
    if (o.baseline) {
        p.setPen(QPen(QColor(90, 90, 90), 0.8, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), Y(*o.baseline)), QPointF(plot.right(), Y(*o.baseline)));
    }
    // The curve, broken where a sample gives no value.
    p.setPen(QPen(toQColor(colour::kFuchsia), 0.9));
    std::optional<QPointF> previous;
    for (const auto& [t, v] : points) {
        if (!v) {
            previous.reset();
            continue;
        }
        const QPointF q(X(t), Y(*v));
        if (previous) p.drawLine(*previous, q);
        previous = q;
    }
    // Each point marked with a dot; its label in a row of its own at the top of the plot (minimum,
    // peak, half recovery from the left), tied to the dot by a thin line, so labels never overlap.
    const QFontMetricsF m(p.font());
    int row = 0;
    auto dot = [&](double t, double v, const QString& label) {
        const QPointF q(X(t), Y(v));
        const qreal labelY = plot.top() + 2 + m.ascent() + row * (m.height() + 1);
        const qreal labelX = std::clamp(q.x() + 3, plot.left() + 2, plot.right() - m.horizontalAdvance(label) - 2);
        ++row;
        p.setPen(QPen(QColor(150, 150, 150), 0.4));
        p.drawLine(q, QPointF(q.x(), labelY + 1));
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        p.drawEllipse(q, 1.8, 1.8);
        p.setBrush(Qt::NoBrush);
        p.fillRect(QRectF(labelX - 1, labelY - m.ascent(), m.horizontalAdvance(label) + 2, m.height()), Qt::white);
        p.drawText(QPointF(labelX, labelY), label);
    };
    if (o.minimum && o.minimumTime)
        dot(o.inflation + *o.minimumTime, *o.minimum, QCoreApplication::translate("AnalysisReport", "最小 %1 %（加圧後 %2 s）").arg(number(o.minimum, 1), seconds1(*o.minimumTime)));
    if (o.peak && o.timeToPeak)
        dot(o.release + *o.timeToPeak, *o.peak, QCoreApplication::translate("AnalysisReport", "ピーク %1 %（解放後 %2 s）").arg(number(o.peak, 1), seconds1(*o.timeToPeak)));
    if (o.timeToHalfRecovery && o.baseline && o.minimum) {
        const double half = *o.minimum + (*o.baseline - *o.minimum) / 2.0;
        dot(o.release + *o.timeToHalfRecovery, half, QCoreApplication::translate("AnalysisReport", "半回復 %1 s").arg(seconds1(*o.timeToHalfRecovery)));
    }
}

void layOut(Pages& page, QPainter& p, const MeasurementRecord& record, const AnalysisReport::Content& content);

} // namespace

QByteArray AnalysisReport::pdf(const MeasurementRecord& record, const Content& content) {
    // Laid out twice: the first time to count the pages, so that each page can say "n / N".
    int pages = 0;
    QByteArray bytes;
    for (int pass = 0; pass < 2; ++pass) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // One point per unit: the page is laid out in points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setCreator(QStringLiteral("Mirava ") + content.programVersion);
        writer.setTitle(QCoreApplication::translate("AnalysisReport", "解析レポート"));
        QPainter p(&writer);
        Pages page(writer, p, content, pages);
        layOut(page, p, record, content);
        page.finish();
        p.end();
        pages = page.pages();
    }
    return bytes;
}

namespace {

void layOut(Pages& page, QPainter& p, const MeasurementRecord& record, const AnalysisReport::Content& content) {
    const int channels = std::min(record.channelCount, kMaxChannels);
    const double iv = record.intervalMs();
    page.text(QCoreApplication::translate("AnalysisReport", "Mirava 解析レポート"), 14.0, true);
    page.y += 4;
    page.text(QCoreApplication::translate("AnalysisReport", "ファイル: %1").arg(content.fileName.isEmpty() ? QCoreApplication::translate("AnalysisReport", "（保存されていません）") : content.fileName), 8.5);
    page.text(QCoreApplication::translate("AnalysisReport", "開始: %1　　測定時間: %2　　サンプリング間隔: %3 ms")
                  .arg(QString::fromStdString(formatDateTime(record.startTime[0])), clock(recordSeconds(content.segments)))
                  .arg(iv),
              8.5);
    page.text(QCoreApplication::translate("AnalysisReport", "加速度レンジ: ±%1 G　　角速度レンジ: ±%2 deg/s")
                  .arg(kAccRangeG[static_cast<std::size_t>(std::clamp(record.accRangeIndex, 0, kAccRangeCount - 1))])
                  .arg(kGyrRangeDps[static_cast<std::size_t>(std::clamp(record.gyrRangeIndex, 0, kGyrRangeCount - 1))]),
              8.5);
    for (int ch = 0; ch < channels; ++ch) {
        const LossFigures loss = lossFigures(record, ch);
        page.text(QCoreApplication::translate("AnalysisReport", "CH%1　S/N: %2　　組織厚: %3 mm　　サンプル数: %4")
                          .arg(ch + 1)
                          .arg(QString::fromStdString(record.serialNumber[static_cast<std::size_t>(ch)]))
                          .arg(record.thickness[static_cast<std::size_t>(ch)], 0, 'f', 1)
                          .arg(record.sampleCount[static_cast<std::size_t>(ch)]) +
                      QCoreApplication::translate("AnalysisReport", "　　受信 %1 %（欠損 %2 s、最長 %3 s）")
                          .arg(QString::fromStdString(PanelText::receivedPercentText(loss.received, loss.expected)))
                          .arg(static_cast<double>(loss.lost()) * iv / 1000.0, 0, 'f', 1)
                          .arg(static_cast<double>(loss.longestGap) * iv / 1000.0, 0, 'f', 1),
                  8.5);
    }
    page.y += 4;

    // The legend: what each colour of the picture stands for.
    {
        const GraphOptions look;
        const QFontMetricsF m = page.font(7.0);
        page.need(m.height() + 4);
        qreal x = page.left;
        auto entry = [&](const QString& name, const std::function<void(const QRectF&)>& swatch) {
            // On the next line when the entry does not fit in this one.
            if (x > page.left && x + 19 + m.horizontalAdvance(name) > page.right) {
                x = page.left;
                page.y += m.height() + 2;
            }
            const QRectF box(x, page.y + 1, 16, m.height() - 2);
            swatch(box);
            p.setPen(Qt::black);
            p.drawText(QPointF(x + 19, page.y + m.ascent()), name);
            x += 19 + m.horizontalAdvance(name) + 10;
        };
        auto line = [&](Rgb c, Qt::PenStyle style = Qt::SolidLine) {
            return [&p, c, style](const QRectF& b) {
                p.setPen(QPen(toQColor(c), 1.2, style));
                p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
            };
        };
        auto fill = [&p](QColor c) { return [&p, c](const QRectF& b) { p.fillRect(b, c); }; };
        for (int ch = 0; ch < channels; ++ch) {
            entry(QStringLiteral("CH%1 StO2").arg(ch + 1), line(look.sto2Colour[static_cast<std::size_t>(ch)]));
            entry(QStringLiteral("CH%1 OXHb").arg(ch + 1), line(look.hbColour[static_cast<std::size_t>(ch)]));
        }
        if (content.monitor) entry(QCoreApplication::translate("AnalysisReport", "ベースライン"), line(colour::kBlack, Qt::DashLine));
        if (content.monitor) entry(QCoreApplication::translate("AnalysisReport", "アラーム"), fill(toQColor(monitoring::kAlarmColour)));
        const int shaded = std::clamp(content.highlightedSegment > 0 && content.highlightedChannel >= 0 ? content.highlightedChannel
                                                                                                      : record.emphasised,
                                      0, kMaxChannels - 1);
        entry(QCoreApplication::translate("AnalysisReport", "区間（CH%1）").arg(shaded + 1), fill(QColor(228, 236, 250)));
        if (content.highlightedSegment > 0) entry(QCoreApplication::translate("AnalysisReport", "選んだ区間"), fill(QColor(255, 236, 150)));
        entry(QCoreApplication::translate("AnalysisReport", "イベント"), line(colour::kTeal));
        entry(QCoreApplication::translate("AnalysisReport", "センサーのイベント"), line(colour::kOlive));
        page.y += m.height() + 4;
    }

    // The picture: laid out at twice the page's units so that its texts and lines keep the
    // screen's proportions, then scaled onto the page.
    {
        const int sceneWidth = static_cast<int>(page.width * 2.0);
        const int sceneHeight = 400;
        page.need(sceneHeight * 0.5 + 8);
        p.save();
        p.translate(page.left, page.y);
        p.scale(0.5, 0.5);
        QFont f = page.base();
        f.setPixelSize(13);
        p.setFont(f);
        AnalysisReport::drawPicture(p, record, content.segments, sceneWidth, sceneHeight, content.highlightedSegment,
                    content.highlightedChannel, content.monitor);
        p.restore();
        page.y += sceneHeight * 0.5 + 8;
    }

    // Each channel's whole record, with the time and area below its low limit.
    {
        page.text(QCoreApplication::translate("AnalysisReport", "記録全体の値（StO2 は %、Hb は mM）"), 9.0, true);
        std::vector<std::vector<QString>> rows;
        for (const auto& s : content.segments) {
            if (s.number != 0) continue;
            const auto& sto2 = s.q[analysis::kStO2];
            const std::optional<double> limit = content.options.lowLimitOf(s.channel);
            rows.push_back({QStringLiteral("CH%1").arg(s.channel + 1), seconds1(s.duration()),
                            QStringLiteral("%1%").arg(QString::fromStdString(PanelText::receivedPercentText(s.linesReceived, s.linesExpected))),
                            s.samples > 0 ? QStringLiteral("%1%").arg(100.0 * s.valid / s.samples, 0, 'f', 0) : QStringLiteral("—"),
                            number(sto2.mean, 2), number(sto2.min, 2), number(sto2.max, 2),
                            number(s.q[analysis::kHbO].mean, 4), number(s.q[analysis::kHbR].mean, 4),
                            number(s.q[analysis::kHbT].mean, 4),
                            limit ? QString::number(*limit, 'f', 0) + QStringLiteral(" %") : QCoreApplication::translate("AnalysisReport", "なし"),
                            limit ? number(s.timeBelow, 1) : QStringLiteral("—"),
                            limit ? number(s.areaBelow, 2) : QStringLiteral("—")});
        }
        page.table({QStringLiteral("CH"), QCoreApplication::translate("AnalysisReport", "長さ[s]"), QCoreApplication::translate("AnalysisReport", "受信"), QCoreApplication::translate("AnalysisReport", "有効"), QCoreApplication::translate("AnalysisReport", "StO2平均"), QCoreApplication::translate("AnalysisReport", "最小"), QCoreApplication::translate("AnalysisReport", "最大"),
                    QCoreApplication::translate("AnalysisReport", "HbO平均"), QCoreApplication::translate("AnalysisReport", "HbR平均"), QCoreApplication::translate("AnalysisReport", "HbT平均"), QCoreApplication::translate("AnalysisReport", "下限"), QCoreApplication::translate("AnalysisReport", "下限以下[s]"), QCoreApplication::translate("AnalysisReport", "面積[%·min]")},
                   rows, {false, true, true, true, true, true, true, true, true, true, true, true, true}, 7.5);
    }

    if (content.occlusion) {
        const analysis::OcclusionFigures& o = *content.occlusion;
        page.need(150);
        page.y += 4;
        page.text(QCoreApplication::translate("AnalysisReport", "阻血テスト CH%1（加圧 %2 s、解放 %3 s）").arg(o.channel + 1).arg(o.inflation, 0, 'f', 1).arg(o.release, 0, 'f', 1),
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
            {QCoreApplication::translate("AnalysisReport", "最小値 / 加圧からの時間"), number(o.minimum, 2) + QStringLiteral(" % / ") + number(o.minimumTime, 1) + QStringLiteral(" s")},
            {QCoreApplication::translate("AnalysisReport", "再灌流の傾き（解放後10秒）"), number(o.reperfusionSlope, 3) + QStringLiteral(" %/min")},
            {QCoreApplication::translate("AnalysisReport", "解放後のピーク / ピークまでの時間"), number(o.peak, 2) + QStringLiteral(" % / ") + number(o.timeToPeak, 1) + QStringLiteral(" s")},
            {QCoreApplication::translate("AnalysisReport", "半回復までの時間"), reached(o.timeToHalfRecovery, 1, fell) + (o.timeToHalfRecovery ? QStringLiteral(" s") : QString())},
            {QCoreApplication::translate("AnalysisReport", "ベースライン回復までの時間"), reached(o.timeToBaseline, 1, o.baseline.has_value()) + (o.timeToBaseline ? QStringLiteral(" s") : QString())},
            {QCoreApplication::translate("AnalysisReport", "充血面積（ベースライン超過）"), number(o.hyperaemicArea, 1) + QStringLiteral(" %·s")}};
        const QFontMetricsF m = page.font(7.5);
        const qreal top = page.y;
        qreal nameWidth = 0;
        for (const auto& [name, value] : lines) nameWidth = std::max(nameWidth, m.horizontalAdvance(name));
        for (const auto& [name, value] : lines) {
            p.drawText(QPointF(page.left + 6, page.y + m.ascent()), name);
            p.drawText(QPointF(page.left + 14 + nameWidth, page.y + m.ascent()), value);
            page.y += m.height() * 1.2;
        }
        const qreal curveLeft = page.left + 14 + nameWidth + 110;
        if (page.right - curveLeft > 120) {
            p.save();
            drawOcclusionCurve(p, record, o, QRectF(curveLeft, top, page.right - curveLeft, std::max<qreal>(page.y - top, 110)));
            p.restore();
            page.y = std::max<qreal>(page.y, top + 110);
        }
        page.y += 6;
    }

    // Watching: the baselines and the alarm episodes.
    if (content.monitor) {
        const monitoring::Monitor& monitor = *content.monitor;
        QStringList baselines;
        for (int ch = 0; ch < channels; ++ch)
            for (const monitoring::BaselineMark& b : monitor.baselineMarks(ch))
                baselines << QCoreApplication::translate("AnalysisReport", "CH%1 %2 s: %3").arg(ch + 1).arg(seconds1(b.sample * monitor.intervalSeconds()),
                                                              b.percent ? QString::number(*b.percent, 'f', 2) + QStringLiteral(" %") : QCoreApplication::translate("AnalysisReport", "解除"));
        page.text(QCoreApplication::translate("AnalysisReport", "ベースライン: %1").arg(baselines.isEmpty() ? QCoreApplication::translate("AnalysisReport", "なし") : baselines.join(QStringLiteral("、"))), 8.0);
        const std::vector<monitoring::EpisodeLine> episodes = monitoring::episodeLines(monitor, record);
        if (!monitor.settings().anyOn()) {
            page.text(QCoreApplication::translate("AnalysisReport", "アラーム: 設定なし"), 8.0);
        } else if (episodes.empty()) {
            page.text(QCoreApplication::translate("AnalysisReport", "アラーム: なし"), 8.0);
        } else {
            page.text(QCoreApplication::translate("AnalysisReport", "アラーム（%1 件）").arg(episodes.size()), 9.0, true);
            std::vector<std::vector<QString>> rows;
            // The figures as the window's list prints them.
            for (const monitoring::EpisodeLine& e : episodes) {
                const monitoring::EpisodeTexts t = monitoring::episodeTexts(e);
                rows.push_back({QStringLiteral("CH%1").arg(e.channel + 1),
                                QCoreApplication::translate("EpisodeList", monitoring::limitKindCaption(e.kind)),
                                QString::fromStdString(t.threshold), QString::fromStdString(t.start),
                                e.open ? QCoreApplication::translate("AnalysisReport", "続いている") : QString::fromStdString(t.end),
                                QString::fromStdString(t.length), QString::fromStdString(t.lowest)});
            }
            page.table({QStringLiteral("CH"), QCoreApplication::translate("AnalysisReport", "種類"), QCoreApplication::translate("AnalysisReport", "閾値[%]"), QCoreApplication::translate("AnalysisReport", "開始"), QCoreApplication::translate("AnalysisReport", "終了"), QCoreApplication::translate("AnalysisReport", "長さ[s]"), QCoreApplication::translate("AnalysisReport", "最低 StO2[%]")},
                       rows, {false, false, true, true, true, true, true}, 7.5);
        }
    }

    // Every segment of every channel.
    page.y += 4;
    page.need(60);
    page.text(QCoreApplication::translate("AnalysisReport", "区間ごとの値（StO2 は %、Hb は mM、変化は最初の10秒から最後の10秒へ）"), 9.0, true);
    {
        std::vector<std::vector<QString>> rows;
        for (const auto& s : content.segments) rows.push_back(segmentRow(s));
        page.table(segmentHeader(), rows,
                   {false, true, false, true, true, true, true, true, true, true, true, true, true, true, true, true}, 7.0);
    }

    // Every mark.
    const std::vector<analysis::MarkLine> marks = analysis::markList(record, content.options);
    page.need(40);
    page.text(QCoreApplication::translate("AnalysisReport", "イベント（%1 件）").arg(marks.size()), 9.0, true);
    if (!marks.empty()) {
        std::vector<std::vector<QString>> rows;
        int n = 0;
        for (const analysis::MarkLine& m : marks)
            rows.push_back({QString::number(++n), seconds1(m.seconds), clock(m.seconds),
                            m.durationSeconds > 0 ? QString::number(m.durationSeconds, 'f', 1) : QStringLiteral("—"),
                            m.channel < 0 ? QCoreApplication::translate("AnalysisReport", "全チャンネル") : QStringLiteral("CH%1").arg(m.channel + 1), QString::fromStdString(m.name),
                            sourceCaption(m.source)});
        page.table({QStringLiteral("#"), QCoreApplication::translate("AnalysisReport", "時刻[s]"), QCoreApplication::translate("AnalysisReport", "経過"), QCoreApplication::translate("AnalysisReport", "長さ[s]"), QCoreApplication::translate("AnalysisReport", "対象"), QCoreApplication::translate("AnalysisReport", "ラベル"), QCoreApplication::translate("AnalysisReport", "入力")}, rows,
                   {true, true, true, true, false, false, false}, 7.5);
    }
}

} // namespace

bool AnalysisReport::write(const QString& path, const QByteArray& bytes, QString* why) {
    SafeFileOutput file(QFile::encodeName(path).toStdString());
    if (!bytes.isEmpty() && file.open() && file.write({bytes.constData(), static_cast<std::size_t>(bytes.size())}) &&
        file.commit())
        return true;
    if (why) *why = file.error() != 0 ? QString::fromLocal8Bit(std::strerror(file.error())) : QString();
    return false;
}

} // namespace mirava
