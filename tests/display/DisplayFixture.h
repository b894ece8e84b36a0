/*
 * Builds a complete set of display controls on a window that is not shown, so display code can be
 * tested without the main window. The constructor creates the controls, hands them with the record
 * to a GraphDisplay and installs it. Tests then change the record, the controls or live and call
 * the display's parts. While the window stays hidden, isVisible() is false for its children, so a
 * test has to use isHidden() instead.
 */
#pragma once

#include "RecordFill.h"
#include "display/GraphDisplay.h"
#include "display/QtColours.h"
#include "record/MeasurementRecord.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace mirava::test {

/// The display's controls as the main window lays them out, on a hidden parent, with the display
/// wired to them. `live` stands for the connect button's state.
class DisplayFixture : public ::testing::Test {
protected:
    DisplayFixture() {
        c.PaintBox1 = new QWidget(&window);
        c.PaintBox1->resize(836, 399);
        c.ScrollBar1 = new QScrollBar(Qt::Horizontal, &window);
        c.ScrollBar1->hide();
        c.AveComboBox = combo({"なし", "３点", "５点", "７点", "９点", "１１点"});
        c.AmpComboBox = combo({"x0.25", "x0.5", "x1", "x2", "x4"});
        c.DataComboBox = combo({"OXHb", "DXHb", "TOHb"});
        c.SensorComboBox = combo({"なし", "加速度", "角速度"});
        c.CHselButton = new QPushButton("CH1", &window);
        c.Data1NameLabel = new QLabel("StO2[%]", &window);
        c.Data1Panel = new QLabel("00", &window);
        c.Data12Panel = new QLabel("00", &window);
        c.Data2NameLabel = new QLabel("TOHb[mM]", &window);
        c.Data2Panel = new QLabel(".00", &window);
        c.Data22Panel = new QLabel(".00", &window);
        c.BattPanel1 = new QLabel("(1)", &window);
        c.BattPanel2 = new QLabel("(2)", &window);
        c.MsgPanel = new QLabel(&window);
        c.MsgPanel->resize(177, 57);
        c.MsgPanel->hide();
        c.UploadPanel = new QWidget(&window);
        c.UploadPanel->resize(285, 161);
        c.TimeLabel = new QLabel("00:00:00", &window);
        // The lambda reads live at each call, so a test can switch it after the display is built.
        display = std::make_unique<GraphDisplay>(record, c, [this] { return live; });
        display->install();
        setFontColour(c.Data1NameLabel, colour::kFuchsia);
    }

    /// The view state the navigation owns.
    ViewState& view() { return display->navigation.state(); }

    // The order of the items matters, as tests choose them by index. The window owns the box and
    // deletes it.
    QComboBox* combo(std::initializer_list<const char*> items) {
        auto* box = new QComboBox(&window);
        for (const char* i : items)
            box->addItem(QString::fromUtf8(i));
        box->setCurrentIndex(0);
        return box;
    }

    // display comes last, so it is destroyed first, while the record and controls it was built
    // with still exist.
    QWidget window;
    DisplayControls c;
    MeasurementRecord record;
    bool live = false;
    std::unique_ptr<GraphDisplay> display;
};

} // namespace mirava::test
