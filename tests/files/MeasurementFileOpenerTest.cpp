#include "SampleBuilder.h"
#include "ScriptedPrompts.h"

#include "files/MeasurementFileOpener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

TEST_F(OpenerTest, FormatErrorLeavesAnEmptyRecord) {
    prompts.openAnswers = {file("bad.csv", "S/N,Lx271-0001,RATE,50,TH,1.0\r\n")};
    opener.O1Click();
    EXPECT_EQ(prompts.informations, QStringList{"データフォーマットが違います！！"});
    EXPECT_EQ(rec.channelCount, 0);
    EXPECT_EQ(rec.recordLength, 0);
    EXPECT_EQ(loaded, 1);
}

TEST_F(OpenerTest, EmptyOrMissingFileReadsNothing) {
    prompts.openAnswers = {file("empty.csv", ""), QDir(folder).filePath("none.csv")};
    opener.O1Click();
    opener.O1Click();
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_EQ(rec.recordLength, 5);
    EXPECT_EQ(loaded, 0);
}
