/*
 * Checks the about box on its own, for its fixed texts and size, and then through the main form's
 * menu action, which must open the same box object modally twice in a row.
 */
#include "app/TForm2.h"
#include "app/TForm1.h"

#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/NullCentral.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace mirava {
namespace {

TEST(TForm2Test, ShowsTitleAndVersionOnce) {
    TForm2 box(TForm1::kVersion);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(box.TitleLabel->text(), QStringLiteral("Ｍｉｒａｖａ測定プログラム"));
    EXPECT_EQ(box.VersionLabel->text(), QStringLiteral("Ver 1.0.0"));
    EXPECT_EQ(box.size(), QSize(283, 196));
    EXPECT_TRUE(box.VersionLabel->alignment() & Qt::AlignRight);
}

TEST(TForm2Test, AboutMenuShowsTheBoxModallyAndOkClosesIt) {
    QTemporaryDir dir;
    test::NullCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock;
    TForm1 form(central, prompts, clock, dir.filePath(QStringLiteral("mirava")), {QString(), dir.path()});
    // Declared after form, so destroyed before it; the other way round, form would delete its
    // child, an object on the stack.
    TForm2 box(TForm1::kVersion, &form);
    form.setAboutBox(&box);
    for (int showing = 0; showing < 2; ++showing) {
        bool wasModal = false;
        // Queued before trigger(), which returns only once the modal box is closed; the timer
        // fires inside the box's own event loop.
        QTimer::singleShot(0, &box, [&] {
            wasModal = box.isModal() && box.isVisible();
            box.OkButton->click();
        });
        test::control<QAction>(form, "A1")->trigger();
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_EQ(box.VersionLabel->text(), QStringLiteral("Ver 1.0.0"));
    }
}

} // namespace
} // namespace mirava
