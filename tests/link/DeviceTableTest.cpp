#include "protocol/DeviceTable.h"
#include "Adverts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::test;

namespace {

const std::vector<std::uint8_t> kIdle = advert(false, 2, 800, 0, 0, 0);
const std::vector<std::uint8_t> kMeasuring = advert(true, 1, 800, 70, 45, 100);
const std::vector<std::uint8_t> kNone;

std::vector<std::int32_t> keys(const DeviceTable& t) {
    std::vector<std::int32_t> out;
    for (const auto& e : t.entries())
        if (!e.id.empty()) out.push_back(e.key);
    return out;
}

} // namespace

TEST(DeviceKey, TakesCharactersOneToSixAndEightToTen) {
    struct Case {
        const char* number;
        std::int32_t key;
    };
    // clang-format off
    const Case cases[] = {
        {"000123-456", 123456},
        {"123456-789", 123456789},
        {"000001-999", 1999},
        {"000123/456", 123456},   // character 7 is skipped whatever it is
        {"000123-4567", 123456},  // beyond character 10 nothing counts
        {"000123-45", 12345},
        {"000123", 123},
        {"000123-", 123},
        {"-00001-234", -1234},
        {"+00001-234", 1234},
        {"00012X-456", kFreeKey},
        {"ABCDEF-GHI", kFreeKey},
        {"", kFreeKey},
        {"000 12-345", kFreeKey},
        {"+-0001-234", kFreeKey},
        {"-", kFreeKey},
        {"000123-4 6", kFreeKey},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(deviceKey(c.number), c.key) << '"' << c.number << '"';
}

TEST(ManufacturerDataLayout, FieldsAreLittleEndian) {
    const auto m = parseManufacturerData(advert(true, 5, 711, 0x81, 45, 0x12345678, 0x0C00));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->meas);
    EXPECT_EQ(m->rate, 5);
    EXPECT_FLOAT_EQ(m->vbat, static_cast<float>(711 / 1024.0 * 3.6));
    EXPECT_EQ(m->sto2, 0x81);
    EXPECT_EQ(m->tohb, 45);
    EXPECT_EQ(m->count, 0x12345678);

    const auto top = parseManufacturerData(advert(false, 7, 1023, 255, 255, 0xFFFFFFFFu));
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->meas);
    EXPECT_EQ(top->rate, 7);
    EXPECT_FLOAT_EQ(top->vbat, static_cast<float>(1023 / 1024.0 * 3.6));
    EXPECT_EQ(top->sto2, 255);
    EXPECT_EQ(top->count, -1); // unsigned on air, kept as a signed 32-bit value
}

TEST(ManufacturerDataLayout, ShorterThanTenBytesIsNoData) {
    auto data = advert(true, 1, 800, 70, 45, 100);
    for (std::size_t n = 0; n < data.size(); ++n)
        EXPECT_FALSE(parseManufacturerData(std::span(data).first(n))) << n << " bytes";
    data.push_back(0xAA); // trailing bytes beyond the layout do no harm
    EXPECT_TRUE(parseManufacturerData(data));
}

TEST(DeviceTable, KeepsUsedEntriesFirstInAscendingKey) {
    DeviceTable t;
    for (int k : {2001, 50, 1999, 777000123, 3})
        t.addReport(name(k), kIdle);
    EXPECT_EQ(keys(t), (std::vector<std::int32_t>{3, 50, 1999, 2001, 777000123}));
    EXPECT_EQ(t.usedCount(), 5);
    EXPECT_TRUE(t.isConsistent());
    EXPECT_EQ(t.entry(2).id, "Lx270-000001-999");
}

TEST(DeviceTable, IgnoresNamesThatAreNotSensors) {
    DeviceTable t;
    for (const char* n : {"", "Lx270", "Lx271-000001-001", "lx270-000001-001", "XLx270-000001-001"})
        EXPECT_EQ(t.addReport(n, kIdle), -1) << n;
    EXPECT_EQ(t.usedCount(), 0);
}

