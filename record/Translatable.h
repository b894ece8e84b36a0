#pragma once

/// Marks a user-visible text of the Qt-free code for translation without translating it: the
/// text stays the Japanese source, and the Qt code that shows it translates it in `context`
/// (QCoreApplication::translate). scripts/update-translations tells lupdate to collect these.
#define MIRAVA_TR_NOOP(context, text) text
