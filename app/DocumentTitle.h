#pragma once

#include <QString>

class QWidget;

namespace mirava {

class MeasurementRecord;

/// What the main window shows as its document: the measurement file it was read from or last
/// written to, or a record recovered after a crash. It titles the window by the desktop's
/// convention ("name.csv[*] - Mirava", the modified mark while the record holds unsaved samples)
/// and suggests the names of the files made from the record.
class DocumentTitle {
public:
    /// caption: the program's own caption ("Mirava", with the demonstration mark where it has one).
    DocumentTitle(QWidget& window, const MeasurementRecord& record, const QString& caption);

    /// The record was read from path.
    void opened(const QString& path);
    /// The record was written to path.
    void saved(const QString& path);
    /// The record was read back from a recovery journal: it has no file yet.
    void recovered();
    /// A new measurement or readout fills the record: it has no file yet.
    void cleared();
    /// A measurement or readout is filling the record (its samples are unsaved until the stop's
    /// save, although the record's saved flag is only cleared then).
    void setAcquiring(bool acquiring);
    /// Titles the window; runs after each of the above and whenever the saved state can change.
    void refresh();

    /// The full path of the document's file, or empty.
    const QString& path() const { return m_path; }
    /// The window's title, "[*]" standing for the modified mark.
    QString title() const;
    /// The base name, without folder or suffix, offered for a file made from the record: the
    /// measurement file's own, else the start time of the measurement ("20250304_090000"); empty
    /// for an empty record.
    QString suggestedBaseName() const;

private:
    QWidget& m_window;
    const MeasurementRecord& m_record;
    QString m_caption;
    QString m_path;
    bool m_recovered = false;
    bool m_acquiring = false;
};

} // namespace mirava
