// The attractor tool window on a real attractor window: the parameter-name table, the light
// position edits, spin buttons and wheel, the pad's messages, the parameter editor, colours,
// rotation, and the formula information window.
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/spinbutton.h"
#include "engine/3dfractal.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kinds/attractorform.h"
#include "kinds/attractorinfo.h"
#include "kinds/attractortool.h"
#include "kinds/lightpad.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QColorDialog>
#include <QFocusEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

// Checks the attractor parameter-name table and the formula descriptions directly, then drives a
// tool window attached to a real attractor window through its position edits, spin buttons, wheel,
// pad messages, parameter editor, colour shapes, rotation buttons and information window. The
// AttrTool fixture builds a 16 x 16 attractor window, puts light 1 at (2, 2) and light 2 at (-2,
// 2), waits for the render, and sends UM_COLOR_CONTROL so the window creates the tool that every
// test reaches through a guarded pointer. Tests read the undo count before and after an action to
// tell stored changes from transient ones. They call Settle after anything that starts a render,
// so the next step meets a quiet document.
TEST(AttractorParamNames, TableOfNamesRowsAndColumns)
{
    const auto &all = AttractorParamNames();
    // The 248 names cover types 1 to 13 together; each type's First must equal the sum of the
    // Counts before it, so the types are packed in order with no gap or overlap.
    ASSERT_EQ(all.size(), 248u);
    int next = 0;
    for (int type = 1; type <= 13; ++type) {
        const TAttractorTypeInfo *info = AttractorTypeInfo(type);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->First, next) << type;
        // The resource name is zero-padded to two digits: type 3 gives "AttInfo03".
        EXPECT_EQ(QString::fromLatin1(info->Resource), QStringLiteral("AttInfo%1").arg(type, 2, 10, QLatin1Char('0')));
        next += info->Count;
        std::set<QString> names;
        for (const TAttractorParamName &n : AttractorParamsOfType(type)) {
            EXPECT_LE(n.Name.size(), 11) << n.Name.toStdString();
            EXPECT_FALSE(n.Name.contains(' '));
            EXPECT_GE(n.Row, 1);
            EXPECT_LE(n.Row, 5);
            EXPECT_GE(n.Column, 0);
            EXPECT_LE(n.Column, 14);
            // The set only catches a name repeated within one type; the same name may recur across
            // types, as "A12" does in types 4 and 13.
            EXPECT_TRUE(names.insert(n.Name).second) << "twice in type " << type << ": " << n.Name.toStdString();
        }
    }
    EXPECT_EQ(next, 248);
    // Types 0 and 14 lie outside the table, giving no info and an empty list.
    EXPECT_EQ(AttractorTypeInfo(0), nullptr);
    EXPECT_TRUE(AttractorParamsOfType(0).empty());
    EXPECT_TRUE(AttractorParamsOfType(14).empty());

    struct Case
    {
        int type;
        const char *name;
        int row, column;
    };
    // Column need not follow the digits of a name: in type 5 "A04" is column 3 and "A18" column 8,
    // while "A16" is column 9.
    const Case cases[] = {
        {1, "A[1,01]", 1, 1}, {1, "P[1]", 1, 0},     {1, "P[3]", 3, 0},    {1, "A[5,12]", 5, 12},
        {2, "A09", 1, 9},     {3, "A[3,10]", 3, 10}, {4, "A12", 1, 12},    {5, "A04", 2, 3},
        {5, "A16", 2, 9},     {5, "A18", 2, 8},      {7, "A[2,05]", 2, 5}, {11, "A[3,09]", 3, 9},
        {13, "A05", 2, 1},    {13, "A12", 3, 4},
    };
    for (const Case &c : cases) {
        // found keeps a missing name from passing, since the inner loop alone would check nothing.
        bool found = false;
        for (const TAttractorParamName &n : AttractorParamsOfType(c.type)) {
            if (n.Name == QLatin1String(c.name)) {
                found = true;
                EXPECT_EQ(n.Row, c.row) << c.type << " " << c.name;
                EXPECT_EQ(n.Column, c.column) << c.type << " " << c.name;
            }
        }
        EXPECT_TRUE(found) << c.type << " " << c.name;
    }
    // The first and the last names of a type, in table order.
    EXPECT_EQ(AttractorParamsOfType(1).front().Name, "A[1,01]");
    // Index 12 of type 1 is "P[1]", so twelve names precede the first P entry in table order.
    EXPECT_EQ(AttractorParamsOfType(1)[12].Name, "P[1]");
    EXPECT_EQ(AttractorParamsOfType(11).back().Name, "A[3,09]");
}

