/*
 * Picks the interface language and keeps the matching translators installed. choose() settles the
 * language from the command line and the settings, and a Translation made with it installs on
 * construction and removes on destruction, so the application object must exist before it and
 * outlive it.
 */
#include "app/Language.h"

#include "app/CommandLine.h"
#include "app/SettingsFile.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace mirava::language {

QString choose(const CommandLineOptions& commandLine, const SettingsFile& settings) {
    if (commandLine.languageGiven) return commandLine.language;
    const QString kept = settings.readLanguage();
    return commandline::kLanguages.contains(kept) ? kept : kJapanese;
}

Translation::Translation(const QString& language) {
    const bool english = language == kEnglish;
    const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : QLocale(QLocale::Japanese, QLocale::Japan);
    // Qt's texts are English in its sources; a qtbase_en file only exists for plural forms.
    m_qtLoaded = m_qt.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (m_qtLoaded) QCoreApplication::installTranslator(&m_qt);
    if (!english) {
        m_programLoaded = true;
        return;
    }
    m_programLoaded = m_program.load(QStringLiteral(":/i18n/mirava_en.qm"));
    // Installed after Qt's translator, so it is searched first.
    if (m_programLoaded) QCoreApplication::installTranslator(&m_program);
}

Translation::~Translation() {
    // Japanese sets m_programLoaded without loading a file, so isEmpty() tells whether this
    // translator was ever installed.
    if (m_programLoaded && !m_program.isEmpty()) QCoreApplication::removeTranslator(&m_program);
    if (m_qtLoaded) QCoreApplication::removeTranslator(&m_qt);
}

} // namespace mirava::language
