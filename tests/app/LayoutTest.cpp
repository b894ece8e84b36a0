// The windows as laid out on the screen, in each language: every text fits its control, nothing
// overlaps at the smallest window, the graph panel has its designed size.
#include "app/CaptionPanel.h"
#include "app/FitLabel.h"
#include "app/Language.h"
#include "app/PaintBox.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "graph/GraphGeometry.h"
#include "monitoring/MonitoringOverlay.h"
#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/NullCentral.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTemporaryDir>

namespace mirava {
namespace {

// Each TEST_P gets a fresh fixture, and GetParam() is the language under test. Members are
// destroyed in reverse order, so form must stay last: the window then goes before the central,
// prompts, clock and directory it was built with.
class LayoutTest : public ::testing::TestWithParam<QString> {
protected:
    // Declared first, so it exists before the window is built and outlives it.
    const language::Translation translation{GetParam()};
    QTemporaryDir dir;
    test::NullCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock;
    std::unique_ptr<TForm1> form;

    // Builds a new window on each call and destroys the one from an earlier call, so a reference
    // returned before is then dangling. A test calls it once and keeps the reference.
    TForm1& shown() {
        form = std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")),
                                        TForm1::Options{{}, dir.path()});
        form->show();
        // Showing only queues part of the work; running the event loop here lets the layouts
        // settle before a test reads any geometry.
        QApplication::processEvents();
        return *form;
    }

    /// The window's inside at its smallest outer size (1024 x 600) without a frame, under a thin
    /// frame with a title bar, under a tall title bar; and a larger window.
    static inline const QList<QSize> kClientSizes{{1024, 600}, {1018, 570}, {1016, 562}, {1400, 800}};

    // The minimum size is lifted first because resize() never goes below it, and two of the sizes
    // in kClientSizes are under 1024 x 600. A failing ASSERT_EQ leaves this helper only; the
    // calling test goes on.
    static void sizeClient(TForm1& f, QSize client) {
        f.setMinimumSize(0, 0);
        f.resize(client);
        QApplication::processEvents();
        ASSERT_EQ(f.size(), client);
    }

    /// Sizes the window so that its measure tab is sheet pixels large.
    static void sizeSheet(TForm1& f, QSize sheet) {
        f.setMinimumSize(0, 0);
        // The sheet's size follows from the window's layout and can't be set directly, so the
        // window grows or shrinks by what the sheet lacks. A sheet of 990 x 480 with 1000 x 518
        // wanted enlarges the window by 10 x 38. Further passes correct what the layout did not
        // pass on one to one; after three, the assertion below decides.
        for (int i = 0; i < 3 && test::control<QWidget>(f, "TabSheet1")->size() != sheet; ++i) {
            f.resize(f.size() + sheet - test::control<QWidget>(f, "TabSheet1")->size());
            QApplication::processEvents();
        }
        ASSERT_EQ(test::control<QWidget>(f, "TabSheet1")->size(), sheet);
    }