TEST(AttractorInfo, EveryTypeHasItsDescription)
{
    // The headings name the types as the Attractor menu does (without its "NN. "), except
    // where the menu's name contradicts the equations: the heading says what they compute.
    const char *titles[13] = {"IFS",
                              "X + Y + Z + X*Y*Z",
                              "X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z",
                              "X + Y + Z + (X*X + Y*Y + Z*Z)",
                              "Strange lines",
                              "X + Y + Z + X*Y + Y*Z",
                              "X + X*Y + X*Z + Y + Y*X + Y*Z + Z + Z*X + Z*Y",
                              "X + Y + Z + Sin*Cos",
                              "Sin(X) + Cos(Y) + Z",
                              "X*Sin(X) + Y*Sin(Y) + Z*Sin(Z)",
                              "X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z",
                              "X + Y + Z + X*Y + Y*Z + Sin*Cos",
                              "X*Cos + Y*Cos + Z*Cos + X*Y*Z"};
    QTextEdit view;
    for (int type = 1; type <= 13; ++type) {
        // Keys are given here in lower case and in the next test as "AttInfo04", and both
        // spellings must find a description.
        const QString html = AttractorInfoText(QStringLiteral("attinfo%1").arg(type, 2, 10, QLatin1Char('0')));
        ASSERT_FALSE(html.isEmpty()) << type;
        // Rendering the HTML and reading plain text strips the markup, so headings and names can
        // be matched as plain substrings.
        view.setHtml(html);
        const QString text = view.toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Formula %1 (%2):").arg(type).arg(titles[type - 1]))) << type;
        // Every parameter name of the type appears in its description, or its pattern does.
        for (const TAttractorParamName &n : AttractorParamsOfType(type)) {
            // Type 1 is described by pattern: the digit after "[" becomes "i", so "A[3,10]" is
            // looked for as "A[i,10]" and "P[2]" as "P[i]".
            const QString pattern = type == 1 ? QString(n.Name).replace(QRegularExpression("\\[\\d"), "[i") : n.Name;
            EXPECT_TRUE(text.contains(pattern)) << type << " " << pattern.toStdString();
        }
    }
    // Keys outside 01..13 give empty text.
    EXPECT_TRUE(AttractorInfoText("AttInfo14").isEmpty());
    EXPECT_TRUE(AttractorInfoText("AttInfo00").isEmpty());
}

TEST(AttractorInfo, HeadingsAgreeWithTheEquationsTheMapsCompute)
{
    // The types whose menu names and described equations once disagreed.
    const struct
    {
        int type;
        const char *title, *newX;
    } cases[] = {
        {4, "X + Y + Z + (X*X + Y*Y + Z*Z)", "newX = 0.001 + A01X + A02Y + A03Z + A04(XX + YY + ZZ)"},
        {9, "Sin(X) + Cos(Y) + Z", "newX = 0.0001 + A01 Sin(X) + A04 Cos(Y) + A07 Z"},
        {12, "X + Y + Z + X*Y + Y*Z + Sin*Cos", "newX = 0.001 + A01X + A04Y + A07Z + XY + YZ + Sin(X)Cos(X)"},
    };
    QTextEdit view;
    for (const auto &c : cases) {
        view.setHtml(AttractorInfoText(QStringLiteral("AttInfo%1").arg(c.type, 2, 10, QLatin1Char('0'))));
        // Splitting into lines lets the heading be compared as the whole first line and the newX
        // equation as one exact whole line.
        const QStringList lines = view.toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QStringLiteral("Formula %1 (%2):").arg(c.type).arg(c.title)) << c.type;
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.newX))) << c.type;
    }
}

