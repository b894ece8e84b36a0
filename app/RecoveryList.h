#pragma once

#include "prompts/Prompts.h"

#include <QStringList>

class QWidget;

namespace mirava {

/// The list of measurement data left unsaved by ended programs, shown once at start-up: recover the
/// chosen one, discard them all, or keep them for later ("後で", the default button, also Escape).
Prompts::RecoveryChoice showRecoveryList(QWidget* parent, const QString& text, const QStringList& entries);

} // namespace mirava
