/*
 * Checks how LineReader cuts raw bytes into lines, whatever the size of the pieces its source
 * delivers. A helper drains a reader over in-memory text, and its results are compared with lists
 * written out by hand or built alongside the text. The last test drives the reader from a callback
 * instead, to see what a failing read does.
 */
#include "fileformat/LineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace mirava;

namespace {

// Every line the reader gives up to and including the first empty one.
std::vector<std::string> allLines(const std::string& text, std::size_t chunk) {
    LineReader reader(LineReader::fromMemory(text, chunk));
    std::vector<std::string> lines;
    for (;;) {
        lines.emplace_back(reader.next());
        // The empty line is kept, so each expected list ends in "". Text behind a blank line is
        // never reached: "a\n\nb\n" gives "a" and "".
        if (lines.back().empty()) return lines;
    }
}

} // namespace

TEST(LineReader, CutsLinesAsTheFileFormatReadsThem) {
    const std::string x511(511, 'x');
    // 600 bytes split into 511 and 89.
    const std::string y600(600, 'y');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"crlf and lf alike", "a,b\r\nc\nd\r\n", {"a,b", "c", "d", ""}},
        {"carriage return dropped anywhere", "a\rb\r\r\nc\r", {"ab", "c", ""}},
        {"last line without line feed", "abc\ndef", {"abc", "def", ""}},
        {"empty file", "", {""}},
        {"empty line ends", "a\n\nb\n", {"a", ""}},
        {"511 bytes fill a line, its line feed reads as an empty line", x511 + "\r\nz\n", {x511, ""}},
        {"longer lines split after 511 bytes", y600 + "\n", {y600.substr(0, 511), y600.substr(511), ""}},
        {"carriage returns do not count", std::string(700, '\r') + "q\n", {"q", ""}},
        {"510 bytes and CR LF", x511.substr(1) + "\r\nw\r\n", {x511.substr(1), "w", ""}},
    };
    // With chunk 1, even a CR and its LF arrive separately.
    for (const auto& c : cases)
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{7}, std::size_t{512}, std::size_t{1} << 20})
            EXPECT_EQ(allLines(c.text, chunk), c.lines) << c.name << ", chunk " << chunk;
}

TEST(LineReader, ReadsAcrossBlocksOfTheSource) {
    // More than two blocks of the reader: lines straddle every block boundary.
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; text.size() < 2 * LineReader::kBlockSize + 1000; ++i) {
        // At most 299 commas plus the number and "end" stay well below 511 bytes, so no line is
        // split.
        expected.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), ',') + "end");
        text += expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    expected.emplace_back();
    EXPECT_EQ(allLines(text, LineReader::kBlockSize), expected);
    EXPECT_EQ(allLines(text, 4093), expected);
}

TEST(LineReader, ReadErrorEndsTheData) {
    int calls = 0;
    LineReader reader([&](char* buf, std::size_t) -> std::ptrdiff_t {
        if (calls++ > 0) return -1;
        std::memcpy(buf, "abc\nde", 6);
        return 6;
    });
    EXPECT_EQ(reader.next(), "abc");
    // The bytes delivered before the error still form a line, though no line feed ended it.
    EXPECT_EQ(reader.next(), "de");
    EXPECT_EQ(reader.next(), "");
}