namespace {

class AttrTool : public FractalWindowTest
{
protected:
    // The lights are set before the first Settle, so the edits show "2.0" for light 1 and the pad
    // starts from known positions; UM_COLOR_CONTROL is sent only after the render settles, and the
    // tool must come back as a TSelect3DForm.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        ProfileFolder.clear();
        MainSettings().QuickFR3iter = 30000;
        form = NewSizedWindow<T_AttrForm>(16, 16);
        doc = form->Document();
        ASSERT_NE(doc, nullptr);
        doc->Lights[0].X = 2;
        doc->Lights[0].Y = 2;
        doc->Lights[1].X = -2;
        doc->Lights[1].Y = 2;
        Settle();
        SendUmMessage(form->Handle(), UM_COLOR_CONTROL);
        tool = qobject_cast<TSelect3DForm *>(form->AttractorTool.data());
        ASSERT_NE(tool, nullptr);
    }
    using FractalWindowTest::Settle;
    // The using declaration keeps the base Settle overloads visible beside this shorthand for the
    // fixture's document.
    void Settle() { Settle(doc); }
    // UndoIndex + 1 rises by one for each stored change, which is all the tests compare.
    int UndoCount() const { return form->UndoIndex + 1; }
    // Calls EditExit directly, as leaving the edit would, then settles the render that the stored
    // value starts.
    void Type(QLineEdit *e, const QString &text)
    {
        e->setText(text);
        tool->EditExit(e);
        Settle();
    }

    TRecordingHost host;
    QPointer<T_AttrForm> form;
    T3dFractal *doc = nullptr;
    QPointer<TSelect3DForm> tool;
};

} // namespace

TEST_F(AttrTool, ShowsTheFirstLightAndOnlyItsAmbientColour)
{
    EXPECT_EQ(tool->windowTitle(), "3D attractors");
    EXPECT_EQ(tool->TabControl1->currentIndex(), 0);
    // Edit3 shows Z = -4.0, which the fixture never set, so it is the document's own starting
    // value.
    EXPECT_EQ(tool->Edit1->text(), "2.0");
    EXPECT_EQ(tool->Edit3->text(), "-4.0");
    EXPECT_FALSE(tool->Shape3->isHidden());
    // Tab t gives spin tags codes[t], +100 and +102, and Shape4 carries 4t + 2, e.g. tab 1 gives
    // 6; only tab 0 shows Shape3 and Label4.
    const int codes[4] = {58, 61, 83, 86};
    for (int t = 0; t < 4; ++t) {
        tool->TabControl1->setCurrentIndex(t);
        EXPECT_EQ(tool->Shape3->isHidden(), t != 0) << t;
        EXPECT_EQ(tool->Label4->isHidden(), t != 0) << t;
        EXPECT_EQ(tool->Shape4->Tag, 4 * t + 2);
        EXPECT_EQ(tool->SpinButton1->Tag, codes[t]);
        EXPECT_EQ(tool->SpinButton2->Tag, codes[t] + 100);
        EXPECT_EQ(tool->SpinButton10->Tag, codes[t] + 102);
    }
    EXPECT_TRUE(tool->Shape4->toolTip().startsWith("R="));
}

TEST_F(AttrTool, PositionEditsClampAndSnap)
{
    const struct
    {
        const char *typed;
        const char *shown;
        float value;
    } cases[] = {{"25", "20.0", 20}, {"0.04", "0.0", 0}, {"-21.5", "-20.0", -20}, {"", "0.0", 0},
                 {"-", "0.0", 0},    {"3.24", "3.2", 3.24f}};
    for (const auto &c : cases) {
        const int undo = UndoCount();
        Type(tool->Edit1, QString::fromLatin1(c.typed));
        EXPECT_EQ(tool->Edit1->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_FLOAT_EQ(doc->Lights[0].X, c.value) << c.typed;
        EXPECT_EQ(UndoCount(), undo + 1);
    }
    // Switching to another window is no exit from the edit: nothing is stored.
    const int undo = UndoCount();
    tool->Edit1->setText("7");
    // ActiveWindowFocusReason leaves "7" unstored; the TabFocusReason event then stores it and
    // adds one undo step.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(tool->Edit1, &away);
    EXPECT_EQ(UndoCount(), undo);
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(tool->Edit1, &tab);
    EXPECT_FLOAT_EQ(doc->Lights[0].X, 7);
    EXPECT_EQ(UndoCount(), undo + 1);
    Settle();
    // The edits take digits, "-" and one ".".
    tool->Edit2->setText("1.5");
    // The cursor sits after "1.5", which already holds a dot, so the second "." and "a" are
    // refused and only "7" is appended.
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, ".");
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    QCoreApplication::sendEvent(tool->Edit2, &dot);
    QCoreApplication::sendEvent(tool->Edit2, &letter);
    QCoreApplication::sendEvent(tool->Edit2, &digit);
    EXPECT_EQ(tool->Edit2->text(), "1.57");
}

