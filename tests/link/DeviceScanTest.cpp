/*
 * Drives DeviceScan through its two uses, a single scan that offers sensors for a connection and
 * the monitor's repeating scan, with no radio and no event loop. The fixture raises the central's
 * events by hand and calls the timer, page and button handlers directly, while lambdas on the
 * scan's signals count or store what comes out. Checks then compare those records, the sensor
 * table and the discoveries noted by the fake. The monitor and pending-connection flags have to be
 * set before the event whose outcome depends on them.
 */
#include "link/DeviceScan.h"
#include "Adverts.h"
#include "FakeCentral.h"
#include "GuiApp.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace mirava;
using namespace mirava::test;

namespace {

// QByteArray copies the bytes, so the result outlives the vector; the explicit size keeps a zero
// byte from ending the data early.
QByteArray bytes(const std::vector<std::uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size())};
}

const QByteArray kIdle = bytes(advert(false, 2, 800, 0, 0, 0));
const QByteArray kMeasuring = bytes(advert(true, 1, 800, 70, 45, 100));

class DeviceScanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }

    DeviceScanTest() {
        QObject::connect(&scan, &DeviceScan::sensorHeard, [this] { ++repaints; });
        QObject::connect(&scan, &DeviceScan::gridChanged, [this] { ++invalidates; });
        QObject::connect(&scan, &DeviceScan::selectionParked,
                         [this](bool toColumnZero) { parks.push_back(toColumnZero); });
        QObject::connect(&scan, &DeviceScan::sensorsOffered,
                         [this](const std::vector<std::string>& lines) { offers.push_back(lines); });
    }
    void showMonitor(bool shown) { scan.setMonitorShown(shown); }
    void setConnectPending(bool pending) { scan.setConnectionScanPending(pending); }

    // The scan has to handle the event within the emit, since no event loop runs before the checks
    // that follow.
    void report(int key, const QByteArray& data) {
        emit central.deviceDiscovered(QString::number(key), QString::fromStdString(name(key)), data);
    }
    void end(const QList<BleDeviceInfo>& devices = {}) { emit central.discoveryEnded(devices); }
    // Takes a table index from 0, in ascending key order, not a grid row and not the order of the
    // reports.
    bool heard(int i) const { return scan.table().entry(i).rf; }

    int repaints = 0;
    int invalidates = 0;
    std::vector<bool> parks;
    std::vector<std::vector<std::string>> offers;

    FakeCentral central;
    QTimer timer2;
    // Declared last because it takes references to central and timer2 and its signals write to the
    // counters: it is built after them and destroyed before them.
    DeviceScan scan{central, timer2};
};

} // namespace

TEST_F(DeviceScanTest, ConnectionScanOffersHeardIdleSensorsAndKeepsTheDeviceList) {
    report(9000, kIdle); // heard in an earlier scan only
    setConnectPending(true);
    ASSERT_TRUE(scan.startScan());
    EXPECT_EQ(central.discoveries, std::vector<int>{DeviceScan::kScanMs});
    EXPECT_TRUE(scan.isRunning());
    EXPECT_EQ(timer2.interval(), DeviceScan::kWatchdogMs);
    // The report above had marked 9000 as heard; starting clears the mark, so the purge at the end
    // can drop it.
    EXPECT_FALSE(heard(0));

    report(2001, kIdle);
    // Without manufacturer data 1999 still counts as not measuring and is offered, yet
    // CheckFarmVersion is false for it.
    report(1999, {});
    report(3000, kMeasuring);
    emit central.deviceDiscovered("x", "Other-1", kIdle);
    EXPECT_EQ(repaints, 0); // the monitor is not shown

    const QList<BleDeviceInfo> devices = {{"a", QString::fromStdString(name(2001))},
                                          {"b", QString::fromStdString(name(1999))}};
    end(devices);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0], (std::vector<std::string>{"   000001-999", "   000002-001"}));
    EXPECT_EQ(scan.scanDeviceList(), devices);
    // 1999, 2001 and 3000 remain: a measuring sensor stays in the table though it is not offered,
    // and Other-1 never got in.
    EXPECT_EQ(scan.table().usedCount(), 3); // the sensor not heard is gone
    EXPECT_TRUE(scan.table().CheckFarmVersion(number(2001)));
    EXPECT_FALSE(scan.table().CheckFarmVersion(number(1999)));
}

TEST_F(DeviceScanTest, ScanThatCannotStartLeavesTheWatchdogOff) {
    report(10, kIdle);
    central.discoverResult = false;
    EXPECT_FALSE(scan.startScan());
    EXPECT_FALSE(scan.isRunning());
    // The heard marks are cleared even though the central refused the discovery.
    EXPECT_FALSE(heard(0));
}