TEST(DeviceTable, RepeatedReportUpdatesInPlaceAndKeepsHidden) {
    DeviceTable t;
    t.addReport(name(10), kIdle);
    t.addReport(name(20), kIdle);
    ASSERT_TRUE(t.hideRow(2));
    t.clearHeard();
    EXPECT_EQ(t.addReport(name(20), advert(true, 3, 700, 66, 12, 4321)), 1);
    const auto& e = t.entry(1);
    EXPECT_TRUE(e.hf);
    EXPECT_TRUE(e.rf && e.vf && e.meas);
    EXPECT_EQ(std::tie(e.rate, e.sto2, e.tohb, e.count), std::make_tuple(3, 66, 12, 4321));
    EXPECT_FALSE(t.entry(0).rf);

    // Without manufacturer data: not measuring, the other values stay as they were.
    t.addReport(name(20), kNone);
    EXPECT_TRUE(e.rf);
    EXPECT_FALSE(e.vf);
    EXPECT_FALSE(e.meas);
    EXPECT_EQ(e.count, 4321);
    EXPECT_TRUE(e.hf);

    // Data cut short counts as none.
    t.addReport(name(20), advert(true, 3, 700, 66, 12, 4321));
    auto cut = advert(true, 3, 700, 66, 12, 99);
    cut.resize(9);
    t.addReport(name(20), cut);
    EXPECT_FALSE(e.vf);
    EXPECT_EQ(e.count, 4321);
}

TEST(DeviceTable, NewSensorStartsShownAndFromNothing) {
    DeviceTable t;
    t.addReport(name(20), advert(true, 3, 700, 66, 12, 4321));
    ASSERT_TRUE(t.hideRow(1));
    // Inserted in front of the hidden one: it must not inherit the hidden flag or its values.
    EXPECT_EQ(t.addReport(name(10), kNone), 0);
    const ADV_DATA_TYPE& e = t.entry(0);
    EXPECT_FALSE(e.hf);
    EXPECT_FALSE(e.vf);
    EXPECT_EQ(e.count, 0);
    EXPECT_TRUE(t.entry(1).hf);
    EXPECT_TRUE(t.isConsistent());
}

TEST(DeviceTable, FullTableDropsTheGreatestKey) {
    DeviceTable t;
    for (int k = 1; k <= kDeviceTableSize; ++k)
        t.addReport(name(k * 100), kIdle);
    ASSERT_EQ(t.usedCount(), kDeviceTableSize);

    // Greater than every stored key: ignored.
    EXPECT_EQ(t.addReport(name(5000), kIdle), -1);
    EXPECT_EQ(keys(t).back(), 1000);
    // A known sensor is still updated.
    EXPECT_EQ(t.addReport(name(1000), kMeasuring), 9);
    EXPECT_TRUE(t.entry(9).meas);
    // Smaller key: inserted, the greatest falls off.
    EXPECT_EQ(t.addReport(name(150), kIdle), 1);
    EXPECT_EQ(keys(t), (std::vector<std::int32_t>{100, 150, 200, 300, 400, 500, 600, 700, 800, 900}));
    EXPECT_TRUE(t.isConsistent());
}

TEST(DeviceTable, BadDeviceNumbersShareOneEntryAtTheEnd) {
    DeviceTable t;
    t.addReport(name(5), kIdle);
    t.addReport("Lx270-ABCDEF-GHI", kIdle);
    t.addReport(name(7), kIdle);
    EXPECT_EQ(t.addReport("Lx270-xyz", kMeasuring), 2);
    EXPECT_EQ(keys(t), (std::vector<std::int32_t>{5, 7, kFreeKey}));
    EXPECT_EQ(t.entry(2).id, "Lx270-xyz");
    EXPECT_TRUE(t.entry(2).meas);
    EXPECT_TRUE(t.isConsistent());
}

TEST(DeviceTable, PurgeDropsUnheardUnlessHidden) {
    DeviceTable t;
    for (int k : {1, 2, 3, 4, 5})
        t.addReport(name(k), kIdle);
    ASSERT_TRUE(t.hideRow(2)); // key 2
    t.clearHeard();
    for (const auto& e : t.entries())
        EXPECT_FALSE(e.rf);
    t.addReport(name(4), kIdle);
    t.addReport(name(6), kIdle);
    t.purge();
    EXPECT_EQ(keys(t), (std::vector<std::int32_t>{2, 4, 6}));
    EXPECT_TRUE(t.entry(0).hf);
    EXPECT_TRUE(t.isConsistent());

    // A hidden sensor heard again stays hidden; "show all" lets the next purge drop it.
    t.clearHeard();
    t.addReport(name(4), kIdle);
    t.purge();
    EXPECT_EQ(keys(t), (std::vector<std::int32_t>{2, 4}));
    t.showAll();
    t.purge();
    EXPECT_EQ(keys(t), (std::vector<std::int32_t>{4}));
    EXPECT_TRUE(t.isConsistent());

    t.clearHeard();
    t.purge();
    EXPECT_EQ(t.usedCount(), 0);
    EXPECT_TRUE(t.isConsistent());
}

