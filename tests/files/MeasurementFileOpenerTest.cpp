#include "SampleBuilder.h"
#include "ScriptedPrompts.h"

#include "files/MeasurementFileOpener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>
#include <unistd.h>

using namespace mirava;
using namespace mirava::test;

namespace {

class OpenerTest : public ::testing::Test {
protected:
    OpenerTest() {
        ensureApplication();
        folder = dir.path();
        startRecord(rec, 2, 0, *encodeDateTime({2021, 1, 2, 3, 4, 5, 0}));
        for (int i = 0; i < 5; ++i)
            push(rec, 0, static_cast<std::uint8_t>(i));
        opener.setRecordLoaded([this] { ++loaded; });
    }
    QString file(const char* name, const std::string& text) {
        const QString p = QDir(folder).filePath(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return p;
    }

    QTemporaryDir dir;
    QString folder;
    MeasurementRecord rec;
    ScriptedPrompts prompts;
    MeasurementFileOpener opener{rec, prompts, folder};
    int loaded = 0;
};

std::string fixture(const char* name) {
    QFile f(QString(MIRAVA_TEST_DATA) + "/files/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

} // namespace

TEST_F(OpenerTest, CancelledDialogChangesNothing) {
    opener.O1Click();
    EXPECT_EQ(prompts.openDialogs, QStringList{folder + "|csvファイル (*.csv)"});
    EXPECT_EQ(rec.recordLength, 5);
    EXPECT_EQ(loaded, 0);
}

TEST_F(OpenerTest, OpensAFile) {
    prompts.openAnswers = {file("a.csv", fixture("two_channel_head.csv"))};
    rec.saved = false;
    opener.O1Click();
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_EQ(rec.channelCount, 2);
    EXPECT_EQ(rec.recordLength, 2);
    EXPECT_FALSE(rec.saved) << "a loaded record keeps the saved flag";
}

// The file is read before the record may be given up: one that fails (a format error, a broken
// data line half way) is told, asks nothing and leaves the record as it was; only a file that was
// read asks, and replaces the record once the answer allows it.
TEST_F(OpenerTest, TheRecordIsAskedForAndReplacedOnlyOnceTheFileWasRead) {
    int asked = 0;
    bool allow = false;
    opener.setMayReplace([&] {
        ++asked;
        return allow;
    });
    const std::string good = fixture("two_channel_head.csv");
    const struct {
        const char* name;
        std::string text;
    } failing[] = {
        {"bad.csv", "S/N,Lx271-0001,RATE,50,TH,1.0\r\n"},
        {"garbage.csv", "\x7f""ELF\x02\x01\x01 not a measurement\n"},
        {"broken-number.csv", good.substr(0, good.rfind(" 0.0390")) + " 0.0x90" + good.substr(good.rfind(" 0.0390") + 7)},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.name);
        prompts.informations.clear();
        prompts.openAnswers = {file(f.name, f.text)};
        opener.O1Click();
        EXPECT_EQ(prompts.informations, QStringList{"データフォーマットが違います！！"});
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(rec.channelCount, 2);
        EXPECT_EQ(rec.recordLength, 5);
        EXPECT_EQ(loaded, 0);
        EXPECT_TRUE(opener.fileOfRecord().isEmpty());
    }
    prompts.openAnswers = {file("a.csv", good)};
    opener.O1Click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rec.recordLength, 5) << "the user kept the record";
    allow = true;
    prompts.openAnswers = {file("a.csv", good)};
    opener.O1Click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(rec.recordLength, 2);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(opener.fileOfRecord(), QDir(folder).filePath("a.csv"));
    rec.resetInitial();
    EXPECT_TRUE(opener.fileOfRecord().isEmpty()) << "a record replaced since comes from no file";
}

// An empty file is said to hold no measurement; a file gone since it was chosen says nothing.
// Neither changes the record.
TEST_F(OpenerTest, EmptyOrMissingFileReadsNothing) {
    const QString empty = file("empty.csv", "");
    prompts.openAnswers = {empty, QDir(folder).filePath("none.csv")};
    opener.O1Click();
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("このファイルには測定データがありません。\n") + QDir::toNativeSeparators(empty)});
    opener.O1Click();
    EXPECT_EQ(prompts.informations.size(), 1);
    EXPECT_EQ(rec.recordLength, 5);
    EXPECT_EQ(loaded, 0);
}

// The display hears that the record was cleared for a file before any event (a repaint) is
// processed during the reading, and not at all when nothing was read.
TEST_F(OpenerTest, RecordClearedIsToldBeforeEventsAreProcessed) {
    std::vector<std::string> calls;
    const std::uint64_t before = rec.generation;
    opener.setRecordCleared([&] { calls.push_back("cleared"); });
    opener.setProcessEvents([&] {
        calls.push_back(rec.generation == before ? "events, old record" : "events, cleared record");
    });
    prompts.openAnswers = {file("empty.csv", "")};
    opener.O1Click();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cleared"), 0) << "nothing was read";
    calls.clear();
    prompts.openAnswers = {file("a.csv", fixture("two_channel_head.csv"))};
    opener.O1Click();
    ASSERT_EQ(std::count(calls.begin(), calls.end(), "cleared"), 1);
    const auto first = std::find(calls.begin(), calls.end(), "cleared");
    EXPECT_EQ(std::count(calls.begin(), first, "events, cleared record"), 0);
    EXPECT_EQ(loaded, 1);
}

// What is not a plain readable file is refused with a message that says why, without waiting
// and without touching the record.
TEST_F(OpenerTest, OnlyReadablePlainFilesAreOpened) {
    const QString fifo = QDir(folder).filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString sub = QDir(folder).filePath("folder.csv");
    ASSERT_TRUE(QDir().mkpath(sub));
    // Root reads any file whatever its mode; /proc/self/mem is a plain file whose reading fails.
    QString unreadable = file("locked.csv", fixture("two_channel_head.csv"));
    if (::geteuid() == 0)
        unreadable = QStringLiteral("/proc/self/mem");
    else
        QFile::setPermissions(unreadable, QFileDevice::Permissions());
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {fifo, "通常のファイルではないため開けません。\n" + fifo},
        {sub, "通常のファイルではないため開けません。\n" + sub},
        {QStringLiteral("/dev/null"), QStringLiteral("通常のファイルではないため開けません。\n/dev/null")},
        {unreadable, "ファイルを読み込めません。\n" + unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompts.informations.clear();
        prompts.openAnswers = {c.path};
        opener.O1Click();
        ASSERT_EQ(prompts.informations.size(), 1);
        EXPECT_TRUE(prompts.informations.front().startsWith(c.message)) << prompts.informations.front().toStdString();
        EXPECT_EQ(rec.recordLength, 5);
        EXPECT_EQ(loaded, 0);
    }
}
