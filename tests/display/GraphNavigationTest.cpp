/*
 * Drives the graph's mouse, keyboard and wheel handling and checks the scroll bar value, the
 * selected sample and the view flags that result. Most tests call the handlers directly with
 * coordinates; others send real Qt events to the paint box to prove that they arrive there. The
 * scroll bar's value is the first visible sample, and changing it clears the selection, so tests
 * place the bar before they select. In a live measurement the view follows the newest samples
 * until a drag to the right starts a scroll-back, which ends when the bar reaches its maximum.
 */
#include "DisplayFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <functional>

using namespace mirava;

namespace {

class Navigation : public test::DisplayFixture {
protected:
    // Set by hand to match a box 836 pixels wide: (836 - 40) / 2 samples. The scroll range is the
    // record length minus this number.
    void SetUp() override { view().visibleCount = 398; }
    void longRecord(int n = 10'000) {
        test::fill(record, 0, n, [](int) { return test::sample(0.5f, 0.1f); });
    }
    GraphNavigation& nav() { return display->navigation; }
    QScrollBar* bar() { return c.ScrollBar1; }
    // Leaves the button down, so a test can go on with further moves that are measured from the
    // same press.
    void drag(int x0, int x1, int y = 100) {
        nav().PaintBox1MouseDown(Qt::LeftButton, x0, y);
        nav().PaintBox1MouseMove(Qt::LeftButton, x1, y);
    }
    // Presses and releases at one point with no move between, so it cannot be taken for a drag.
    void click(int x, Qt::MouseButton b = Qt::LeftButton) {
        nav().PaintBox1MouseDown(b, x, 100);
        nav().PaintBox1MouseUp(b, x, 100);
    }
    // Returned by reference so that tests can also plant a selection and see whether an action
    // clears it.
    int& selected() { return view().selectedSample; }
};

} // namespace

TEST_F(Navigation, StartsInTheScrollingViewWithNothingSelected) {
    EXPECT_EQ(selected(), -1);
    EXPECT_FALSE(view().wholeView);
    EXPECT_FALSE(view().liveScrollBack);
}