TEST_F(AttrTool, SpinButtonsStepWithoutClampAndTheWheelStepsFine)
{
    // 18 plus five clicks of 1 gives 23, past the 20 that typing allows; SpinButton8 steps Y by
    // 0.1, 2 to 1.9.
    Type(tool->Edit1, "18");
    for (int i = 0; i < 5; ++i)
        tool->SpinButton1->ClickUp();
    EXPECT_EQ(tool->Edit1->text(), "23.0");
    EXPECT_FLOAT_EQ(doc->Lights[0].X, 23);
    tool->SpinButton8->ClickDown();
    EXPECT_FLOAT_EQ(doc->Lights[0].Y, 1.9f);
    Settle();

    // The wheel over Y steps it by 0.1 per notch; over a coarse spin button by 1.
    tool->show();
    const int undo = UndoCount();
    // WheelAt returns whether it handled the turn: Y goes 1.9 to 2.0, then one notch down on
    // SpinButton9 moves Z from -4 to -5, two undo steps.
    EXPECT_TRUE(tool->WheelAt(tool->Edit2->mapToGlobal(QPoint(3, 3)), 120));
    EXPECT_EQ(tool->Edit2->text(), "2.0");
    EXPECT_TRUE(tool->WheelAt(tool->SpinButton9->mapToGlobal(QPoint(2, 2)), -120));
    EXPECT_FLOAT_EQ(doc->Lights[0].Z, -5);
    EXPECT_EQ(UndoCount(), undo + 2);
    // A zero delta, a turn over the combo box, or WheelForNumbers off leaves WheelAt returning
    // false.
    EXPECT_FALSE(tool->WheelAt(tool->Edit2->mapToGlobal(QPoint(3, 3)), 0));
    Wheel(tool->Edit3, QPoint(3, 3), 120); // a real wheel turn over Z
    EXPECT_FLOAT_EQ(doc->Lights[0].Z, -4.9f);
    EXPECT_FALSE(tool->WheelAt(tool->ComboBox1->mapToGlobal(QPoint(3, 3)), 120));
    MainSettings().WheelForNumbers = false;
    EXPECT_FALSE(tool->WheelAt(tool->Edit2->mapToGlobal(QPoint(3, 3)), 120));
    Settle();
}

TEST_F(AttrTool, PadMessagesWithinATenthAreIgnoredOthersMoveTheLightWithoutUndo)
{
    const int undo = UndoCount();
    // Within 0.1 of (2, 2): nothing, no render.
    PostUmMessage(HandleOfWindow(tool), UM_LIGHT1_MOVED, 205, 195);
    // The message is posted, so it must be delivered before anything is checked.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FLOAT_EQ(doc->Lights[0].X, 2);
    EXPECT_FALSE(doc->IsRunning());
    // From Y = 2 to Y = -2 with X unchanged: the light moves.
    PostUmMessage(HandleOfWindow(tool), UM_LIGHT1_MOVED, 200, -200);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FLOAT_EQ(doc->Lights[0].X, 2);
    EXPECT_FLOAT_EQ(doc->Lights[0].Y, -2);
    EXPECT_EQ(tool->Edit2->text(), "-2.0"); // the shown light
    // Pad moves change the light but store no undo step.
    EXPECT_EQ(UndoCount(), undo);
    Settle();
    // Light 2 is not shown: its position changes, the edits stay.
    PostUmMessage(HandleOfWindow(tool), UM_LIGHT2_MOVED, 550, -330);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FLOAT_EQ(doc->Lights[1].X, 5.5f);
    EXPECT_FLOAT_EQ(doc->Lights[1].Y, -3.3f);
    EXPECT_EQ(tool->Edit1->text(), "2.0");
    Settle();
}

