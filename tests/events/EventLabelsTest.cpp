#include "events/EventLabels.h"

#include <gtest/gtest.h>

using namespace mirava;

TEST(EventLabelsTest, StoredTextsBecomeSlotsOfValidLabels) {
    const EventLabelList list = eventLabelList(
        {"  カフ加圧 ", "", "tab\there", std::string(200, 'x'), "運動開始", "drug", "seventh is dropped"});
    EXPECT_EQ(list, (EventLabelList{"カフ加圧", "", "", "", "運動開始", "drug"}));
    EXPECT_EQ(eventLabelList({"only one"}), (EventLabelList{"only one", "", "", "", "", ""}));
}
