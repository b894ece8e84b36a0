/*
 * Runs SnirfExporter's E1Click() with its dialogs answered from scripts, then checks the files on
 * disk and the logged questions and messages. The fixture's record, prompts and folder are handed
 * to the exporter, and tests change them between clicks. Answers must be queued before the click
 * that uses them, because an exhausted script counts as Cancel.
 */
#include "SampleBuilder.h"
#include "ScriptedPrompts.h"

#include "files/SnirfExporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

using namespace mirava;
using namespace mirava::test;

namespace {

const DateTime kStart = *encodeDateTime({2020, 10, 20, 9, 5, 7, 0});
// SNIRF files are HDF5 files, which begin with these eight bytes, so finding them tells an export
// from the "old" text written beforehand.
const QByteArray kHdf5Signature("\x89HDF\r\n\x1a\n", 8);

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SnirfExporterTest : public ::testing::Test {
protected:
    SnirfExporterTest() {
        ensureApplication();
        folder = dir.path();
        startRecord(rec, 2, 1, kStart);
        for (int i = 0; i < 40; ++i) {
            push(rec, 0, static_cast<std::uint8_t>(i));
            // Channel 1's counter skips 21: sample 20 has counter 20 and sample 21 has 22, as if
            // one packet had been lost.
            push(rec, 1, static_cast<std::uint8_t>(i + (i > 20 ? 1 : 0)));
        }
    }
    QString path(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QString folder;
    MeasurementRecord rec;
    ScriptedPrompts prompts;
    // Members are built in the order declared, so those the exporter takes must stand above it. It
    // is built while folder is still empty, yet the dialog is expected to show the path assigned
    // later, so it has to see this very variable.
    SnirfExporter exporter{rec, prompts, folder};
};

} // namespace

TEST_F(SnirfExporterTest, WritesTheChosenFileWithItsExtensionAndLeavesTheRecordAsItWas) {
    prompts.saveAnswers = {path("run1")};
    const bool saved = rec.saved;
    // Sample 30 lies after the skipped counter, where a renumbering would show.
    const auto seq = rec.buffer(1)[30].seq;
    EXPECT_TRUE(exporter.E1Click());
    // Nothing stands between the two bars because the dialog opens without a suggested file name.
    EXPECT_EQ(prompts.saveDialogs, QStringList{folder + "||SNIRFファイル (*.snirf)"});
    EXPECT_TRUE(contents(path("run1.snirf")).startsWith(kHdf5Signature));
    EXPECT_EQ(prompts.informations, QStringList{"run1.snirfへ出力"});
    EXPECT_EQ(rec.saved, saved);
    EXPECT_EQ(rec.buffer(1)[30].seq, seq) << "the export renumbers nothing in the record";
    // Hidden files are listed too, so a temporary whose name starts with a dot would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"run1.snirf"});
}

TEST_F(SnirfExporterTest, CancelWritesNothing) {
    // No answer is queued, so the dialog returns an empty name, which means Cancel.
    EXPECT_FALSE(exporter.E1Click());
    EXPECT_EQ(prompts.saveDialogs.size(), 1);
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SnirfExporterTest, AnExistingFileIsReplacedOnlyAfterOk) {
    {
        QFile f(path("old.snirf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Cancel to the question shows the dialog again; the second name is new.
    prompts.saveAnswers = {path("old.snirf"), path("new.snirf")};
    prompts.confirmAnswers = {false};
    EXPECT_TRUE(exporter.E1Click());
    // Only one question is logged for two names, since new.snirf does not exist and needs none.
    EXPECT_EQ(prompts.confirmations, QStringList{"上書きしますか？"});
    EXPECT_EQ(contents(path("old.snirf")), "old");
    EXPECT_TRUE(contents(path("new.snirf")).startsWith(kHdf5Signature));

    prompts.saveAnswers = {path("old.snirf")};
    prompts.confirmAnswers = {true};
    EXPECT_TRUE(exporter.E1Click());
    EXPECT_TRUE(contents(path("old.snirf")).startsWith(kHdf5Signature));
}

TEST_F(SnirfExporterTest, AFileThatCannotBeWrittenIsReported) {
    // The folder "missing" is never created, so the failure comes from opening the output, after
    // the dialog has been answered.
    const QString target = QDir(folder).filePath("missing/x.snirf");
    prompts.saveAnswers = {target};
    EXPECT_FALSE(exporter.E1Click());
    EXPECT_EQ(prompts.informations, QStringList{"ファイルに書き込めませんでした。\n" + QDir::toNativeSeparators(target)});
}

// The record's own measurement file (or another name of it: a link, a hard link) is never written
// over: the user is told and nothing is written; the file stays as it was.
TEST_F(SnirfExporterTest, TheRecordsOwnFileIsRefusedUnderEveryName) {
    {
        QFile f(path("record.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TIME,measurement");
    }
    ASSERT_TRUE(QFile::link(path("record.csv"), path("soft.csv")));
    // QFile::link makes symbolic links; a hard link takes the POSIX call, with both names in the
    // file system's encoding.
    ASSERT_EQ(::link(QFile::encodeName(path("record.csv")).constData(), QFile::encodeName(path("hard.csv")).constData()), 0);
    // The list also holds an empty name, which must not keep the real one after it from being
    // checked.
    exporter.setRecordFiles([this] { return QStringList{QString(), path("record.csv")}; });
    for (const char* name : {"record.csv", "soft.csv", "hard.csv"}) {
        SCOPED_TRACE(name);
        prompts.informations.clear();
        prompts.confirmations.clear();
        prompts.saveAnswers = {path(name)};
        // OK is queued on purpose: if the question were asked, the file would be replaced and the
        // checks below would fail.
        prompts.confirmAnswers = {true};
        EXPECT_FALSE(exporter.E1Click());
        EXPECT_TRUE(prompts.confirmations.isEmpty()) << "refused before any question";
        // The names keep their .csv in the message: .snirf is added to a name without an
        // extension, such as "run1", but not to these.
        EXPECT_EQ(prompts.informations, QStringList{"測定データのファイルには出力できません。別の名前を指定して下さい。\n" +
                                                    QDir::toNativeSeparators(path(name))});
        EXPECT_EQ(contents(path("record.csv")), "TIME,measurement");
    }
}

TEST_F(SnirfExporterTest, OnlyARecordWithSamplesThatIsNotBeingFilledIsExported) {
    struct Case {
        const char* what;
        std::function<void(MeasurementRecord&)> change;
        bool measuring;
        bool exportable;
    };
    const Case cases[] = {
        {"finished record", [](MeasurementRecord&) {}, false, true},
        {"measurement running", [](MeasurementRecord&) {}, true, false},
        {"readout running", [](MeasurementRecord& r) { r.readout = true; }, false, false},
        {"sensor check", [](MeasurementRecord& r) { r.sensorCheck = true; }, false, false},
        {"empty record", [](MeasurementRecord& r) { r.recordLength = 0; }, false, false},
    };
    for (const Case& c : cases) {
        // A newly started record with one sample comes before each change, so the change or the
        // measuring flag decides the result.
        startRecord(rec, 1, 1, kStart);
        push(rec, 0, 0);
        c.change(rec);
        EXPECT_EQ(SnirfExporter::canExport(rec, c.measuring), c.exportable) << c.what;
        // The running measurement is left out, because measuring is an argument of canExport and
        // E1Click() takes none. For the other refused cases the click must stop before the dialog
        // opens.
        if (!c.measuring && !c.exportable) {
            prompts.saveDialogs.clear();
            EXPECT_FALSE(exporter.E1Click()) << c.what;
            EXPECT_TRUE(prompts.saveDialogs.isEmpty()) << c.what;
        }
    }
}
