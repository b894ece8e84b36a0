/*
 * Adds a menu with one submenu per simulated sensor, from which faults can be set off by hand.
 * Checkable actions hold a fault for as long as they are checked; the others act once per click.
 * The created actions are stored in m_sensors in the central's sensor order.
 */
#include "app/DemoFaultMenu.h"

#include "link/ble/SimulatedCentral.h"
#include "record/SampleRecord.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace mirava {

// The menu bar is the parent of this object and of the menu, so Qt deletes both with it. The
// handlers keep plain pointers to the central and its sensors, which therefore must still exist
// whenever an action fires.
DemoFaultMenu::DemoFaultMenu(QMenuBar& bar, QAction* before, SimulatedCentral& central)
    : QObject(&bar),
      m_menu(new QMenu(QCoreApplication::translate("DemoFaultMenu", "模擬センサー(&D)"), &bar)) {
    bar.insertMenu(before, m_menu);
    for (int i = 0; i < central.sensorCount(); ++i) {
        // Pointers, not references, are kept by the handlers: they outlive this constructor.
        SimulatedSensor* s = &central.sensor(i);
        SimulatedCentral* c = &central;
        const BleDeviceId id = central.deviceId(i);
        QMenu* sub = m_menu->addMenu(s->name());
        SensorActions a;
        // Using the submenu as context ends the connection when the submenu is destroyed.
        auto toggle = [sub](const QString& text, auto apply) {
            QAction* act = sub->addAction(text);
            act->setCheckable(true);
            QObject::connect(act, &QAction::toggled, sub, apply);
            return act;
        };
        a.silent = toggle(QCoreApplication::translate("DemoFaultMenu", "通信を止める"),
                          [s](bool on) { s->faults().silent = on; });
        a.dropPacket = sub->addAction(QCoreApplication::translate("DemoFaultMenu", "パケットを1つ落とす"));
        connect(a.dropPacket, &QAction::triggered, sub, [s] { s->dropNextPacket(); });
        a.dropLink = sub->addAction(QCoreApplication::translate("DemoFaultMenu", "接続を切る"));
        // Goes through the central by device id, whereas the other actions work on the sensor
        // directly.
        connect(a.dropLink, &QAction::triggered, sub, [c, id] { c->dropLink(id); });
        sub->addSeparator();
        a.lowBattery = toggle(QCoreApplication::translate("DemoFaultMenu", "電池電圧を下げる"),
                              [s](bool on) { s->faults().lowBattery = on; });
        a.sensorError = toggle(QCoreApplication::translate("DemoFaultMenu", "センサーエラー"), [s](bool on) {
            // Assigns the whole field, so checking replaces flags set elsewhere and unchecking
            // clears them all.
            s->faults().errorFlags = on ? flag::kMeasureError : std::uint16_t{0};
        });
        a.refuseConnect = toggle(QCoreApplication::translate("DemoFaultMenu", "接続を拒否する"),
                                 [s](bool on) { s->faults().refuseConnect = on; });
        sub->addSeparator();
        a.desaturate = toggle(QCoreApplication::translate("DemoFaultMenu", "StO2を下げる"),
                              [s](bool on) { s->setDesaturating(on); });
        m_sensors.push_back(a);
    }
}

} // namespace mirava
