#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QWidget;

namespace mirava {

class MeasurementRecord;

/// The small figure of what each sensor's link delivered ("受信 99.2 %"), in the lower left corner
/// of the sensor's haemoglobin panel, in the warning colour below PanelText::kReceivedWarning.
/// Refreshed at each paint of the graph (so also at the link watch's ticks) from the record's own
/// counts; written only when it changes.
class LinkLossLabels : public QObject {
    Q_OBJECT
public:
    LinkLossLabels(const MeasurementRecord& record, QWidget& hbPanel1, QWidget& hbPanel2, QWidget& paintBox);

    /// Rewrites the labels from the record.
    void refresh();
    QLabel* label(int ch) const { return m_labels[static_cast<std::size_t>(ch)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    const MeasurementRecord& m_record;
    std::array<QWidget*, 2> m_panels;
    std::array<QLabel*, 2> m_labels{};
    std::array<std::int64_t, 2> m_shownTenths{-1, -1};
};

} // namespace mirava