    /// The longest texts the program puts in its labels.
    void fillLongestTexts(TForm1& f) const {
        test::control<QLabel>(f, "Info1Label")
            ->setText(QStringLiteral("(1)S/N:000101-001 @2026/12/15 18:17:05,5000[ms],11.0[mm]"));
        test::control<QLabel>(f, "Info2Label")
            ->setText(QStringLiteral("(2)S/N:000102-001 @2026/12/15 18:17:05,5000[ms],11.0[mm]"));
        test::control<CaptionPanel>(f, "Data1Panel")->setText(QStringLiteral("100"));
        test::control<CaptionPanel>(f, "Data2Panel")->setText(QStringLiteral(".123"));
        test::control<QLabel>(f, "Data2NameLabel")->setText(QStringLiteral("OXHb[mM]"));
        test::control<CaptionPanel>(f, "BattPanel1")->setText(QStringLiteral("3.1[V]"));
        test::control<QLabel>(f, "TimeLabel")->setText(QStringLiteral("99:59:59"));
        for (const char* delta : {"Delta1Label", "Delta2Label"}) {
            test::control<QLabel>(f, delta)->setText(QStringLiteral("Δ −100 %"));
            // setText() alone leaves the geometry as it was. The label must take the size of its
            // new text here, since WatchingCoversNoControlOfThePanelsOrTheGraph compares its
            // rectangle with the digits.
            test::control<QLabel>(f, delta)->adjustSize();
        }
        test::control<CaptionPanel>(f, "Data12Panel")->setText(QStringLiteral("100"));
        // Context and source text together are the lookup key. Without a match translate() returns
        // the Japanese source, and the English run would then measure the wrong text. Each arg()
        // fills the lowest numbered marker left, so the time goes to %1 and the area to %2, while
        // the bare % before ·min stays.
        const QString below = QCoreApplication::translate("MonitoringControls", "下限以下 %1  %2 %·min")
                                  .arg(QStringLiteral("59:59"))
                                  .arg(QStringLiteral("999.9"));
        test::control<QLabel>(f, "MonitorSummaryLabel")
            ->setText(QStringLiteral("(1)") + below + QStringLiteral("   (2)") + below);
        test::control<CaptionPanel>(f, "MsgPanel")
            ->setText(QStringLiteral("(2)") + QCoreApplication::translate("PanelText", "記録容量オーバー"));
        test::control<QPushButton>(f, "SilenceButton")
            ->setText(QCoreApplication::translate("MonitoringControls", "消音 %1").arg(QStringLiteral("2:00")));
        // The text measured depends on the language: the Japanese run takes the line with the
        // serial number, the other run the translated message.
        test::control<QLabel>(f, "UploadLabel1")
            ->setText(GetParam() == language::kJapanese
                          ? QStringLiteral("Lx270-000101-001 読み出し中")
                          : QCoreApplication::translate("Session", "蓄積モードデータ読み出し中止"));
    }
};

/// Every control under root whose text is wider than the room the control gives it.
QStringList textsWiderThanTheirControls(QWidget* root) {
    // Faults are collected, not asserted one by one, so a failing test names them all. A text 120
    // pixels wide in a room of 100 gives an entry ending in "120 > 100"; a text exactly as wide as
    // its room passes.
    QStringList faults;
    auto check = [&](QWidget* w, const QString& text, const QFont& font, int room) {
        const int width = QFontMetrics(font).horizontalAdvance(text);
        if (width > room)
            faults << QStringLiteral("%1 \"%2\": %3 > %4")
                          .arg(QString::fromLatin1(w->metaObject()->className()), text)
                          .arg(width)
                          .arg(room);
    };
    // findChildren() walks the whole tree and also returns hidden widgets, so texts in panels that
    // are not showing are measured too.
    for (QLabel* l : root->findChildren<QLabel*>()) {
        // A word-wrapped label breaks its text itself, so the length of the whole text says
        // nothing about the width it needs.
        if (l->text().isEmpty() || l->wordWrap()) continue;
        const auto* fit = qobject_cast<FitLabel*>(l);
        // A FitLabel is judged by the lines and the font it reports, any other label by its whole
        // text in its own font. Two lines of 300 pixels pass in a label 320 wide, though the
        // undivided text would not.
        for (const QString& line : fit ? fit->lines() : QStringList{l->text()})
            check(l, line, fit ? fit->fittedFont() : l->font(), l->contentsRect().width());
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        // The ampersand marks the shortcut letter and is not drawn, so it must not count towards
        // the width. A button without text is skipped below.
        text.remove(u'&');
        if (text.isEmpty()) continue;
        // Buttons keep a margin on each side; a check box's indicator takes room before its text.
        int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
        // This replaces the margin rule for check boxes: with an indicator of 13 pixels and a
        // spacing of 6, a box 200 wide leaves 181 for its text.
        if (qobject_cast<QCheckBox*>(b))
            room = b->width() - b->style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                   b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        check(b, text, b->font(), room);
    }
    for (QGroupBox* g : root->findChildren<QGroupBox*>())
        check(g, g->title(), g->font(), g->width());
    // Every item of a list fits the list's field beside its arrow.
    for (QComboBox* c : root->findChildren<QComboBox*>()) {
        // The option carries the widget's rectangle, state and font metrics to the style, which
        // alone knows how much the arrow and frame take from the edit field.
        QStyleOptionComboBox option;
        option.initFrom(c);
        const int room =
            c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c).width();
        // Every item is measured, not just the current one, since any of them may be selected
        // later.
        for (int i = 0; i < c->count(); ++i)
            check(c, c->itemText(i), c->font(), room);
    }
    return faults;
}

