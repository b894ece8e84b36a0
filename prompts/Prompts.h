#pragma once

#include <QSize>
#include <QString>

namespace mirava {

/// Every message box and file dialog of the program goes through here, so tests answer them
/// without a modal loop. The real implementation is QtPrompts.
class Prompts {
public:
    /// Sides a picture may have, pixels.
    static constexpr int kMinPictureSide = 100;
    static constexpr int kMaxPictureSide = 8000;

    virtual ~Prompts() = default;
    /// An information box with one OK button, centred on the screen.
    virtual void information(const QString& text) = 0;
    /// A question captioned "確認" with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text) = 0;
    /// The same question where OK gives data up (closing without saving, overwriting a file):
    /// Cancel is the default button and the answer of Escape, so Enter keeps the data.
    virtual bool confirmDiscard(const QString& text) { return confirm(text); }
    enum class Answer { Yes, No, Cancel };
    /// A question captioned "確認" with はい, いいえ and キャンセル. Prompts that cannot ask answer
    /// キャンセル, which gives nothing up.
    virtual Answer askYesNoCancel(const QString& text) {
        (void)text;
        return Answer::Cancel;
    }
    /// The save dialog; an empty result means cancelled.
    virtual QString saveFileName(const QString& initialDir, const QString& fileName, const QString& filter) = 0;
    /// What a save dialog shows: its own title and a suggested name in the folder.
    struct SaveDialog {
        QString title;
        QString folder;
        QString fileName;
        QString filter;
    };
    /// The save dialog titled for what it saves; an empty result means cancelled.
    virtual QString chooseSaveFile(const SaveDialog& d) { return saveFileName(d.folder, d.fileName, d.filter); }
    /// The open dialog; an empty result means cancelled.
    virtual QString openFileName(const QString& initialDir, const QString& filter) = 0;
    /// What is done with the measurement data several ended programs left unsaved.
    struct RecoveryChoice {
        enum class Action { Keep, Recover, DiscardAll };
        Action action = Action::Keep;
        int index = -1; ///< of the entry to recover
    };
    /// One list of the left measurement data (`entries`, newest first) under `text`: recover one,
    /// discard them all, or keep them all for later (the default, also for Enter and Escape).
    /// Prompts that cannot ask keep them.
    virtual RecoveryChoice chooseRecovery(const QString& text, const QStringList& entries) {
        (void)text;
        (void)entries;
        return {};
    }
    /// The size of a picture, in pixels, offered as `initial`; an empty size means cancelled. Without
    /// a dialog of its own a prompt takes the size offered.
    virtual QSize pictureSize(QSize initial) { return initial; }
};

} // namespace mirava
