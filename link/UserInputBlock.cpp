/*
 * Drops user input while at least one block is alive. A shared counter tracks the nesting: the
 * first block installs one filter on the application object, the last one removes it, and those
 * between only count. The counter and pointer are plain globals without locking, so blocks belong
 * on the UI thread.
 */
#include "link/UserInputBlock.h"

#include <QApplication>
#include <QEvent>

namespace mirava {

namespace {

/// Drops the window system's input events for every object of the application.
class InputFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Events the program itself sends or posts are not spontaneous and pass through, so its
        // own close() calls still work.
        if (!e->spontaneous()) return QObject::eventFilter(watched, e);
        switch (e->type()) {
        case QEvent::Close:
            // A close request that is not answered would close the window.
            e->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            // Everything else, such as repaints, goes on as usual.
            return QObject::eventFilter(watched, e);
        }
    }
};

int g_blocks = 0;
InputFilter* g_filter = nullptr;

} // namespace

void processPendingEvents() {
    // Needs a name: an unnamed temporary would end before processEvents runs.
    const UserInputBlock block;
    QCoreApplication::processEvents();
}

UserInputBlock::UserInputBlock() {
    // The old count is tested: 0 installs the filter, 1 or more means an outer block already did.
    if (g_blocks++ > 0 || !QCoreApplication::instance()) return;
    g_filter = new InputFilter;
    QCoreApplication::instance()->installEventFilter(g_filter);
}

UserInputBlock::~UserInputBlock() {
    if (--g_blocks > 0) return;
    delete g_filter; // removes itself from the application's filters
    g_filter = nullptr;
}

bool UserInputBlock::active() {
    return g_blocks > 0;
}

} // namespace mirava
