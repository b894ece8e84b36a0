#pragma once

#include "prompts/Prompts.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace mirava {

/// Prompts shown as real message boxes and file dialogs.
class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmDiscard(const QString& text) override;
    Answer askYesNoCancel(const QString& text) override;
    QString saveFileName(const QString& initialDir, const QString& fileName, const QString& filter) override;
    QString chooseSaveFile(const SaveDialog& d) override;
    QString openFileName(const QString& initialDir, const QString& filter) override;
    QSize pictureSize(QSize initial) override;
    RecoveryChoice chooseRecovery(const QString& text, const QStringList& entries) override;

    /// The boxes the questions show, built but not run; tests look at their buttons.
    std::unique_ptr<QMessageBox> confirmBox(const QString& text, bool discards) const;
    std::unique_ptr<QMessageBox> yesNoCancelBox(const QString& text) const;

private:
    QWidget* m_parent;
};

} // namespace mirava
