#include "events/EventLabels.h"

#include "fileformat/EventSidecar.h"
#include "record/EventNotes.h"
#include "tests/common/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace mirava;

TEST(EventLabelsTest, StoredTextsBecomeSlotsOfAcceptedLabels) {
    const EventLabelList list = eventLabelList(
        {"  カフ加圧 ", "", "tab\there", std::string(200, 'x'), "運動開始", "drug", "seventh is dropped"});
    EXPECT_EQ(list, (EventLabelList{"カフ加圧", "", "", "", "運動開始", "drug"}));
    EXPECT_EQ(eventLabelList({"only one"}), (EventLabelList{"only one", "", "", "", "", ""}));
    // A settings file written before these beginnings were refused gives empty slots for them.
    EXPECT_EQ(eventLabelList({"=SUM(A1)", " \"cuff\"", "n/a", "-10 mmHg", "@x", "+1"}), EventLabelList{});
}

TEST(EventLabelsTest, EachFaultHasItsReason) {
    struct Case {
        std::string label;
        EventLabelFault fault;
    };
    const Case cases[] = {
        {"", EventLabelFault::Empty},
        {std::string(kMaxEventLabelBytes + 1, 'x'), EventLabelFault::TooLong},
        {"tab\there", EventLabelFault::NotText},
        {"line\nend", EventLabelFault::NotText},
        {"\xff", EventLabelFault::NotText},
        {"a\xe2\x80\xa8" "b", EventLabelFault::NotText}, // U+2028
        {" padded", EventLabelFault::SpaceAtEnd},
        {"padded ", EventLabelFault::SpaceAtEnd},
        {"\"cuff\"", EventLabelFault::Quote},
        {"\"", EventLabelFault::Quote},
        {"=1+1", EventLabelFault::Formula},
        {"+48", EventLabelFault::Formula},
        {"-10 mmHg", EventLabelFault::Formula},
        {"@SUM(A1)", EventLabelFault::Formula},
        {"n/a", EventLabelFault::NoValue},
        {"N/A", EventLabelFault::NoValue},
        {"N/a", EventLabelFault::NoValue},
        {"カフ加圧", EventLabelFault::None},
        {std::string(kMaxEventLabelBytes, 'x'), EventLabelFault::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eventLabelFault(c.label), c.fault) << c.label;
        EXPECT_EQ(isAcceptedEventLabel(c.label), c.fault == EventLabelFault::None) << c.label;
        // Every accepted label is one the files and the journal hold.
        if (c.fault == EventLabelFault::None) {
            EXPECT_TRUE(isValidEventLabel(c.label)) << c.label;
        }
        EXPECT_EQ(std::string(eventLabelFaultText(c.fault)).empty(), c.fault == EventLabelFault::None) << c.label;
    }
    // Each refusal names its own reason.
    const EventLabelFault faults[] = {EventLabelFault::Empty,      EventLabelFault::TooLong, EventLabelFault::NotText,
                                      EventLabelFault::SpaceAtEnd, EventLabelFault::Quote,   EventLabelFault::Formula,
                                      EventLabelFault::NoValue};
    for (const EventLabelFault a : faults)
        for (const EventLabelFault b : faults)
            if (a != b) {
                EXPECT_STRNE(eventLabelFaultText(a), eventLabelFaultText(b));
            }
}

namespace {

// Labels that are accepted, among them the characters refused at the start elsewhere in the text,
// words that mean "no value" to some readers but not to BIDS, numbers and wide characters.
const std::vector<std::string> kAccepted = {
    "カフ加圧", "start exercise", "say \"hi\"", "a\"", "a\"\"b", "1-2", "x=y", "a+b", "me@host", "n/a2", "na",
    "NA", "null", "nan", "#1", "'quoted'", "back\\slash", "100", "007", "1e5", "comma,here", "semi;colon",
    "＝全角", "＋1", "\xe3\x80\x80ideographic space", "emoji \xf0\x9f\x98\x80", "(paren) [br] {brace}",
    std::string(kMaxEventLabelBytes, 'x')};

} // namespace

// The events file is written as the program writes it; Python's csv module and pandas (as a BIDS
// events file is read, and with its defaults) must read every label back as it was written, one row
// per label.
TEST(EventLabelsTest, EveryAcceptedLabelReadsBackThroughPythonCsvAndPandas) {
    std::vector<SidecarRow> rows;
    for (std::size_t k = 0; k < kAccepted.size(); ++k) {
        ASSERT_TRUE(isAcceptedEventLabel(kAccepted[k])) << kAccepted[k];
        SidecarRow r;
        r.onset = static_cast<double>(k) * 0.05;
        r.trialType = kAccepted[k];
        r.sample = static_cast<std::int64_t>(k);
        r.source = "button";
        rows.push_back(r);
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("labels-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path tsv = dir / "rec_events.tsv";
    ASSERT_TRUE(sidecar::write(tsv.string(), rows));
    const std::string command =
        std::string(MIRAVA_PYTHON) + " " + MIRAVA_READ_EVENTS + " '" + tsv.string() + "' 2>&1";
    const test::CommandOutput run = test::runCommand(command);
    const std::string& out = run.out;
    std::filesystem::remove_all(dir);
    ASSERT_EQ(run.status, 0) << out;

    // The reader prints, per way of reading, one line per row: the way, a tab, the label's bytes in
    // hex (or "missing").
    std::map<std::string, std::vector<std::string>> read;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        read[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    const auto hex = [](const std::string& s) {
        std::string h;
        char b[3];
        for (const unsigned char c : s) {
            std::snprintf(b, sizeof b, "%02x", c);
            h += b;
        }
        return h;
    };
    std::vector<std::string> want;
    for (const std::string& l : kAccepted)
        want.push_back(hex(l));
    EXPECT_EQ(read["csv"], want);
    EXPECT_EQ(read["pandas-bids"], want);
    // pandas' defaults take its own "no value" words (NA, null, nan) for missing values, which
    // any text file of such words meets; every other label reads as it was written.
    std::vector<std::string> wantDefault = want;
    for (const char* word : {"NA", "null", "nan"})
        for (std::size_t k = 0; k < kAccepted.size(); ++k)
            if (kAccepted[k] == word) wantDefault[k] = "missing";
    EXPECT_EQ(read["pandas"], wantDefault);
}
