#pragma once

#include "prompts/Prompts.h"

#include <QApplication>
#include <QStringList>

#include <deque>

namespace mirava::test {

/// Prompts answered from scripts; every question asked is logged. An exhausted script answers
/// Cancel.
class ScriptedPrompts final : public Prompts {
public:
    std::deque<QString> saveAnswers;
    std::deque<QString> openAnswers;
    std::deque<bool> confirmAnswers;

    QStringList informations;
    QStringList confirmations;
    QStringList saveDialogs; ///< "initial folder|file name|filter" of each save dialog
    QStringList openDialogs; ///< "initial folder|filter" of each open dialog

    void information(const QString& text) override { informations << text; }
    bool confirm(const QString& text) override {
        confirmations << text;
        return pop(confirmAnswers, false);
    }
    QString saveFileName(const QString& initialDir, const QString& fileName, const QString& filter) override {
        saveDialogs << initialDir + '|' + fileName + '|' + filter;
        return pop(saveAnswers, QString());
    }
    QString openFileName(const QString& initialDir, const QString& filter) override {
        openDialogs << initialDir + '|' + filter;
        return pop(openAnswers, QString());
    }

private:
    template <typename T> static T pop(std::deque<T>& q, T otherwise) {
        if (q.empty()) return otherwise;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

/// The one application object of a test program (the wait cursor needs it).
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "files_ui_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

} // namespace mirava::test