// The last full view of 10,000 samples starts at 9602, and that is also where the bar is placed at
// first.
TEST_F(Navigation, SetUpStandsAtTheEndOfALongRecord) {
    longRecord();
    EXPECT_TRUE(nav().setUpScrollBar());
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 10'000 - 398);
    EXPECT_EQ(bar()->value(), 10'000 - 398);
    EXPECT_EQ(bar()->singleStep(), 50);
}

// The range is the length minus 398. Below 20 the step is 1, from 20 it is 10 and from 200 it is
// 50; the cases sit on both sides of each limit.
TEST_F(Navigation, SmallStepFollowsTheRange) {
    struct Case {
        int length;
        int step;
    } cases[] = {{398 + 19, 1}, {398 + 20, 10}, {398 + 199, 10}, {398 + 200, 50}};
    for (const auto& k : cases) {
        record.recordLength = k.length;
        nav().setUpScrollBar();
        EXPECT_EQ(bar()->singleStep(), k.step) << k.length;
    }
}

// 300 samples are fewer than the 398 that fit, so there is nothing to scroll, and neither a double
// click nor a drag changes the view.
TEST_F(Navigation, RecordThatFitsNeedsNoScrollBar) {
    longRecord(300);
    EXPECT_FALSE(nav().setUpScrollBar());
    EXPECT_TRUE(bar()->isHidden());
    nav().PaintBox1DblClick();
    EXPECT_FALSE(view().wholeView);
    drag(100, 200);
    EXPECT_TRUE(bar()->isHidden());
}

TEST_F(Navigation, DragMovesTwoPixelsPerSample) {
    longRecord();
    nav().setUpScrollBar();
    const int end = bar()->value();
    // 41 pixels to the right are 41 / 2 = 20 whole samples back in time; the odd pixel is dropped.
    drag(400, 441);
    EXPECT_EQ(bar()->value(), end - 20);
    // The distance is taken from the press and not from the previous move, so returning near it
    // restores the starting value exactly.
    nav().PaintBox1MouseMove(Qt::LeftButton, 401, 100); // back to 1 pixel from the press
    EXPECT_EQ(bar()->value(), end);
    nav().PaintBox1MouseMove(Qt::LeftButton, 300, 100); // to the left: past the end, held there
    EXPECT_EQ(bar()->value(), end);
    nav().PaintBox1MouseMove(Qt::NoButton, 441, 100); // released: no scrolling
    EXPECT_EQ(bar()->value(), end);
}

TEST_F(Navigation, DragStopsAtTheStart) {
    longRecord(1000);
    nav().setUpScrollBar();
    // 1300 pixels ask for 650 samples, but the view starts only 602 samples into the record.
    drag(0, 1300);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(Navigation, VerticalDragNeverScrolls) {
    longRecord();
    nav().setUpScrollBar();
    const int end = bar()->value();
    nav().PaintBox1MouseDown(Qt::LeftButton, 400, 100);
    nav().PaintBox1MouseMove(Qt::LeftButton, 406, 107); // |dy| >= |dx| decides vertical
    // Here dx is 100 against a dy of 7, clearly horizontal, yet the direction was settled by the
    // earlier move and holds for the rest of the drag.
    nav().PaintBox1MouseMove(Qt::LeftButton, 500, 107);
    EXPECT_EQ(bar()->value(), end);
}

TEST_F(Navigation, ClicksSelectSamples) {
    longRecord();
    nav().setUpScrollBar();
    // Gives a view start other than 0, so that the results prove the start is added: x = 25 is (25
    // - 20) / 2 = 2 samples in, sample 302.
    bar()->setValue(300);
    click(20);
    EXPECT_EQ(selected(), 300);
    click(19); // in the margin: the selection stays
    EXPECT_EQ(selected(), 300);
    click(25);
    EXPECT_EQ(selected(), 302);
    click(817); // beyond the plot's right edge (width 836 - 20)
    EXPECT_EQ(selected(), 302);
    click(400, Qt::RightButton);
    EXPECT_EQ(selected(), -1);
}

// x = 400 is inside the plot but stands for sample 190 of a 100 sample record. Unlike a click in
// the margin, this clears the selection.
TEST_F(Navigation, ClickBeyondTheLastSampleClearsTheSelection) {
    longRecord(100);
    selected() = 50;
    click(400);
    EXPECT_EQ(selected(), -1);
    click(40);
    EXPECT_EQ(selected(), 10);
}

// The limit applies to each axis by itself: 5 and 5 is still a click although the pointer went
// about 7 pixels. The sample is that of the press, (100 - 20) / 2 = 40; the release at 105 would
// give 42.
TEST_F(Navigation, MoveOfSixPixelsSuppressesSelection) {
    longRecord();
    struct Case {
        int dx;
        int dy;
        int selected;
    } cases[] = {{6, 0, -1}, {5, 0, 40}, {0, -6, -1}, {5, 5, 40}, {-6, 0, -1}};
    for (const auto& k : cases) {
        selected() = -1;
        nav().PaintBox1MouseDown(Qt::LeftButton, 100, 100);
        nav().PaintBox1MouseMove(Qt::LeftButton, 100 + k.dx, 100 + k.dy);
        nav().PaintBox1MouseUp(Qt::LeftButton, 100 + k.dx, 100 + k.dy);
        EXPECT_EQ(selected(), k.selected) << k.dx << "," << k.dy;
    }
}

TEST_F(Navigation, NoSelectionDuringAMeasurementOrTheWholeView) {
    longRecord();
    live = true;
    click(100);
    EXPECT_EQ(selected(), -1);
    live = false;
    view().wholeView = true;
    click(100);
    EXPECT_EQ(selected(), -1);
}

TEST_F(Navigation, ScrollBarChangeClearsTheSelection) {
    longRecord();
    nav().setUpScrollBar();
    selected() = 9000;
    // Stands for any change of the bar's value, whether by code or by hand: the selection is
    // dropped by the change itself.
    bar()->setValue(100);
    EXPECT_EQ(selected(), -1);
}

TEST_F(Navigation, LiveScrollBackEnteredAndLeftByDragging) {
    longRecord(1000);
    live = true;
    const int max = 1000 - 398;
    // 4 pixels are within the tolerance of a click, so the view keeps following.
    drag(300, 304); // to the right, not yet a drag
    EXPECT_TRUE(bar()->isHidden());
    nav().PaintBox1MouseMove(Qt::LeftButton, 306, 100);
    EXPECT_TRUE(view().liveScrollBack);
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->maximum(), max);
    // Six pixels are three samples back from the end at 602.
    EXPECT_EQ(bar()->value(), max - 3);
    // The anchor moved on: another move of more than 5 pixels is needed before it scrolls.
    nav().PaintBox1MouseMove(Qt::LeftButton, 310, 100);
    EXPECT_EQ(bar()->value(), max - 3);
    nav().PaintBox1MouseMove(Qt::LeftButton, 316, 100);
    // Measured from the new anchor at 306, ten pixels are five more samples, 3 + 5 = 8 in all.
    EXPECT_EQ(bar()->value(), max - 8);
    // Back to the left beyond the end: following again.
    nav().PaintBox1MouseMove(Qt::LeftButton, 290, 100);
    EXPECT_FALSE(view().liveScrollBack);
    EXPECT_TRUE(bar()->isHidden());
}

TEST_F(Navigation, LiveScrollBackLeftByTheScrollBar) {
    longRecord(1000);
    live = true;
    drag(300, 340);
    ASSERT_TRUE(view().liveScrollBack);
    // Any value short of the maximum keeps the scroll-back; only the maximum itself ends it.
    bar()->setValue(100);
    EXPECT_TRUE(view().liveScrollBack);
    bar()->setValue(bar()->maximum());
    EXPECT_FALSE(view().liveScrollBack);
    EXPECT_TRUE(bar()->isHidden());
}

// The newest samples are already in view, so a drag to the left has nowhere to go. With 2000
// visible samples the record of 1000 fits whole, and there is nothing to go back to either.
TEST_F(Navigation, LiveDragToTheLeftOrOnAShortRecordDoesNotScrollBack) {
    longRecord(1000);
    live = true;
    drag(300, 250);
    EXPECT_FALSE(view().liveScrollBack);
    view().visibleCount = 2000;
    drag(300, 350);
    EXPECT_FALSE(view().liveScrollBack);
    EXPECT_TRUE(bar()->isHidden());
}

// The bar is only hidden in the whole view and keeps its value, so the second double click returns
// to the same place. The record length is stored on entry.
TEST_F(Navigation, DoubleClickTogglesTheWholeView) {
    longRecord();
    nav().setUpScrollBar();
    bar()->setValue(500);
    selected() = 600;
    nav().PaintBox1DblClick();
    EXPECT_TRUE(view().wholeView);
    EXPECT_EQ(view().wholeViewLength, 10'000);
    EXPECT_EQ(selected(), -1);
    EXPECT_TRUE(bar()->isHidden());
    nav().PaintBox1DblClick();
    EXPECT_FALSE(view().wholeView);
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->value(), 500);
}

// Leaving the whole view must not simply show the bar: during a measurement a visible bar belongs
// to a scroll-back, and none was started.
TEST_F(Navigation, DoubleClickWhileFollowingKeepsTheScrollBarHidden) {
    longRecord();
    live = true;
    nav().PaintBox1DblClick();
    EXPECT_TRUE(view().wholeView);
    nav().PaintBox1DblClick();
    EXPECT_FALSE(view().wholeView);
    EXPECT_TRUE(bar()->isHidden());
}

TEST_F(Navigation, StartAndStopOfAMeasurement) {
    longRecord();
    nav().setUpScrollBar();
    selected() = 5;
    view().wholeView = true;
    nav().startMeasurement();
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(selected(), -1);
    EXPECT_FALSE(view().wholeView);
    // Stopping in the middle of a scroll-back has to end it as well, and the bar then stands at
    // the end of the record, not where the user had scrolled.
    view().liveScrollBack = true;
    nav().stopMeasurement();
    EXPECT_FALSE(view().liveScrollBack);
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(Navigation, PanelsCentredOnTheGraph) {
    // The message panel is 177 by 57 and the upload panel 285 by 161; half of the space left over
    // is the offset on each axis.
    nav().Panel1Resize();
    EXPECT_EQ(c.MsgPanel->pos(), QPoint((836 - 177) / 2, (399 - 57) / 2));
    EXPECT_EQ(c.UploadPanel->pos(), QPoint((836 - 285) / 2, (399 - 161) / 2));
    // Qt delivers a resize event at once only to a visible widget; while hidden the event would
    // wait and the panel would not have moved yet.
    window.show();
    c.PaintBox1->resize(1000, 500); // the installed filter follows resizes
    EXPECT_EQ(c.MsgPanel->pos(), QPoint((1000 - 177) / 2, (500 - 57) / 2));
}

TEST_F(Navigation, MouseEventsOfThePaintBoxReachTheHandlers) {
    longRecord();
    nav().setUpScrollBar();
    const int end = bar()->value();
    // Qt reports no button as the cause of a move, only the buttons held, so both are passed
    // separately. The scrolling below works only if the held buttons reach the move handler.
    auto send = [&](QEvent::Type t, int x, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(t, QPointF(x, 100), c.PaintBox1->mapToGlobal(QPointF(x, 100)), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(c.PaintBox1, &e);
    };
    send(QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, 441, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 441, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar()->value(), end - 20);
    EXPECT_EQ(selected(), -1);
    send(QEvent::MouseButtonPress, 40, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 40, Qt::LeftButton, Qt::NoButton);
    // The drag left the view at end - 20, and x = 40 is 10 samples into it.
    EXPECT_EQ(selected(), end - 20 + 10);
}

namespace {

/// Presses key on the graph as the keyboard does; true when the graph took it.
bool press(QWidget* graph, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(graph, &e);
    // sendEvent returns after delivery. A key that the widgets do not use is marked as ignored, so
    // false means that it was left to others.
    return e.isAccepted();
}

void wheel(QWidget* target, int angle) {
    // Only the angle is filled in, not the pixel distance. 120 is one notch of a usual wheel,
    // positive when turned away from the user.
    QWheelEvent e(QPointF(100, 100), target->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, angle),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(Navigation, KeysMoveTheViewAsTheirMouseAndScrollBarCounterpartsDo) {
    longRecord(2000);
    nav().setUpScrollBar();
    ASSERT_EQ(bar()->pageStep(), 398) << "a trough click moves one view";
    const int max = bar()->maximum();

    // Where a view standing at `from` ends up after an action.
    auto after = [&](int from, const std::function<void()>& action) {
        bar()->setValue(from);
        action();
        return bar()->value();
    };
    auto trough = [&](QAbstractSlider::SliderAction a) { return [this, a] { bar()->triggerAction(a); }; };
    auto key = [&](int k) { return [this, k] { EXPECT_TRUE(press(c.PaintBox1, k)) << k; }; };

    // Both ends, their neighbours and the values around one page of 398, where a page up just
    // fails or just manages to fit.
    for (int from : {0, 1, 200, 397, 398, 1000, max - 1, max}) {
        SCOPED_TRACE(from);
        // A drag moves one sample per two pixels once it has begun: two pixels more to the right
        // are one sample back in time, two pixels less one sample forward (a drag is measured
        // from its press, so only where it is not held at the start).
        if (from >= 6) {
            bar()->setValue(from);
            drag(400, 410);
            const int begun = bar()->value();
            nav().PaintBox1MouseMove(Qt::LeftButton, 412, 100);
            const int back = bar()->value();
            nav().PaintBox1MouseMove(Qt::LeftButton, 408, 100);
            const int forward = bar()->value();
            EXPECT_EQ(after(begun, key(Qt::Key_Left)), back);
            EXPECT_EQ(after(begun, key(Qt::Key_Right)), forward);
        }
        EXPECT_EQ(after(from, key(Qt::Key_Left)), std::max(0, from - 1));
        EXPECT_EQ(after(from, key(Qt::Key_Right)), std::min(max, from + 1));
        EXPECT_EQ(after(from, key(Qt::Key_PageUp)), after(from, trough(QAbstractSlider::SliderPageStepSub)));
        EXPECT_EQ(after(from, key(Qt::Key_PageDown)),
                  after(from, trough(QAbstractSlider::SliderPageStepAdd)));
        EXPECT_EQ(after(from, key(Qt::Key_Home)), after(from, trough(QAbstractSlider::SliderToMinimum)));
        EXPECT_EQ(after(from, key(Qt::Key_End)), after(from, trough(QAbstractSlider::SliderToMaximum)));
        for (int angle : {120, -120, 360}) {
            // The wheel step depends on Qt's settings, so the result over the bar serves as the
            // expected value instead of a fixed number.
            const int overGraph = after(from, [&] { wheel(c.PaintBox1, angle); });
            EXPECT_EQ(overGraph, after(from, [&] { wheel(bar(), angle); })) << angle;
        }
    }
    // The comparisons above would also pass if the wheel moved neither.
    EXPECT_NE(after(1000, [&] { wheel(c.PaintBox1, -120); }), 1000) << "the wheel does move the view";

    // Other keys and keys with modifiers are left to the window.
    bar()->setValue(1000);
    EXPECT_FALSE(press(c.PaintBox1, Qt::Key_A));
    EXPECT_FALSE(press(c.PaintBox1, Qt::Key_Left, Qt::ControlModifier));
    EXPECT_EQ(bar()->value(), 1000);
    // A key clears the selection as the scroll bar does.
    selected() = 1200;
    press(c.PaintBox1, Qt::Key_Right);
    EXPECT_EQ(selected(), -1);
}

TEST_F(Navigation, KeysFollowTheLiveScrollBackRules) {
    longRecord(1000);
    live = true;
    // Following the newest samples: nothing to move, and no key starts a scroll-back.
    for (int k : {Qt::Key_Left, Qt::Key_PageUp, Qt::Key_Home})
        EXPECT_FALSE(press(c.PaintBox1, k));
    wheel(c.PaintBox1, 120);
    EXPECT_FALSE(view().liveScrollBack);
    EXPECT_TRUE(bar()->isHidden());

    drag(300, 340);
    ASSERT_TRUE(view().liveScrollBack);
    const int max = bar()->maximum();
    EXPECT_TRUE(press(c.PaintBox1, Qt::Key_Home));
    // The start of the record is not the newest end, so the scroll-back goes on.
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(view().liveScrollBack);
    // Reaching the end by key ends the scroll-back, as the scroll bar's maximum does.
    bar()->setValue(max - 1);
    EXPECT_TRUE(press(c.PaintBox1, Qt::Key_Right));
    EXPECT_FALSE(view().liveScrollBack);
    EXPECT_TRUE(bar()->isHidden());

    // A new drag after the scroll-back has ended starts another one, so ending it by key leaves
    // nothing behind that blocks the next.
    drag(300, 340);
    ASSERT_TRUE(view().liveScrollBack);
    EXPECT_TRUE(press(c.PaintBox1, Qt::Key_End));
    EXPECT_FALSE(view().liveScrollBack);
}

TEST_F(Navigation, KeysDoNothingInTheWholeView) {
    longRecord();
    nav().setUpScrollBar();
    nav().PaintBox1DblClick();
    ASSERT_TRUE(view().wholeView);
    EXPECT_FALSE(press(c.PaintBox1, Qt::Key_Home));
    // The bar is hidden but still holds its value, which a key must not change unseen, as it is
    // needed on the way back.
    EXPECT_EQ(bar()->value(), 10'000 - 398);
}

// Strong focus comes by Tab as well as by click; without focus the widget would get no key events
// from the keyboard.
TEST_F(Navigation, TheGraphTakesTheKeyboardFocus) {
    EXPECT_EQ(c.PaintBox1->focusPolicy(), Qt::StrongFocus);
}
