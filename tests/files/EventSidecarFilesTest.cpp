#include "SampleBuilder.h"
#include "ScriptedPrompts.h"

#include "fileformat/EventSidecar.h"
#include "files/FileNames.h"
#include "files/MeasurementFileOpener.h"
#include "files/MeasurementFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"run.csv", "run_events.json", "run_events.tsv"}));
    // The data dictionary beside it, as private, names the labels' trial_type values.
    const QByteArray json = contents(path("run_events.json"));
    EXPECT_TRUE(json.contains("\"カフ加圧\": \"An event mark named by the user (source key)\"")) << json.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(path("run_events.json")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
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
    EXPECT_FALSE(QFile::exists(path("run_events.json"))) << "nor its dictionary";
    rec.resetInitial();
    open("run.csv");
    EXPECT_TRUE(prompts.informations.isEmpty()) << "a CSV without sidecar opens as before";
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 3);
    EXPECT_TRUE(rec.userEventNotes.empty());
}

// A hand-edited events file: the row that does not fit is told with its line and skipped, the others
// are taken, and a mark the measurement file lacks comes back (told too); saved again, the CSV has it.
TEST_F(SidecarFilesTest, RowsThatDoNotFitAreToldAndSkippedAndLostMarksComeBack) {
    save("run.csv", false);
    const qsizetype marksInCsv = contents(path("run.csv")).count(",S1,");
    QFile f(path("run_events.tsv"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("2.000\t0.000\tghost\tn/a\t20\tkey\tn/a\n"); // line 4: line 20 has no mark in the CSV
    f.write("9.000\t0.000\tgone\tn/a\t90\tkey\tn/a\n");  // line 5: past the record
    f.close();
    rec.resetInitial();
    open("run.csv");
    ASSERT_EQ(prompts.informations.size(), 1);
    EXPECT_EQ(prompts.informations[0],
              QStringLiteral("イベント名のファイルの次の 1 行は合わないため読み飛ばし、ほかの行を使いました。\n"
                             "5行目（その行に測定データがない）\n"
                             "測定ファイルにないイベント 1 件を、イベント名のファイルから戻しました。\n") +
                  QDir::toNativeSeparators(path("run_events.tsv")));
    EXPECT_EQ(rec.recordLength, 60);
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 4);
    ASSERT_EQ(rec.userEventNotes.size(), 3u);
    EXPECT_EQ(rec.userEventNotes[2].label, "ghost");
    EXPECT_EQ(rec.userEventNotes[2].index, 20);

    // Saved again, the measurement file holds the mark: opened once more, nothing is told.
    rec.saved = false;
    save("run.csv", true);
    EXPECT_EQ(contents(path("run.csv")).count(",S1,"), marksInCsv + 1) << "the mark on its line";
    prompts.informations.clear();
    rec.resetInitial();
    open("run.csv");
    EXPECT_TRUE(prompts.informations.isEmpty()) << prompts.informations.join('|').toStdString();
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 4);
    EXPECT_EQ(rec.userEventNotes.size(), 3u);
}

// Something that is not a plain file of events, named NAME_events.tsv beside the record, is told for
// what it is (never as a line that does not fit), at once (a FIFO is not waited on), and the
// measurement opens as without it.
TEST_F(SidecarFilesTest, AnEventsNameThatIsNoPlainFileIsToldForWhatItIs) {
    save("run.csv", false);
    const QString sidecarPath = path("run_events.tsv");
    const QByteArray sidecarBytes = QFile::encodeName(sidecarPath);
    const QString notPlain = QStringLiteral("イベント名のファイルが通常のファイルではないため、使いません。\n") + sidecarPath;
    const struct {
        const char* name;
        std::function<bool()> make;
        QString told;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(sidecarBytes.constData(), 0600) == 0; }, notPlain},
        {"folder", [&] { return QDir(folder).mkdir(QStringLiteral("run_events.tsv")); }, notPlain},
        {"link to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), sidecarPath); }, notPlain},
        {"oversize file",
         [&] {
             QFile f(sidecarPath);
             return f.open(QIODevice::WriteOnly) && f.write(QByteArray(sidecar::kHeader.data())) > 0 &&
                    f.resize(static_cast<qint64>(sidecar::kMaxBytes) + 1);
         },
         QStringLiteral("イベント名のファイルが大きすぎるため（1048576 バイトまで）、使いません。\n") + sidecarPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(sidecarPath);
        QDir(folder).rmdir(QStringLiteral("run_events.tsv"));
        ASSERT_TRUE(c.make());
        prompts.informations.clear();
        rec.resetInitial();
        open("run.csv");
        EXPECT_EQ(prompts.informations, QStringList{c.told});
        EXPECT_EQ(rec.recordLength, 60) << "the measurement opens as without it";
        EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 3);
        EXPECT_TRUE(rec.userEventNotes.empty());
    }
}

