/*
 * Tests saving a record through MeasurementFileWriter against a temporary folder, with the user's
 * answers scripted in advance. Each test queues file names and confirmations, calls Save, and then
 * checks the result, the dialogs and messages shown, the saved flag and the files left on disk.
 * The expected bytes come from encoding the same record, and the failure tests check that an
 * existing file survives.
 */
#include "FileSizeLimit.h"
#include "SampleBuilder.h"
#include "ScriptedPrompts.h"

#include "files/MeasurementFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mirava;
using namespace mirava::test;

namespace {

const DateTime kStart = *encodeDateTime({2020, 10, 20, 9, 5, 7, 0});

// A file that cannot be opened gives the same empty result as an empty file, so tests for absent
// files look at folderEntries.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed, and its bytes flushed, when f goes out of scope, so they are on disk before
// the writer under test runs.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class WriterTest : public ::testing::Test {
protected:
    WriterTest() {
        ensureApplication();
        folder = dir.path();
        startRecord(rec, 2, 1, kStart);
        for (int i = 0; i < 40; ++i) {
            push(rec, 0, static_cast<std::uint8_t>(i));
            // From i = 21 the second channel's counter runs one ahead: 20 is followed by 22, as if
            // a packet were lost, and the last sample has 40.
            push(rec, 1, static_cast<std::uint8_t>(i + (i > 20 ? 1 : 0)));
        }
    }
    QString path(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    // Encodes the record as it stands now. Save renumbers the samples, so call this after Save.
    QByteArray expectedText() {
        const std::string text = encodeToString(rec);
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    // Hidden files are listed too, so that a leftover temporary file with a dot name is noticed.
    QStringList folderEntries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    QString folder;
    MeasurementRecord rec;
    ScriptedPrompts prompts;
    // Must stay below the members it is built from. It is created before the constructor body sets
    // folder, yet the dialogs are expected to open in that path, so the writer has to see the
    // later value.
    MeasurementFileWriter writer{rec, prompts, folder};
};

} // namespace

TEST_F(WriterTest, NothingToSaveShowsNoDialog) {
    rec.saved = true;
    EXPECT_FALSE(writer.Save());
    rec.saved = false;
    rec.recordLength = 0;
    EXPECT_FALSE(writer.Save());
    EXPECT_TRUE(prompts.saveDialogs.isEmpty());
}

TEST_F(WriterTest, CancelledDialogWritesNothing) {
    EXPECT_FALSE(writer.Save());
    // With no answer queued the dialog counts as cancelled. Its entry holds the folder, the
    // proposed name, empty here, and the filter, separated by bars.
    EXPECT_EQ(prompts.saveDialogs, QStringList{folder + "||csvファイル (*.csv)"});
    EXPECT_FALSE(rec.saved);
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(WriterTest, WritesTheRecordAndSetsTheSavedFlag) {
    // The name has no extension; the writer is expected to add .csv.
    prompts.saveAnswers = {path("morning")};
    ASSERT_TRUE(writer.Save());
    EXPECT_TRUE(rec.saved);
    EXPECT_EQ(writer.lastFileName(), "morning.csv");
    EXPECT_EQ(folderEntries(), QStringList{"morning.csv"});
    EXPECT_EQ(contents(path("morning.csv")), expectedText());
    EXPECT_TRUE(prompts.informations.isEmpty());
    // Sequence numbers were renumbered from the counters before writing: channel 1 skipped one.
    EXPECT_EQ(rec.buffer(1)[39].seq, 40);
}

TEST_F(WriterTest, RefusedOverwriteAsksForAnotherName) {
    writeFile(path("old.csv"), "old contents");
    prompts.saveAnswers = {path("old.csv"), path("new.csv")};
    // Refusing does not end Save: it opens a second dialog, and the old file stays untouched.
    prompts.confirmAnswers = {false};
    ASSERT_TRUE(writer.Save());
    EXPECT_EQ(prompts.confirmations, QStringList{"上書きしますか？"});
    ASSERT_EQ(prompts.saveDialogs.size(), 2);
    EXPECT_EQ(prompts.saveDialogs[1], folder + "||csvファイル (*.csv)") << "the name is cleared";
    EXPECT_EQ(contents(path("old.csv")), "old contents");
    EXPECT_EQ(contents(path("new.csv")), expectedText());
}

TEST_F(WriterTest, AcceptedOverwriteReplacesTheFile) {
    writeFile(path("old.csv"), "old contents");
    prompts.saveAnswers = {path("old.csv")};
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(writer.Save());
    EXPECT_EQ(contents(path("old.csv")), expectedText());
    EXPECT_EQ(folderEntries(), QStringList{"old.csv"}) << "no temporary file is left";
}

TEST_F(WriterTest, FileThatCannotBeCreated) {
    // The folder "missing" does not exist, so creating the file fails before any data is written.
    prompts.saveAnswers = {QDir(folder).filePath("missing/sub.csv")};
    EXPECT_FALSE(writer.Save());
    EXPECT_EQ(prompts.informations, QStringList{"ファイルが作成出来ません！！"});
    EXPECT_FALSE(rec.saved);
}

TEST_F(WriterTest, FailedWriteKeepsTheOldFileAndTheSavedFlagClear) {
    writeFile(path("old.csv"), "old contents");
    // One confirmation is enough for two saves, since only old.csv exists. The first save covers a
    // failed overwrite, the second a failed new file.
    prompts.saveAnswers = {path("old.csv"), path("fresh.csv")};
    prompts.confirmAnswers = {true};
    {
        // The limit lasts until the end of this block, which lets the save further down succeed.
        const FileSizeLimit full(1000); // the file is several kB
        EXPECT_FALSE(writer.Save());
        EXPECT_FALSE(writer.Save());
    }
    EXPECT_FALSE(rec.saved);
    EXPECT_EQ(
        prompts.informations,
        QStringList({"ファイルに書き込めませんでした。\n" + QDir::toNativeSeparators(path("old.csv")),
                     "ファイルに書き込めませんでした。\n" + QDir::toNativeSeparators(path("fresh.csv"))}));
    EXPECT_EQ(contents(path("old.csv")), "old contents");
    EXPECT_EQ(folderEntries(), QStringList{"old.csv"}) << "the partial files are gone";

    // With room again the same record saves.
    prompts.saveAnswers = {path("fresh.csv")};
    ASSERT_TRUE(writer.Save());
    EXPECT_TRUE(rec.saved);
}

TEST_F(WriterTest, LongRecordLetsTheWindowBreathe) {
    // Starts at 40 because the fixture has already pushed that many samples to each channel.
    for (int i = 40; i < 60'000; ++i) {
        push(rec, 0, static_cast<std::uint8_t>(i));
        push(rec, 1, static_cast<std::uint8_t>(i));
    }
    int calls = 0;
    writer.setProcessEvents([&] { ++calls; });
    prompts.saveAnswers = {path("long.csv")};
    ASSERT_TRUE(writer.Save());
    const auto size = QFileInfo(path("long.csv")).size();
    // The callback must run at least once for each full block; the division rounds down, so a
    // partial last block is not counted.
    EXPECT_GE(calls, static_cast<int>(size / static_cast<qint64>(MeasurementFileEncoder::kBlockSize)));
    // Keeps the check above from passing with almost no calls, should the file be small against
    // the block size.
    EXPECT_GE(calls, 10);
}
