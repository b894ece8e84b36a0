#pragma once

#include <QString>
#include <QTranslator>

namespace mirava {

class SettingsFile;
struct CommandLineOptions;

namespace language {

inline const QString kJapanese = QStringLiteral("ja");
inline const QString kEnglish = QStringLiteral("en");

/// The user interface language: --lang when given, else the settings file's [Language] Lang when it
/// names a known language, else Japanese (the texts of the program's sources).
QString choose(const CommandLineOptions& commandLine, const SettingsFile& settings);

/// The program's translation and Qt's own (file, print and message dialogs) for one language,
/// installed on the application for as long as the object lives. Japanese needs only Qt's; the
/// program's English is built into the program, so it is found wherever the program lies.
class Translation {
public:
    explicit Translation(const QString& language);
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    /// Whether the program's own texts are translated (always true for Japanese).
    bool programLoaded() const { return m_programLoaded; }

private:
    QTranslator m_qt;
    QTranslator m_program;
    bool m_qtLoaded = false;
    bool m_programLoaded = false;
};

} // namespace language
} // namespace mirava