TEST_F(AttrTool, LightPadButtonOpensAFilledPadAndClosesIt)
{
    tool->LightPadButton();
    // The pad's Receiver is the tool window, so its messages take the path tested above; marker 1
    // holds light 2 at X = -2.
    QPointer<TAttractorLightForm> pad = tool->LightPad;
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->isVisible());
    EXPECT_TRUE(tool->ToolButton1->isChecked());
    EXPECT_EQ(pad->Receiver, HandleOfWindow(tool));
    EXPECT_FLOAT_EQ(pad->Markers[1].X, -2);
    EXPECT_TRUE(pad->Markers[3].Visible);
    EXPECT_EQ(pad->Panels[0]->pos(), QPoint(118, 79));
    // A drag on the pad moves the light through the tool window.
    pad->MarkerMouseDown(0, Qt::LeftButton, pad->Panels[0]->mapToGlobal(QPoint(2, 2)));
    // A 30-pixel drag moves X from 2 to 5, so the pad scale is 10 pixels per unit.
    pad->MarkerMouseMove(0, pad->Panels[0]->mapToGlobal(QPoint(2 + 30, 2)));
    pad->MarkerMouseUp(0);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FLOAT_EQ(doc->Lights[0].X, 5);
    Settle();
    // An edit moves the marker.
    Type(tool->Edit2, "-3");
    // X = 5 puts the panel at 118 + 30 = 148; Y going from 2 to -3 adds 50 pixels, so the screen y
    // grows as Y falls: 79 + 50 = 129.
    EXPECT_EQ(pad->Panels[0]->pos(), QPoint(148, 129));
    tool->LightPadButton();
    // Pressing the button again closes and destroys the pad, which nulls the guarded pointer.
    EXPECT_EQ(pad, nullptr);
    EXPECT_FALSE(tool->ToolButton1->isChecked());
    // Destroying the tool window frees a pad it holds.
    tool->LightPadButton();
    pad = tool->LightPad;
    delete tool.data();
    EXPECT_EQ(pad, nullptr);
}

TEST_F(AttrTool, ParameterEditorShowsAndSetsTheChosenCoefficient)
{
    // Data rows count from 0 while table rows count from 1, so Rows[2].P is shown as "P[3]"; type
    // 1 lists 65 names.
    doc->FracData->Rows[2].P = 0.125f;
    tool->RefreshFromFractal();
    EXPECT_EQ(tool->ComboBox1->count(), 65);
    const int p3 = tool->ComboBox1->findText("P[3]");
    ASSERT_GE(p3, 0);
    tool->ComboBox1->setCurrentIndex(p3);
    tool->ParamChosen();
    // The editor shows the value with ten decimals.
    EXPECT_EQ(tool->Edit5->text(), "0.1250000000");
    const int undo = UndoCount();
    // Surrounding spaces are accepted.
    tool->Edit5->setText(" 0.75 ");
    EXPECT_TRUE(tool->ParamEntered());
    EXPECT_FLOAT_EQ(doc->FracData->Rows[2].P, 0.75f);
    EXPECT_EQ(UndoCount(), undo + 1);
    // Text that is not a number, empty text, 1e40 (beyond float range) and "nan" are all refused,
    // leaving both value and undo count unchanged.
    for (const char *bad : {"abc", "", "1e40", "nan"}) {
        tool->Edit5->setText(bad);
        EXPECT_FALSE(tool->ParamEntered()) << bad;
    }
    EXPECT_FLOAT_EQ(doc->FracData->Rows[2].P, 0.75f);
    EXPECT_EQ(UndoCount(), undo + 1);
    Settle();

    // Type 5: "A16" is row 2, column 9.
    doc->Stop();
    doc->SetView(5, 0, 0, 0);
    // Row 2, column 9 of the table maps to Rows[1].A[8]: both indices one less.
    doc->FracData->Rows[1].A[8] = -1.5f;
    tool->RefreshFromFractal();
    EXPECT_EQ(tool->ComboBox1->count(), 18);
    tool->ComboBox1->setCurrentIndex(tool->ComboBox1->findText("A16"));
    tool->ParamChosen();
    EXPECT_EQ(tool->Edit5->text(), "-1.5000000000");
}

TEST_F(AttrTool, TypeWithoutATableRowHasNoNamesAndNoInformation)
{
    doc->Stop();
    // Type 0 has no table row: the combo is empty, the info button is disabled, entries are
    // refused and no information window appears.
    doc->SetView(0, 0, 0, 0);
    tool->RefreshFromFractal();
    EXPECT_EQ(tool->ComboBox1->count(), 0);
    EXPECT_FALSE(tool->ToolButton2->isEnabled());
    tool->Edit5->setText("1");
    EXPECT_FALSE(tool->ParamEntered());
    tool->InfoButton();
    EXPECT_TRUE(tool->InfoForm == nullptr || !tool->InfoForm->isVisible());
}