// The texts go in before the window is sized, so each layout is worked out with the longest texts
// already in place. The two dialogs are locals given the window's address; they are gone before
// the fixture destroys the window.
TEST_P(LayoutTest, NoTextIsWiderThanItsControl) {
    TForm1& f = shown();
    fillLongestTexts(f);
    for (QSize client : kClientSizes) {
        sizeClient(f, client);
        EXPECT_EQ(textsWiderThanTheirControls(&f).join(u'\n').toStdString(), "")
            << client.width() << "x" << client.height();
    }

    TForm2 about(TForm1::kVersion, &f);
    about.show();
    EXPECT_EQ(textsWiderThanTheirControls(&about).join(u'\n').toStdString(), "");

    TForm3 dialog(f.settings(), prompts, &f);
    dialog.setSensorLines({QStringLiteral("   000101-001"), QStringLiteral("   000102-001")});
    dialog.show();
    QListWidget* const list = test::sensorList(dialog);
    // setCurrentRow() only moves the selection, so the click handler is called directly. Both rows
    // go through it before anything is measured.
    for (int row : {0, 1}) {
        list->setCurrentRow(row);
        dialog.ListBox1Click();
    }
    EXPECT_EQ(textsWiderThanTheirControls(&dialog).join(u'\n').toStdString(), "");
    // List items are not child widgets, so textsWiderThanTheirControls() can't see them. The
    // viewport's width already leaves out the frame and a visible scroll bar.
    for (int row = 0; row < list->count(); ++row) {
        const QString line = list->item(row)->text();
        EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(line), list->viewport()->width())
            << line.toStdString();
    }
}

TEST_P(LayoutTest, InformationLinesShowTheirWholeTextAndUseTheRoomToTheRightEdge) {
    TForm1& f = shown();
    fillLongestTexts(f);
    auto* info = qobject_cast<FitLabel*>(test::control<QLabel>(f, "Info1Label"));
    ASSERT_NE(info, nullptr);
    // QFontInfo gives the pixel size really used, also for a font set in points, for which
    // QFont::pixelSize() would return -1.
    const int own = QFontInfo(info->font()).pixelSize();
    // Wide enough: the label's own font, the label reaching to 4 pixels before the right edge.
    sizeClient(f, {1600, 800});
    // QRect::right() is the last column inside the rectangle, hence the extra 1. On a sheet 1590
    // wide it must be 1585, which leaves columns 1586 to 1589 free.
    EXPECT_EQ(info->geometry().right(), test::control<QWidget>(f, "TabSheet1")->width() - 4 - 1);
    EXPECT_EQ(QFontInfo(info->fittedFont()).pixelSize(), own);
    EXPECT_EQ(info->lines(), QStringList{info->text()});
    // At the smallest window the whole line is still drawn, in the label's own font on two lines.
    for (QSize client : kClientSizes) {
        sizeClient(f, client);
        for (const QString& line : info->lines())
            EXPECT_LE(QFontMetrics(info->fittedFont()).horizontalAdvance(line), info->contentsRect().width())
                << client.width();
        // Joining with one space must restore the text exactly, so a line may break only at a
        // space and no character may be lost.
        EXPECT_EQ(info->lines().join(u' '), info->text());
        EXPECT_LE(info->lines().size() * QFontMetrics(info->fittedFont()).height(), info->contentsRect().height());
    }
    // The loop ends at 1400 x 800, so the window has to be brought back before the lines are
    // counted.
    sizeClient(f, {1024, 600});
    EXPECT_EQ(info->lines().size(), 2);
    EXPECT_EQ(QFontInfo(info->fittedFont()).pixelSize(), own) << "not shrunk";
}

