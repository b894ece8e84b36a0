#pragma once

#include <QListWidget>
#include <QObject>
#include <QString>

namespace mirava::test {

/// The control a window created under its designer name. A missing one stops the program with
/// its name, which fails the test that asked for it.
template <class T> T* control(const QObject& window, const char* designerName) {
    T* found = window.findChild<T*>(QLatin1String(designerName));
    if (!found)
        qFatal("%s has no %s named %s", window.metaObject()->className(), T::staticMetaObject.className(),
               designerName);
    return found;
}

/// The connection dialog's sensor list (ListBox1).
inline QListWidget* sensorList(const QObject& dialog) {
    return control<QListWidget>(dialog, "ListBox1");
}

} // namespace mirava::test