TEST_F(AttrTool, InformationWindowTogglesAndHidesOnAnotherFormula)
{
    tool->InfoButton();
    ASSERT_NE(tool->InfoForm, nullptr);
    EXPECT_TRUE(tool->InfoForm->isVisible());
    EXPECT_TRUE(tool->ToolButton2->isChecked());
    EXPECT_EQ(tool->InfoForm->windowTitle(), "Formula info");
    EXPECT_TRUE(tool->InfoForm->RichEdit1->toPlainText().contains("Formula 1 (IFS):"));
    EXPECT_GE(tool->InfoForm->width(), 420);
    // A second press hides the window; a third shows it again before the formula change.
    tool->InfoButton();
    EXPECT_FALSE(tool->InfoForm->isVisible());
    tool->InfoButton();
    // Another formula: the window hides and the button comes up.
    tool->show();
    // Switching to formula 6 hides the window, unchecks the button and reloads the combo with that
    // type's 9 names.
    SendUmMessage(form->Handle(), UM_ATTR_FORMULA, 6);
    EXPECT_FALSE(tool->InfoForm->isVisible());
    EXPECT_FALSE(tool->ToolButton2->isChecked());
    EXPECT_EQ(tool->ComboBox1->count(), 9);
    Settle();
}

TEST_F(AttrTool, InformationWindowOpensLargeEnoughForItsEquations)
{
    // The stored size (420 x 128 at first) is too small for every description.
    for (const int type : {1, 4, 13}) {
        doc->Stop();
        doc->SetView(type, 0, 0, 0);
        tool->RefreshFromFractal();
        tool->InfoButton();
        ASSERT_TRUE(tool->InfoForm && tool->InfoForm->isVisible()) << type;
        // Events are processed so the text lays out before the scroll bars are read; a maximum of
        // 0 means everything fits without scrolling.
        QCoreApplication::processEvents();
        const QTextEdit *text = tool->InfoForm->RichEdit1;
        EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0) << type;
        EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << type;
        tool->InfoButton();
    }
}

TEST_F(AttrTool, ColourShapesAndRotationButtons)
{
    tool->TabControl1->setCurrentIndex(1);
    // The canned answer sets the colour dialog to (10, 20, 30) and accepts it.
    prompts.dialog([](QDialog &d) {
        static_cast<QColorDialog &>(d).setCurrentColor(QColor(10, 20, 30));
        return int(QDialog::Accepted);
    });
    const int undo = UndoCount();
    tool->ShapeMouseDown(tool->Shape4); // light 2 diffuse
    // Diffuse is stored in reverse channel order: index 2 holds red (10), index 0 blue (30).
    EXPECT_EQ(doc->Lights[1].Diffuse[2], 10);
    EXPECT_EQ(doc->Lights[1].Diffuse[1], 20);
    EXPECT_EQ(doc->Lights[1].Diffuse[0], 30);
    EXPECT_EQ(tool->Shape4->Color(), QColor(10, 20, 30));
    EXPECT_EQ(UndoCount(), undo + 1);
    Settle();
    // Cancelled: nothing.
    tool->ShapeMouseDown(tool->Shape6);
    // The second dialog stores nothing, so the undo count stays one above the start.
    EXPECT_EQ(UndoCount(), undo + 1);

    // s is 2.5 degrees in radians; tags 1 to 8 form a 3 x 3 grid without its centre, each adding
    // -s, 0 or s to A1 and A2.
    const float s = 0.04363323f;
    const struct
    {
        int tag;
        float a1, a2;
    } rotations[] = {{1, -s, s}, {2, 0, s}, {3, s, s}, {4, -s, 0}, {5, s, 0}, {6, -s, -s}, {7, 0, -s}, {8, s, -s}};
    for (const auto &r : rotations) {
        doc->A1 = doc->A2 = 0;
        tool->RotateButton(r.tag, Qt::NoModifier);
        EXPECT_FLOAT_EQ(doc->A1, r.a1) << r.tag;
        EXPECT_FLOAT_EQ(doc->A2, r.a2) << r.tag;
        Settle();
    }
    doc->A3 = 1;
    // Tag 50 sets A1 and A3 back to 0.
    tool->RotateButton(50, Qt::NoModifier);
    EXPECT_EQ(doc->A1, 0);
    EXPECT_EQ(doc->A3, 0);
    Settle();
}
