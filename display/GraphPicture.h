#pragma once

#include <functional>

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace mirava {

class GraphDisplay;
class Prompts;

/// "画像として保存": the graph as it is shown (live, a file or the whole-record view) saved as a PNG
/// picture or a PDF page of a chosen size, drawn through the same scene as the screen and the
/// printer. The PDF is vector drawing (lines and text), the PNG the pixels the screen would show at
/// that size.
class GraphPicture {
public:
    /// `paintBox` gives the font and the size offered; everything outlives this object.
    GraphPicture(GraphDisplay& display, const QWidget& paintBox, Prompts& prompts, const QString& dataFolder);

    /// The graph as pixels of the given size.
    QImage image(QSize size) const;
    /// The graph as a one-page PDF of the given size in pixels of the screen's resolution.
    QByteArray pdf(QSize size) const;

    /// Asks for a file (PNG or PDF by its extension, ".png" when it has another or none), then for
    /// the size (the graph's size on screen offered), and writes the picture. True when written;
    /// the user is told of a failure.
    bool G1Click();
    /// The base name the save dialog suggests (the suffix is added); none when not set or empty.
    std::function<QString()> suggestedName;
    /// The record's own files: the picture is never written over one of them or its events file
    /// (recordfiles::replaced).
    std::function<QStringList()> recordFiles;

private:
    QFont font() const;

    GraphDisplay& m_display;
    const QWidget& m_paintBox;
    Prompts& m_prompts;
    const QString& m_dataFolder;
};

} // namespace mirava