TEST_P(LayoutTest, PanelsDoNotOverlapAtTheSmallestWindowOrLarger) {
    TForm1& f = shown();
    fillLongestTexts(f);
    // Both battery panels are shown, so the check covers the fullest state of the window.
    test::control<CaptionPanel>(f, "BattPanel1")->show();
    test::control<CaptionPanel>(f, "BattPanel2")->show();
    // geometry() is relative to a widget's parent, and the rectangles are compared as they stand.
    // Only controls placed directly on TabSheet1 belong in this list; one nested in a listed panel
    // would give meaningless results.
    const std::vector<std::pair<QWidget*, const char*>> placed{
        {test::control<QPushButton>(f, "ConnectButton"), "ConnectButton"},
        {test::control<QPushButton>(f, "EventButton"), "EventButton"},
        {test::control<QGroupBox>(f, "GroupBox1"), "GroupBox1"},
        {test::control<QGroupBox>(f, "GroupBox2"), "GroupBox2"},
        {test::control<QGroupBox>(f, "GroupBox3"), "GroupBox3"},
        {test::control<QGroupBox>(f, "GroupBox4"), "GroupBox4"},
        {test::control<QGroupBox>(f, "GroupBox5"), "GroupBox5"},
        {test::control<QLabel>(f, "Info1Label"), "Info1Label"},
        {test::control<QLabel>(f, "Info2Label"), "Info2Label"},
        {test::control<QLabel>(f, "Data1NameLabel"), "Data1NameLabel"},
        {test::control<CaptionPanel>(f, "Data1Panel"), "Data1Panel"},
        {test::control<CaptionPanel>(f, "Data12Panel"), "Data12Panel"},
        {test::control<QLabel>(f, "Data2NameLabel"), "Data2NameLabel"},
        {test::control<CaptionPanel>(f, "Data2Panel"), "Data2Panel"},
        {test::control<CaptionPanel>(f, "Data22Panel"), "Data22Panel"},
        {test::control<CaptionPanel>(f, "BattPanel1"), "BattPanel1"},
        {test::control<CaptionPanel>(f, "BattPanel2"), "BattPanel2"},
        {test::control<QFrame>(f, "Panel1"), "Panel1"},
        {test::control<QLabel>(f, "TimeLabel"), "TimeLabel"},
        {test::control<QPushButton>(f, "BaselineButton"), "BaselineButton"},
        {test::control<QPushButton>(f, "BaselineClearButton"), "BaselineClearButton"},
        {test::control<QPushButton>(f, "AlarmButton"), "AlarmButton"},
        {test::control<QToolButton>(f, "AlarmMenuButton"), "AlarmMenuButton"},
        {test::control<QPushButton>(f, "SilenceButton"), "SilenceButton"},
        {test::control<QLabel>(f, "MonitorSummaryLabel"), "MonitorSummaryLabel"}};
    for (QSize client : kClientSizes) {
        SCOPED_TRACE(testing::Message() << client.width() << "x" << client.height());
        sizeClient(f, client);
        const QSize sheet = test::control<QWidget>(f, "TabSheet1")->size();
        // Each pair is tested once, 300 pairs for the 25 controls. Edges may touch: a control
        // ending at column 99 and one starting at column 100 do not intersect.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const QRect r = placed[i].first->geometry();
            EXPECT_TRUE(QRect(QPoint(0, 0), sheet).contains(r)) << placed[i].second;
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(r.intersects(placed[j].first->geometry()))
                    << placed[i].second << " and " << placed[j].second;
        }
    }
}

