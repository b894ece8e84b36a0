// The questions that can give data up, with the real message boxes: Enter and Escape keep the
// data; only a click on the discarding answer gives it up.
#include "app/QtPrompts.h"
#include "app/TForm1.h"
#include "record/Clock.h"
#include "tests/app/NullCentral.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace mirava {
namespace {

/// Presses key in the box as the user would, and returns the button that answered.
QAbstractButton* answerWith(QMessageBox& box, Qt::Key key) {
    box.show();
    QTest::keyClick(&box, key);
    return box.clickedButton();
}

struct BoxCase {
    const char* name;
    bool yesNoCancel; ///< the はい/いいえ/キャンセル question, else OK/Cancel
    bool discards;    ///< OK gives data up
    QMessageBox::StandardButton onEnter;
    QMessageBox::StandardButton onEscape;
};

class QuestionBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QuestionBoxTest, EnterAndEscapeGiveTheKeepingAnswer) {
    const BoxCase c = GetParam();
    QtPrompts prompts;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        std::unique_ptr<QMessageBox> box = c.yesNoCancel ? prompts.yesNoCancelBox(QStringLiteral("?"))
                                                         : prompts.confirmBox(QStringLiteral("?"), c.discards);
        const QMessageBox::StandardButton expected = key == Qt::Key_Escape ? c.onEscape : c.onEnter;
        QAbstractButton* answered = answerWith(*box, key);
        ASSERT_NE(answered, nullptr) << key;
        EXPECT_EQ(box->standardButton(answered), expected) << key;
        EXPECT_FALSE(box->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QuestionBoxTest,
    ::testing::Values(
        // "データを保存せずに終了しますか？", "上書きしますか？", "…破棄しますか？": Cancel keeps.
        BoxCase{"DiscardingOkCancel", false, true, QMessageBox::Cancel, QMessageBox::Cancel},
        // A question whose OK gives nothing up keeps OK as its default.
        BoxCase{"PlainOkCancel", false, false, QMessageBox::Ok, QMessageBox::Cancel},
        // "保存されていない測定データがあります。保存しますか？": はい saves, キャンセル keeps.
        BoxCase{"SaveYesNoCancel", true, false, QMessageBox::Yes, QMessageBox::Cancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuestionBoxTest, TheBoxesAreCaptionedAndLabelledAsBefore) {
    QtPrompts prompts;
    const auto confirm = prompts.confirmBox(QStringLiteral("データを保存せずに終了しますか？"), true);
    EXPECT_EQ(confirm->windowTitle(), QStringLiteral("確認"));
    EXPECT_EQ(confirm->text(), QStringLiteral("データを保存せずに終了しますか？"));
    EXPECT_EQ(confirm->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    const auto ask = prompts.yesNoCancelBox(QStringLiteral("?"));
    EXPECT_EQ(ask->button(QMessageBox::Yes)->text(), QStringLiteral("はい"));
    EXPECT_EQ(ask->button(QMessageBox::No)->text(), QStringLiteral("いいえ"));
    EXPECT_EQ(ask->button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

/// The main window with the real prompts: each modal box that comes up is answered by the next key.
class WindowQuestionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::NullCentral central;
    QtPrompts prompts;
    FixedClock clock;
    std::unique_ptr<TForm1> form;
    QStringList asked; ///< the texts of the boxes answered
    int saves = 0;

    void SetUp() override {
        form = std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")),
                                        TForm1::Options{{}, dir.path()});
        prompts.setParent(form.get());
        QObject::connect(form.get(), &TForm1::saveRequested, [this] { ++saves; });
        form->record.saved = false;
        form->record.recordLength = 100;
    }

    /// Answers the next modal box with key once it is up.
    void answerNextBoxWith(Qt::Key key) {
        QTimer::singleShot(0, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            asked << box->text();
            QTest::keyClick(box, key);
        });
    }
};

TEST_F(WindowQuestionTest, EnterOrEscapeAtTheCloseQuestionKeepsTheDataAndOffersTheSave) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        asked.clear();
        saves = 0;
        answerNextBoxWith(key);
        EXPECT_FALSE(form->FormCloseQuery()) << "the save was not made here: the window stays";
        EXPECT_EQ(asked, QStringList{QStringLiteral("データを保存せずに終了しますか？")}) << key;
        EXPECT_EQ(saves, 1) << "Cancel runs the save: " << key;
        EXPECT_FALSE(form->record.saved) << "nothing given up: " << key;
    }
}

TEST_F(WindowQuestionTest, EnterAtTheReplaceQuestionSavesAndEscapeKeepsTheRecord) {
    answerNextBoxWith(Qt::Key_Return);
    EXPECT_FALSE(form->mayReplaceRecord());
    EXPECT_EQ(asked, QStringList{QStringLiteral("保存されていない測定データがあります。保存しますか？")});
    EXPECT_EQ(saves, 1) << "はい saves";
    EXPECT_FALSE(form->record.saved);

    answerNextBoxWith(Qt::Key_Escape);
    EXPECT_FALSE(form->mayReplaceRecord());
    EXPECT_EQ(saves, 1) << "キャンセル neither saves nor gives up";
    EXPECT_FALSE(form->record.saved);
}

} // namespace
} // namespace mirava