// A record whose name is not UTF-8 (a Latin-1 "ré.csv" given on the command line) has its labels
// read from the events file beside it under the same bytes.
TEST_F(SidecarFilesTest, TheEventsFileOfANameThatIsNotUtf8IsRead) {
    save("run.csv", false);
    const QByteArray csv = QFile::encodeName(folder) + "/r\xe9.csv";
    ASSERT_EQ(::rename(QFile::encodeName(path("run.csv")).constData(), csv.constData()), 0);
    const QByteArray tsv = QFile::encodeName(folder) + "/r\xe9_events.tsv";
    ASSERT_EQ(::rename(QFile::encodeName(path("run_events.tsv")).constData(), tsv.constData()), 0);
    rec.resetInitial();
    opener.O1Click(filenames::remember(csv));
    EXPECT_TRUE(prompts.informations.isEmpty()) << prompts.informations.join('|').toStdString();
    EXPECT_EQ(rec.recordLength, 60);
    ASSERT_EQ(rec.userEventNotes.size(), 2u);
    EXPECT_EQ(rec.userEventNotes[0].label, "カフ加圧");
    // Qt's own clean-up finds such names by their decoding, which names no file.
    ::unlink(csv.constData());
    ::unlink(tsv.constData());
}

// A name at the file system's limit saves. Without labels there is no events file to write; with
// labels whose NAME_events.tsv would be too long a name, the measurement file is saved and the user
// is told that the labels are not beside it. A name with room for it saves both as usual.
TEST_F(SidecarFilesTest, LongNamesSaveTheMeasurementAndTellWhenTheLabelsCannotFollow) {
    const struct {
        std::size_t length;
        bool labels;
        bool sidecarFits;
    } cases[] = {{250, false, false}, {255, false, false}, {250, true, false}, {255, true, false}, {244, true, true}};
    const std::vector<EventNote> notes = rec.userEventNotes;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.labels ? " with labels" : " without labels"));
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) QDir(folder).remove(name);
        const QString name = path((std::string(c.length - 4, 'n') + ".csv").c_str());
        const QString sidecarName = QFile::decodeName(sidecar::pathFor(QFile::encodeName(name).toStdString()).c_str());
        rec.userEventNotes = c.labels ? notes : std::vector<EventNote>{};
        rec.saved = false;
        prompts.informations.clear();
        prompts.saveAnswers = {name};
        EXPECT_TRUE(writer.Save());
        EXPECT_TRUE(rec.saved) << "the record counts as saved";
        EXPECT_TRUE(contents(name).startsWith("S/N,")) << "the measurement file is written";
        EXPECT_EQ(QFile::exists(sidecarName), c.labels && c.sidecarFits);
        if (c.labels && !c.sidecarFits) {
            ASSERT_EQ(prompts.informations.size(), 1);
            EXPECT_TRUE(prompts.informations[0].startsWith(
                QStringLiteral("測定データを保存しましたが、名前が長すぎるため、イベント名のファイルをその横に書き込めませんでした。")))
                << prompts.informations[0].toStdString();
        } else {
            EXPECT_TRUE(prompts.informations.isEmpty()) << prompts.informations.join('|').toStdString();
        }
        // The events file and its dictionary, or neither.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1 + 2 * (c.labels && c.sidecarFits))
            << "no temporary left";
    }
}