TEST_P(LayoutTest, WatchingCoversNoControlOfThePanelsOrTheGraph) {
    TForm1& f = shown();
    fillLongestTexts(f);
    auto* panel = test::control<CaptionPanel>(f, "MsgPanel");
    auto* upload = test::control<QFrame>(f, "UploadPanel");
    auto* box = test::control<PaintBox>(f, "PaintBox1");
    for (QSize client : kClientSizes) {
        SCOPED_TRACE(testing::Message() << client.width() << "x" << client.height());
        sizeClient(f, client);
        // The change from baseline: in the lower left corner of its StO2 panel, clear of the digits
        // (bold, centred) and of the corner text "(1)"/"(2)".
        for (const auto& [name, deltaName] : {std::pair{"Data1Panel", "Delta1Label"}, std::pair{"Data12Panel", "Delta2Label"}}) {
            auto* sto2 = test::control<CaptionPanel>(f, name);
            // The label is looked up inside its own panel, because the checks below read its
            // geometry in that panel's coordinates.
            auto* delta = sto2->findChild<QLabel*>(QLatin1String(deltaName));
            ASSERT_NE(delta, nullptr) << name;
            const QRect d = delta->geometry();
            EXPECT_TRUE(sto2->contentsRect().contains(d)) << name;
            EXPECT_LE(QFontMetrics(delta->font()).horizontalAdvance(delta->text()), d.width()) << name;
            // Only the size of the ink is used, since the rectangle's origin refers to the text's
            // baseline. Ink of 70 x 30 in a panel of 120 x 60 is placed at (25, 15), as centred
            // drawing puts it.
            const QRect ink = QFontMetrics(sto2->font()).tightBoundingRect(sto2->text());
            const QRect digits(QPoint((sto2->width() - ink.width()) / 2, (sto2->height() - ink.height()) / 2),
                               ink.size());
            EXPECT_FALSE(d.intersects(digits)) << name;
            // The search also returns the delta label, which would intersect itself, so it is left
            // out.
            for (QLabel* corner : sto2->findChildren<QLabel*>())
                if (corner != delta) {
                    EXPECT_FALSE(d.intersects(corner->geometry())) << name;
                }
        }
        // The alarm messages: in their strip at the top of the graph's frame, over no trace (beside
        // the paint box, not on it) and no panel.
        auto* strip = test::control<QLabel>(f, "AlarmStrip");
        {
            // Every limit of both channels crossed at once.
            QStringList alarms;
            // Three messages for each of two channels make six, joined into one line as the widest
            // case for the strip.
            for (const char* ch : {"(1)", "(2)"})
                alarms << QLatin1String(ch) + QCoreApplication::translate("MonitoringControls", "StO2 下限")
                           << QLatin1String(ch) + QCoreApplication::translate("MonitoringControls", "ベースライン −%1 %").arg(100)
                           << QLatin1String(ch) + QCoreApplication::translate("MonitoringControls", "StO2 上限");
            test::control<QLabel>(f, "AlarmStrip")->setText(alarms.join(QStringLiteral("    ")));
        }
        strip->show();
        // show() only requests a new layout. Activating it here moves the strip and the paint box
        // at once, so the geometry read next is current.
        box->parentWidget()->layout()->activate();
        EXPECT_TRUE(box->parentWidget()->contentsRect().contains(strip->geometry()));
        EXPECT_FALSE(strip->geometry().intersects(box->geometry()));
        EXPECT_FALSE(strip->geometry().intersects(panel->geometry()));
        // Measured while the strip is showing, when the paint box has the least height.
        EXPECT_GT(box->height(), 300) << "the graph keeps its room";
        EXPECT_TRUE(textsWiderThanTheirControls(strip->parentWidget()).isEmpty())
            << textsWiderThanTheirControls(strip->parentWidget()).join(u'\n').toStdString();
        strip->hide();
        strip->clear();
        // With the strip hidden again, the paint box gets its room back before the bands are
        // computed from its size.
        box->parentWidget()->layout()->activate();
        // The baseline line and the episode bands are drawn on the graph, under the message and
        // readout panels, which stay stacked above it; the bands keep to the plot's bottom rows.
        const QWidgetList siblings = [&] {
            // Qt keeps child widgets in stacking order, the topmost last, so a higher index means
            // drawn above. A panel with another parent would give index -1 and fail too.
            QWidgetList w;
            for (QObject* o : box->parentWidget()->children())
                if (auto* widget = qobject_cast<QWidget*>(o)) w << widget;
            return w;
        }();
        EXPECT_GT(siblings.indexOf(panel), siblings.indexOf(box));
        EXPECT_GT(siblings.indexOf(upload), siblings.indexOf(box));
        for (bool motion : {false, true})
        for (int ch = 0; ch < 2; ++ch) {
            const GraphGeometry g(box->width(), box->height(), QFontMetrics(box->font()).height(), motion);
            // The band is centred on its row: a pen of 6 around row 400 covers rows 397 to 402.
            // Both bounds below therefore apply to the full thickness of the pen.
            const QRect band(g.x0, monitoring::bandY(g, ch) - monitoring::kBandPen / 2, g.x1 - g.x0,
                             monitoring::kBandPen);
            EXPECT_GE(band.top(), g.y0);
            EXPECT_LT(band.bottom(), g.y1);
            // The band is in the paint box's coordinates and the message panel in those of their
            // common parent, so the band is shifted by the box's position before they are
            // compared.
            const QRect onPanel1 = band.translated(box->pos());
            EXPECT_FALSE(onPanel1.intersects(panel->geometry()));
        }
    }
}

TEST_P(LayoutTest, GraphPanelHasATwoPixelSunkenBorder) {
    TForm1& f = shown();
    // The sizes below hold for this sheet size only. The border takes 2 pixels on each side, so
    // 840 x 420 leaves 836 x 416 for the paint box.
    sizeSheet(f, {1000, 518});
    EXPECT_EQ(test::control<QFrame>(f, "Panel1")->size(), QSize(840, 420));
    EXPECT_EQ(test::control<QFrame>(f, "Panel1")->frameWidth(), 2);
    EXPECT_EQ(test::control<QFrame>(f, "Panel1")->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(test::control<PaintBox>(f, "PaintBox1")->size(), QSize(836, 416));
    test::control<QScrollBar>(f, "ScrollBar1")->show();
    // The scroll bar takes its height from the paint box once the layout has run: 416 - 17 = 399.
    QApplication::processEvents();
    EXPECT_EQ(test::control<PaintBox>(f, "PaintBox1")->size(), QSize(836, 399))
        << "the paint box of the graph's worked example";
    // The lower and right edges differ from the white inside, so the whole border shows.
    EXPECT_NE(test::control<QFrame>(f, "Panel1")->palette().color(QPalette::Light), QColor(Qt::white));
}

// Runs the five tests above once per language. The language code becomes the end of each test's
// name, so it must be unique and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values(language::kJapanese, language::kEnglish),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
} // namespace mirava
