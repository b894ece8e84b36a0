#pragma once

#include "app/Help.h"

#include <QList>
#include <QSet>

namespace mirava::test {

/// A desktop with the programs a test registers: it answers for the MIME types in `handled` and
/// opens (or fails to open, with openSucceeds false) whatever it is asked to, remembering it.
class FakeDesktop final : public Desktop {
public:
    QSet<QString> handled;
    bool openSucceeds = true;
    QList<QUrl> opened;
    QStringList asked;

    bool hasHandler(const QString& mimeType) override {
        asked << mimeType;
        return handled.contains(mimeType);
    }
    bool open(const QUrl& url) override {
        opened << url;
        return openSucceeds;
    }
};

} // namespace mirava::test