TEST_F(DeviceScanTest, WatchdogCancelsAndALaterEndWithoutPendingConnectOnlyPurges) {
    setConnectPending(true);
    ASSERT_TRUE(scan.startScan());
    report(10, kIdle);
    // Calls the handler directly instead of waiting for kWatchdogMs to pass.
    scan.Timer2Timer();
    EXPECT_FALSE(scan.isRunning());
    EXPECT_EQ(central.cancels, 1);
    end({{"a", QString::fromStdString(name(10))}});
    ASSERT_EQ(offers.size(), 1u);

    // The dialog re-enabled the connect button; the repeated end changes nothing but the table.
    setConnectPending(false);
    // Unmarks sensor 10 so that the next end purges it; the empty list passed there must not
    // replace the stored device list.
    scan.table().clearHeard();
    end({});
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_EQ(scan.scanDeviceList().size(), 1);
    EXPECT_EQ(scan.table().usedCount(), 0);
}

TEST_F(DeviceScanTest, MonitorScanRepeatsAndKeepsTheWatchdogDeadline) {
    showMonitor(true);
    // The page handler acts on the shown flag, so showMonitor has to come first.
    scan.PageControl1Change();
    EXPECT_EQ(parks, std::vector<bool>{true});
    EXPECT_EQ(central.discoveries.size(), 1u);
    ASSERT_TRUE(scan.isRunning());

    report(20, kMeasuring);
    emit central.deviceDiscovered("x", "Other-1", kIdle);
    EXPECT_EQ(repaints, 1);

    // Stand in for a watchdog armed earlier with its own deadline: the restart must not re-arm it.
    timer2.start(60'000);
    end();
    EXPECT_EQ(invalidates, 1);
    EXPECT_EQ(central.discoveries.size(), 2u);
    EXPECT_EQ(timer2.interval(), 60'000);
    EXPECT_FALSE(heard(0));
    // The purge runs before the restart clears the marks: sensor 20 was heard in the round just
    // ended and stays, though its mark is already gone.
    EXPECT_EQ(scan.table().usedCount(), 1);

    // The watchdog cuts the round short; its end restarts and arms a fresh watchdog.
    scan.Timer2Timer();
    EXPECT_EQ(central.cancels, 1);
    end();
    EXPECT_EQ(scan.table().usedCount(), 0); // not heard in the short round
    EXPECT_EQ(central.discoveries.size(), 3u);
    EXPECT_TRUE(scan.isRunning());
    EXPECT_EQ(timer2.interval(), DeviceScan::kWatchdogMs);
    EXPECT_TRUE(offers.empty());
}

TEST_F(DeviceScanTest, MonitorRepetitionEndsOnPlatformErrorOrLeavingTheTab) {
    showMonitor(true);
    scan.PageControl1Change();
    scan.Timer2Timer();
    central.discoverResult = false;
    end();
    // FakeCentral records refused requests too, so the second discovery is the failed restart.
    EXPECT_EQ(central.discoveries.size(), 2u);
    EXPECT_FALSE(scan.isRunning());

    central.discoverResult = true;
    scan.PageControl1Change();
    EXPECT_EQ(central.discoveries.size(), 3u);
    showMonitor(false);
    end();
    EXPECT_EQ(central.discoveries.size(), 3u);
    EXPECT_TRUE(offers.empty());
}

TEST_F(DeviceScanTest, PageChangeStartsNoSecondScan) {
    setConnectPending(true);
    ASSERT_TRUE(scan.startScan());
    scan.PageControl1Change(); // the measurement tab: nothing
    EXPECT_TRUE(parks.empty());
    showMonitor(true);
    scan.PageControl1Change();
    EXPECT_EQ(parks, std::vector<bool>{true});
    // The connection's scan is still running, so opening the monitor parks the selection but asks
    // for no further discovery.
    EXPECT_EQ(central.discoveries.size(), 1u);

    // Back on the measurement tab before the end: the pending connection is served by it.
    showMonitor(false);
    end();
    EXPECT_EQ(offers.size(), 1u);
}

TEST_F(DeviceScanTest, HideButtons) {
    for (int k = 1; k <= 5; ++k)
        report(k, kIdle);

    scan.HideButtonClick(6); // the parked selection
    EXPECT_TRUE(parks.empty());
    EXPECT_EQ(invalidates, 0);

    // Rows count from 1 below the header, so row 2 is table entry 1.
    scan.HideButtonClick(2);
    EXPECT_TRUE(scan.table().entry(1).hf);
    EXPECT_EQ(invalidates, 1);
    EXPECT_EQ(parks, std::vector<bool>{false});

    scan.HideCancelButtonClick();
    EXPECT_FALSE(scan.table().entry(1).hf);
    EXPECT_EQ(invalidates, 2);
    EXPECT_EQ(parks, (std::vector<bool>{false, true}));

    scan.table().clear();
    report(1, kIdle);
    // Unlike the parked row 6, an empty row within the grid makes the selection park, but nothing
    // was hidden and so gridChanged stays silent.
    scan.HideButtonClick(3); // no sensor in that row
    EXPECT_EQ(invalidates, 2);
    EXPECT_EQ(parks, (std::vector<bool>{false, true, true}));
}
