#pragma once

#include "prompts/Prompts.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace mirava::test {

/// Prompts that answer from a script and remember what was shown.
class ScriptedPrompts final : public Prompts {
public:
    QStringList shown;               ///< texts of information boxes and questions, in order
    std::deque<bool> confirmAnswers; ///< next answers to questions; OK when empty
    QString saveAnswer;              ///< empty: the save dialog is cancelled
    QString openAnswer;              ///< empty: the open dialog is cancelled
    std::deque<Answer> askAnswers; ///< next answers to はい/いいえ/キャンセル; キャンセル when empty
    std::deque<RecoveryChoice> recoveryAnswers; ///< next answers to the recovery list; keep when empty
    QList<QStringList> recoveryLists;            ///< the entries of each recovery list shown

    void information(const QString& text) override { shown << text; }
    bool confirm(const QString& text) override {
        shown << text;
        if (confirmAnswers.empty()) return true;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    /// The questions asked with the keeping answer as default (Enter and Escape keep the data).
    QStringList discardQuestions;
    bool confirmDiscard(const QString& text) override {
        discardQuestions << text;
        return confirm(text);
    }
    /// The save dialogs shown, in order.
    std::vector<SaveDialog> saveDialogs;
    QString saveFileName(const QString&, const QString&, const QString&) override { return saveAnswer; }
    QString chooseSaveFile(const SaveDialog& d) override {
        saveDialogs.push_back(d);
        return saveAnswer;
    }
    QString openFileName(const QString&, const QString&) override { return openAnswer; }
    RecoveryChoice chooseRecovery(const QString& text, const QStringList& entries) override {
        shown << text;
        recoveryLists << entries;
        if (recoveryAnswers.empty()) return {};
        const RecoveryChoice answer = recoveryAnswers.front();
        recoveryAnswers.pop_front();
        return answer;
    }
    Answer askYesNoCancel(const QString& text) override {
        shown << text;
        if (askAnswers.empty()) return Answer::Cancel;
        const Answer answer = askAnswers.front();
        askAnswers.pop_front();
        return answer;
    }
};

} // namespace mirava::test
