#include "dialogs/EventSettingsDialog.h"

#include "events/EventLabels.h"
#include "tests/app/Controls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mirava {
namespace {

QString reason(EventLabelFault f) { return QCoreApplication::translate("EventLabels", eventLabelFaultText(f)); }

// Each refused label is refused where it is typed, with the key it belongs to and its reason, and
// "OK" keeps the dialog open until it is mended; the labels that are kept read back as typed.
TEST(EventSettingsDialogTest, RefusedLabelsSayWhyAndKeepTheDialogOpen) {
    struct Case {
        QString text;
        EventLabelFault fault;
    };
    const Case cases[] = {
        {QStringLiteral("\"cuff\" inflated"), EventLabelFault::Quote},
        {QStringLiteral("=1+1"), EventLabelFault::Formula},
        {QStringLiteral("+1"), EventLabelFault::Formula},
        {QStringLiteral("-10 mmHg"), EventLabelFault::Formula},
        {QStringLiteral("@SUM(A1)"), EventLabelFault::Formula},
        {QStringLiteral("n/a"), EventLabelFault::NoValue},
        {QStringLiteral("  N/A "), EventLabelFault::NoValue},
        {QStringLiteral("tab\there"), EventLabelFault::NotText},
        // Too long is said, not cut: 121 bytes, and 41 characters of three bytes each.
        {QString(static_cast<qsizetype>(kMaxEventLabelBytes) + 1, u'x'), EventLabelFault::TooLong},
        {QString(41, QChar(0x3042)), EventLabelFault::TooLong},
    };
    EventSettings given;
    given.labels = {"カフ加圧", "", "運動開始", "", "", ""};
    for (const Case& c : cases) {
        for (const int slot : {1, 5}) {
            EventSettingsDialog d(given);
            d.show();
            auto* problem = test::control<QLabel>(d, "LabelProblem");
            EXPECT_TRUE(problem->isHidden()) << "nothing to say about the given labels";
            auto* edit = test::control<QLineEdit>(d, QStringLiteral("Label%1").arg(slot + 1).toUtf8().constData());
            edit->setText(c.text);
            EXPECT_FALSE(problem->isHidden()) << c.text.toStdString();
            EXPECT_EQ(problem->text(), QStringLiteral("F%1：").arg(slot + 4) + reason(c.fault)) << c.text.toStdString();
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            EXPECT_TRUE(d.isVisible()) << "OK does not close on " << c.text.toStdString();
            EXPECT_NE(d.result(), QDialog::Accepted);
            // Mended, it closes with what was typed.
            edit->setText(QStringLiteral("say \"hi\" @1 -2 =3"));
            EXPECT_TRUE(problem->isHidden());
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            EXPECT_EQ(d.result(), QDialog::Accepted) << c.text.toStdString();
            EventSettings want = given;
            want.labels[static_cast<std::size_t>(slot)] = "say \"hi\" @1 -2 =3";
            EXPECT_EQ(d.settings(), want);
        }
    }
    // A label of the whole 120 bytes is kept as typed, nothing cut.
    EventSettingsDialog d(given);
    const QString longest(static_cast<qsizetype>(kMaxEventLabelBytes), u'y');
    test::control<QLineEdit>(d, "Label2")->setText(longest);
    EXPECT_EQ(test::control<QLineEdit>(d, "Label2")->text(), longest);
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.settings().labels[1], longest.toStdString());
}

} // namespace
} // namespace mirava
