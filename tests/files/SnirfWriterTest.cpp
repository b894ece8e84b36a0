#include "FileSizeLimit.h"
#include "SampleBuilder.h"

#include "fileformat/SnirfWriter.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirava;
using namespace mirava::test;

namespace {

/// Runs with the process's time zone set to `zone`, then puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(SnirfWriter, RowsAreTheSequenceNumbersSavingWouldGive) {
    static MeasurementRecord rec;
    startRecord(rec, 1, 1, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    // A wrap with a hole (250, 255, 3) and a repeated counter (3, 3).
    for (const int c : {250, 255, 3, 3, 4})
        push(rec, 0, static_cast<std::uint8_t>(c));
    EXPECT_EQ(SnirfWriter::sequenceNumbers(rec, 0), (std::vector<std::int32_t>{0, 5, 9, 9, 10}));
    rec.finishForSaving();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SnirfWriter::sequenceNumbers(rec, 0)[static_cast<std::size_t>(i)], rec.buffer(0)[i].seq) << i;
}

// Further metaDataTags (what watching found) are written as UTF-8 strings beside the required ones.
TEST(SnirfWriter, ExtraTagsAreWrittenAsMetaDataTags) {
    static MeasurementRecord rec;
    startRecord(rec, 1, 1, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    for (const int c : {1, 2, 3})
        push(rec, 0, static_cast<std::uint8_t>(c));
    const std::string path = (std::filesystem::temp_directory_path() / "mirava-extra-tags.snirf").string();
    const SnirfWriter::Tags tags{{"AreaBelowLowLimitPercentMinutesCH1", "0.125"}, {"AlarmEpisodesCH1", "1.0 s +5.0 s low 55 %"}};
    ASSERT_TRUE(SnirfWriter::write(rec, path, nullptr, {}, tags));
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    for (const auto& [name, text] : tags) {
        const hid_t set = H5Dopen2(file, ("/nirs/metaDataTags/" + name).c_str(), H5P_DEFAULT);
        ASSERT_GE(set, 0) << name;
        const hid_t type = H5Dget_type(set);
        char* read = nullptr;
        EXPECT_GE(H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &read), 0);
        EXPECT_EQ(std::string(read ? read : ""), text);
        H5free_memory(read);
        H5Tclose(type);
        H5Dclose(set);
    }
    const hid_t model = H5Dopen2(file, "/nirs/metaDataTags/Model", H5P_DEFAULT);
    EXPECT_GE(model, 0) << "the program's own tags stay";
    if (model >= 0) H5Dclose(model);
    H5Fclose(file);
    std::filesystem::remove(path);
}

