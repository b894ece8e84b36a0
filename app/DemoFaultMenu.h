#pragma once

#include <QObject>

#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace mirava {

class SimulatedCentral;

/// The demonstration program's menu "模擬センサー(&D)": for each simulated sensor, the faults the
/// tests switch on, by hand, so that "通信途絶", "通信不良", a low battery, a sensor error, an aborted
/// readout and a failed start can be shown and tried. Only mirava-demo makes it.
class DemoFaultMenu : public QObject {
    Q_OBJECT
public:
    /// The switches of one sensor; the checkable ones show whether the fault is on.
    struct SensorActions {
        QAction* silent = nullptr;        ///< "通信を止める": measures on, sends nothing
        QAction* dropPacket = nullptr;    ///< "パケットを1つ落とす": the next data packet is lost
        QAction* dropLink = nullptr;      ///< "接続を切る": the sensor drops the link
        QAction* lowBattery = nullptr;    ///< "電池電圧を下げる": reports 2.45 V
        QAction* sensorError = nullptr;   ///< "センサーエラー": every sample carries the error bit
        QAction* refuseConnect = nullptr; ///< "接続を拒否する": connecting fails
        QAction* desaturate = nullptr;    ///< "StO2を下げる": StO2 falls by 25 points over 30 s, and back
    };

    /// Puts the menu into `bar` before `before` (the help menu), one submenu per sensor of `central`.
    DemoFaultMenu(QMenuBar& bar, QAction* before, SimulatedCentral& central);

    QMenu* menu() const { return m_menu; }
    const SensorActions& sensor(int index) const { return m_sensors[static_cast<std::size_t>(index)]; }

private:
    QMenu* m_menu;
    std::vector<SensorActions> m_sensors;
};

} // namespace mirava