TEST(DeviceTable, ConnectionListOffersHeardShownIdleSensorsSorted) {
    DeviceTable t;
    t.addReport(name(9000), kIdle); // heard only in the previous scan
    t.addReport(name(8000), kIdle); // hidden
    t.clearHeard();
    t.addReport(name(2001), kIdle);
    t.addReport(name(1999), kNone);      // no manufacturer data: offered
    t.addReport(name(3000), kMeasuring); // measuring: not offered
    t.addReport(name(8000), kIdle);
    ASSERT_TRUE(t.hideRow(4)); // keys 1999, 2001, 3000, 8000, 9000: row 4 is 8000
    EXPECT_EQ(t.connectionList(), (std::vector<std::string>{"   000001-999", "   000002-001"}));
}

TEST(DeviceTable, ConnectionListSortsByTextAndIncludesTheTenthEntry) {
    DeviceTable t;
    for (int k = 1; k <= kDeviceTableSize; ++k)
        t.addReport(name(k), kIdle);
    EXPECT_EQ(t.addReport("Lx270-abc", kIdle), -1); // the free key, and the table is full of smaller ones
    t.addReport("Lx270-+00000-000", kIdle);         // key 0 pushes out key 10
    const auto list = t.connectionList();
    ASSERT_EQ(list.size(), 10u);
    // Sorted as text: "+" comes before the digits, whatever the keys say.
    EXPECT_EQ(list.front(), "   +00000-000");
    EXPECT_EQ(list.back(), "   000000-009");
    EXPECT_EQ(t.entryOfRow(9), 8);
    EXPECT_EQ(t.entryOfRow(10), -1); // the tenth entry is offered above but never shown
}

TEST(DeviceTable, CheckFarmVersionIsTheManufacturerDataFlag) {
    DeviceTable t;
    t.addReport(name(100), kIdle);
    t.addReport(name(200), kNone);
    t.addReport(name(300), kMeasuring);
    t.addReport("Lx270-ABCDEF-GHI", kIdle); // an entry with the free key and data
    struct Case {
        std::string number;
        bool expected;
    };
    const Case cases[] = {
        {number(100), true},   {number(300), true}, {number(200), false}, // no manufacturer data
        {number(150), false},                                             // not in the table
        {number(999), false},                                             // beyond every key
        {"ABCDEF-GHI", false},                                            // never valid
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.CheckFarmVersion(c.number), c.expected) << c.number;

    t.clearHeard();
    t.purge();
    EXPECT_FALSE(t.CheckFarmVersion(number(100))); // no longer in the table
}

TEST(DeviceTable, MonitorRowsSkipHiddenEntriesAndTheTenth) {
    DeviceTable t;
    for (int k = 1; k <= 5; ++k)
        t.addReport(name(k), kIdle);
    EXPECT_EQ(t.entryOfRow(0), -1);
    EXPECT_EQ(t.entryOfRow(4), 3);
    EXPECT_EQ(t.entryOfRow(6), -1);
    EXPECT_TRUE(t.hideRow(2));
    EXPECT_EQ(t.entryOfRow(2), 2);
    EXPECT_EQ(t.entryOfRow(4), 4); // the fifth sensor comes into view
    EXPECT_FALSE(t.hideRow(5));
    t.showAll();
    for (const auto& e : t.entries())
        EXPECT_FALSE(e.hf);
    EXPECT_EQ(t.entryOfRow(2), 1);
}

TEST(DeviceTable, ClearFreesEverything) {
    DeviceTable t;
    for (int k = 1; k <= 3; ++k)
        t.addReport(name(k), kMeasuring);
    t.clear();
    EXPECT_EQ(t.usedCount(), 0);
    EXPECT_TRUE(t.isConsistent());
}