// A real-mode record whose channel 1 was silent for 33 s (660 packets it kept counting) and whose
// packets 700 and 701 arrived swapped: the export's rows are the file's lines before and after the
// record is finished, and each channel's samples sit on the same rows in both.
TEST(SnirfWriter, SequenceNumbersAreTheFilesAfterASilenceAndASwap) {
    static MeasurementRecord rec;
    startRecord(rec, 2, 0, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    for (int k = 0; k < 1500; ++k) {
        pushArrived(rec, 0, static_cast<std::uint8_t>(k), k * 50 + 30);
        if (k >= 300 && k < 960) continue;
        const int sent = k == 1100 ? 1101 : k == 1101 ? 1100 : k;
        pushArrived(rec, 1, static_cast<std::uint8_t>(sent + 9), sent * 50 + 40 + (k == 1101 ? 40 : 0));
    }
    // Numbered as they arrived: every sample at its moment, the silence as empty blocks.
    std::array<std::vector<std::int32_t>, 2> before;
    for (int ch = 0; ch < 2; ++ch) before[ch] = SnirfWriter::sequenceNumbers(rec, ch);
    ASSERT_EQ(before[1].size(), 1500u);
    for (std::size_t i = 0; i < before[1].size(); ++i) ASSERT_EQ(before[1][i], static_cast<std::int32_t>(i));
    EXPECT_TRUE(SnirfWriter::isEmptyBlock(rec.buffer(1)[300]));
    EXPECT_EQ(rec.buffer(1)[960].counter, static_cast<std::uint8_t>(960 + 9));
    EXPECT_EQ(rec.buffer(1)[1100].counter, static_cast<std::uint8_t>(1100 + 9));
    EXPECT_EQ(rec.buffer(1)[1101].counter, static_cast<std::uint8_t>(1101 + 9));

    // The lines of the file that hold a block of channel 1 (its BATT column is filled).
    const std::string text = encodeToString(rec);
    std::vector<std::int32_t> fileLines;
    std::size_t at = 0;
    for (int line = 0; line < 5; ++line) at = text.find("\r\n", at) + 2;
    for (std::int32_t k = 0; at < text.size(); ++k) {
        const std::size_t end = text.find("\r\n", at);
        std::size_t field = at;
        for (int c = 0; c < 15; ++c) field = text.find(',', field) + 1;
        if (text[field] != ',') fileLines.push_back(k);
        at = end + 2;
    }
    std::vector<std::int32_t> held;
    for (std::int32_t k = 0; k < 1500; ++k)
        if (k < 300 || k >= 960) held.push_back(k);
    EXPECT_EQ(fileLines, held);
    for (int ch = 0; ch < 2; ++ch) {
        const auto after = SnirfWriter::sequenceNumbers(rec, ch);
        for (int i = 0; i < rec.sampleCount[ch]; ++i) ASSERT_EQ(after[i], rec.buffer(ch)[i].seq) << ch << " " << i;
    }
}

TEST(SnirfWriter, StartIsChannelZerosInWholeSecondsWrittenAsUtc) {
    static MeasurementRecord rec;
    startRecord(rec, 2, 1, *encodeDateTime({2024, 1, 1, 5, 0, 3, 750}));
    push(rec, 0, 0);
    EXPECT_EQ(SnirfWriter::startOf(rec), *encodeDateTime({2024, 1, 1, 5, 0, 3, 0}));

    std::string date, time;
    {
        const TimeZone tokyo("Asia/Tokyo");
        SnirfWriter::utcDateAndTime(SnirfWriter::startOf(rec), date, time);
    }
    EXPECT_EQ(date, "2023-12-31") << "the UTC date is the day before";
    EXPECT_EQ(time, "20:00:03Z");
    {
        const TimeZone utc("UTC");
        SnirfWriter::utcDateAndTime(SnirfWriter::startOf(rec), date, time);
    }
    EXPECT_EQ(date, "2024-01-01");
    EXPECT_EQ(time, "05:00:03Z");
}

TEST(SnirfWriter, OnlyAnAllZeroSampleStandsForAnEmptyBlock) {
    SampleRecord s{};
    EXPECT_TRUE(SnirfWriter::isEmptyBlock(s));
    s.batt = 3.7f;
    EXPECT_FALSE(SnirfWriter::isEmptyBlock(s));
    s = SampleRecord{};
    s.AccZ = 1.0f;
    EXPECT_FALSE(SnirfWriter::isEmptyBlock(s));
}

TEST(SnirfWriter, RefusesAnEmptyRecordAndAnUnwritableNameAndLeavesTheTargetAlone) {
    static MeasurementRecord rec;
    const auto dir = std::filesystem::temp_directory_path() / ("snirf-writer-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "out.snirf").string();
    {
        std::ofstream(target) << "old";
    }
    std::string why;
    startRecord(rec, 1, 1, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    EXPECT_FALSE(SnirfWriter::write(rec, target, &why));
    EXPECT_EQ(why, "the record holds no samples");

    push(rec, 0, 0);
    EXPECT_FALSE(SnirfWriter::write(rec, dir.string(), &why)) << "a folder as the name";
    EXPECT_FALSE(SnirfWriter::write(rec, (dir / "missing" / "x.snirf").string(), &why));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    EXPECT_TRUE(SnirfWriter::write(rec, target, &why)) << why;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";
    std::filesystem::remove_all(dir);
}

namespace {

namespace fs = std::filesystem;

/// A folder of its own and a small record to export.
class SnirfFileTest : public ::testing::Test {
protected:
    SnirfFileTest() {
        std::string tmpl = (fs::temp_directory_path() / "snirf-file-XXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
        startRecord(rec, 2, 1, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
        for (int i = 0; i < 200; ++i) {
            push(rec, 0, static_cast<std::uint8_t>(i));
            push(rec, 1, static_cast<std::uint8_t>(i));
        }
    }
    ~SnirfFileTest() override { fs::remove_all(folder); }

    std::string read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static fs::perms mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }
    std::size_t entries(const fs::path& in) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(in), {}));
    }

    static inline MeasurementRecord rec;
    fs::path folder;
};

constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

// An export is written as safely as a saved measurement file: private, through a link to its
// target, under any name the file system takes, and sweeping away what killed exports left.
TEST_F(SnirfFileTest, ExportsAreWrittenLikeSavedFiles) {
    std::string why;
    // A new file is private; a file written over keeps its mode.
    ASSERT_TRUE(SnirfWriter::write(rec, (folder / "new.snirf").string(), &why)) << why;
    EXPECT_EQ(mode(folder / "new.snirf"), kPrivate);
    EXPECT_EQ(read(folder / "new.snirf").substr(0, 8), std::string("\x89HDF\r\n\x1a\n", 8));
    std::ofstream(folder / "shared.snirf") << "old";
    ::chmod((folder / "shared.snirf").c_str(), 0640);
    ASSERT_TRUE(SnirfWriter::write(rec, (folder / "shared.snirf").string(), &why)) << why;
    EXPECT_EQ(mode(folder / "shared.snirf"), kPrivate | fs::perms::group_read);

    // A link keeps being a link; the file it points to is the one replaced.
    fs::create_directory(folder / "real");
    std::ofstream(folder / "real" / "target.snirf") << "old";
    fs::create_symlink("real/target.snirf", folder / "link.snirf");
    ASSERT_TRUE(SnirfWriter::write(rec, (folder / "link.snirf").string(), &why)) << why;
    EXPECT_TRUE(fs::is_symlink(folder / "link.snirf"));
    // (The same record, but the objects carry their times: compare what does not change.)
    EXPECT_EQ(read(folder / "real" / "target.snirf").substr(0, 8), read(folder / "new.snirf").substr(0, 8));
    EXPECT_EQ(fs::file_size(folder / "real" / "target.snirf"), fs::file_size(folder / "new.snirf"));
    EXPECT_EQ(entries(folder / "real"), 1u) << "no temporary file beside the target";

    // The longest name the file system takes.
    const std::string longest = std::string(249, 'a') + ".snirf";
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_TRUE(SnirfWriter::write(rec, (folder / longest).string(), &why)) << why;

    // Temporaries of an export that was killed (this version's and the earlier one's) go.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    for (const std::string& stale : {".x.snirf.mirava-" + dead + "-0.tmp", "x.snirf.tmp" + dead + "-0"})
        std::ofstream(folder / stale) << "partial";
    ASSERT_TRUE(SnirfWriter::write(rec, (folder / "x.snirf").string(), &why)) << why;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{longest, "link.snirf", "new.snirf", "real", "shared.snirf", "x.snirf"}));
}

// A full disk: the export fails with its reason, the old file stays, nothing is left behind, and
// the process still ends normally (HDF5 holds nothing open that its exit handler would trip on).
TEST_F(SnirfFileTest, AFullDiskFailsCleanlyAndTheProcessEndsNormally) {
    const fs::path target = folder / "out.snirf";
    std::ofstream(target) << "old";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool failed = false;
        {
            const FileSizeLimit full(4096);
            std::string why;
            failed = !SnirfWriter::write(rec, target.string(), &why) && !why.empty();
        }
        // exit, not _exit: the library's exit handlers run as at the end of the program.
        std::exit(failed ? 3 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write must fail and say why";
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(folder), 1u) << "no temporary file left";
}
