#pragma once

#include "monitoring/EpisodeList.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QTableWidget;

namespace mirava {

/// "アラーム一覧": every alarm episode of the record in a table (channel, limit, start, end, length,
/// lowest StO2, threshold), as monitoring::episodeLines gives them. Not modal: it stays open beside
/// the window and its owner gives it the lines again whenever they change.
class EpisodeListDialog : public QDialog {
    Q_OBJECT
public:
    explicit EpisodeListDialog(QWidget* parent);

    /// Shows these lines (and nothing else), replacing what was shown.
    void setLines(const std::vector<monitoring::EpisodeLine>& lines);
    /// The cells of one line as the table shows them.
    static QStringList rowTexts(const monitoring::EpisodeLine& line);
    /// The column heads.
    static QStringList headers();
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace mirava
