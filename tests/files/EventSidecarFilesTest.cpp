#include "SampleBuilder.h"
#include "ScriptedPrompts.h"

#include "fileformat/EventSidecar.h"
#include "files/MeasurementFileOpener.h"
#include "files/MeasurementFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace mirava;
using namespace mirava::test;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The writer and the opener on one record, as in the window: save, open, save again.
class SidecarFilesTest : public ::testing::Test {
protected:
    SidecarFilesTest() {
        ensureApplication();
        folder = dir.path();
        startRecord(rec, 2, 1, *encodeDateTime({2021, 1, 2, 3, 4, 5, 0}));
        for (int i = 0; i < 60; ++i) {
            push(rec, 0, static_cast<std::uint8_t>(i));
            push(rec, 1, static_cast<std::uint8_t>(i));
        }
        for (const int e : {5, 17, 40})
            MeasurementRecord::addEventMark(rec.userEvents, e);
        addEventNote(rec, {5, "カフ加圧", EventSource::Key, 0});
        addEventNote(rec, {40, "運動開始", EventSource::Button, 0});
        rec.saved = false;
    }
    QString path(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    void save(const char* name, bool overwrite) {
        prompts.saveAnswers = {path(name)};
        if (overwrite) prompts.confirmAnswers = {true};
        ASSERT_TRUE(writer.Save());
    }
    void open(const char* name) {
        prompts.openAnswers = {path(name)};
        opener.O1Click();
    }

    QTemporaryDir dir;
    QString folder;
    MeasurementRecord rec;
    ScriptedPrompts prompts;
    MeasurementFileWriter writer{rec, prompts, folder};
    MeasurementFileOpener opener{rec, prompts, folder};
};

} // namespace

TEST_F(SidecarFilesTest, LabelsGoThroughSaveOpenSaveByteForByte) {
    save("run.csv", false);
    const QByteArray csv = contents(path("run.csv"));
    const QByteArray tsv = contents(path("run_events.tsv"));
    EXPECT_TRUE(tsv.contains("\tカフ加圧\tn/a\t5\tkey\tn/a\n")) << tsv.toStdString();
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path("run_events.tsv")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    rec.resetInitial();
    open("run.csv");
    EXPECT_TRUE(prompts.informations.isEmpty()) << prompts.informations.join('|').toStdString();
    ASSERT_EQ(rec.userEventNotes.size(), 2u);
    EXPECT_EQ(rec.userEventNotes[1].label, "運動開始");
    EXPECT_EQ(rec.userEventNotes[1].source, EventSource::Button);

    rec.saved = false;
    save("run.csv", true);
    EXPECT_EQ(contents(path("run.csv")), csv);
    EXPECT_EQ(contents(path("run_events.tsv")), tsv);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"run.csv", "run_events.tsv"}));
}

TEST_F(SidecarFilesTest, OverwriteRewritesOrRemovesTheSidecar) {
    save("run.csv", false);
    // Another record saved over it: its own labels replace the old ones...
    rec.userEventNotes.clear();
    addEventNote(rec, {17, "drug", EventSource::Remote, toMilliseconds(*encodeDateTime({2021, 1, 2, 3, 4, 7, 5}))});
    rec.saved = false;
    save("run.csv", true);
    EXPECT_EQ(contents(path("run_events.tsv")),
              QByteArray(sidecar::kHeader.data(), static_cast<qsizetype>(sidecar::kHeader.size())) +
                  "1.700\t0.000\tdrug\tn/a\t17\tremote\t2021-01-02T03:04:07.005\n");
    // ... and a record without labels leaves no events file behind.
    rec.userEventNotes.clear();
    rec.saved = false;
    save("run.csv", true);
    EXPECT_FALSE(QFile::exists(path("run_events.tsv")));
    rec.resetInitial();
    open("run.csv");
    EXPECT_TRUE(prompts.informations.isEmpty()) << "a CSV without sidecar opens as before";
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 3);
    EXPECT_TRUE(rec.userEventNotes.empty());
}

TEST_F(SidecarFilesTest, SidecarThatDoesNotFitIsReportedOnceAndIgnored) {
    save("run.csv", false);
    QFile f(path("run_events.tsv"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("2.000\t0.000\tghost\tn/a\t20\tkey\tn/a\n"); // line 20 has no mark
    f.close();
    rec.resetInitial();
    open("run.csv");
    ASSERT_EQ(prompts.informations.size(), 1);
    EXPECT_TRUE(prompts.informations[0].contains(QDir::toNativeSeparators(path("run_events.tsv"))));
    EXPECT_TRUE(prompts.informations[0].contains(QStringLiteral("(4行目)"))) << prompts.informations[0].toStdString();
    EXPECT_EQ(rec.recordLength, 60) << "the measurement opens as without it";
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 3);
    EXPECT_TRUE(rec.userEventNotes.empty()) << "none of its labels is taken";
}
