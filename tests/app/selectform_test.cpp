// The formula selection dialog, offscreen and without a modal loop: showing documents of every
// kind, the tree, the number edits, Reset, "Open as new", the preview's wheel and drag, OK
// through the escape-time window; the parameter plane and the filter configuration.
#include "app/filterconfigform.h"
#include "tests/support/scriptedprompts.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/paintpanel.h"
#include "app/paramplane.h"
#include "app/services.h"
#include "app/selectform.h"
#include "app/spinbutton.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kernels/filtertable.h"
#include "kernels/formulatable.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "tests/app/selectiondialogtest.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Sends a mouse event straight to the widget, without going through its window, always naming the
// left button as the one that changed.
void Mouse(QWidget *w, QEvent::Type type, QPoint p)
{
    // The buttons still held after the event: none after a release, the left one for a press, a
    // move or a double click, so a move between them reads as a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A left click as the window system delivers it: to the window, which moves the focus as the
// widget under the pointer asks, then hands it the press and the release.
void ClickThroughTheWindow(QWidget *target)
{
    // The press and the release go to the top-level QWindow, which finds the widget under the
    // point itself and moves the focus first; that is the order this path checks, unlike Mouse
    // above.
    QWidget *top = target->window();
    // The top-level needs a native window, as it has after show(); without one there is nowhere to
    // send the events.
    ASSERT_NE(top->windowHandle(), nullptr);
    const QPoint centre = target->rect().center();
    // The window's local position is in the top-level's coordinates, so the target's centre is
    // mapped up to the window rather than used as it stands.
    const QPointF local = target->mapTo(top, centre);
    const QPointF global = target->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &release);
}

// Walks every item depth first and returns the first whose UserRole number matches; nullptr when
// none does. Group nodes carry -1, so a formula number never matches a group.
QTreeWidgetItem *NodeOf(QTreeWidget *tree, int number)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == number)
            return *it;
    return nullptr;
}

// The formula table's row for a formula number, found through its index in the table.
const TFormulaInfo &RowOf(int number) { return FormulaTable[FormulaIndexOf(number)]; }

// Each test drives the dialog (dlg) and its preview document (d) directly, offscreen; SetUp runs
// FractalWindowTest's setup before SetUpDialog.
class SelectForm_ : public SelectionDialogTest
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE stops SetUp itself, because a failed ASSERT inside a called
        // function returns only from that function.
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(SetUpDialog(50)); // quick renders
    }
    // The preview as the window hands it over, then the dialog's showing.
    void Show(int number)
    {
        const TFormulaInfo &r = RowOf(number);
        // The render is stopped before the number and the view change, so none runs while they are
        // half set.
        d->Stop();
        d->Params.Number = number;
        d->ViewX = r.ViewX;
        d->ViewY = r.ViewY;
        d->ViewW = r.ViewWidth;
        // FormShow fills the panel from the document; the test then waits for the preview render
        // before it checks anything.
        dlg->FormShow();
        WaitForRender(d);
    }
    // Selects the formula's node, then FlushTreeChange makes the dialog act on the new current
    // item at once, and the test waits for the preview.
    void ChooseInTree(int number)
    {
        QTreeWidgetItem *node = NodeOf(dlg->FrmTree, number);
        // A nullptr here means the number has no node in the tree.
        ASSERT_NE(node, nullptr) << number;
        dlg->FrmTree->setCurrentItem(node);
        dlg->FlushTreeChange();
        WaitForRender(d);
    }
    // isHidden reports only the row's own hide, so it still answers while the dialog is not shown
    // and isVisible would be false for every row.
    bool RowShown(QWidget *w) const { return !w->isHidden(); }
};

TEST_F(SelectForm_, BuildsTheCatalogueAndTheLists)
{
    EXPECT_EQ(dlg->windowTitle(), "Select fractal:");
    // The tree has eight group nodes at the top, holding 147 formulas between them.
    ASSERT_EQ(dlg->FrmTree->topLevelItemCount(), 8);
    int formulas = 0;
    for (int g = 0; g < 8; ++g) {
        QTreeWidgetItem *node = dlg->FrmTree->topLevelItem(g);
        EXPECT_EQ(node->text(0), QString::fromUtf8(FormulaGroupNames[g]));
        EXPECT_EQ(node->data(0, Qt::UserRole).toInt(), -1);
        formulas += node->childCount();
    }
    EXPECT_EQ(formulas, 147);
    EXPECT_EQ(dlg->ComboBox1->count(), 42);
    EXPECT_EQ(dlg->ComboBox4->count(), 16);
    EXPECT_EQ(dlg->ComboBox3->count(), kFilterTableSize);
    // The tab's text is compared exactly, trailing space included.
    EXPECT_EQ(dlg->TabbedNotebook1->tabText(2), "Dravonware ");
}

TEST_F(SelectForm_, ShowingFillsThePanelForTheFormula)
{
    // Formula 62: two parameters, no Julia form, no functions.
    d->Params.P1real = 0.25f;
    // Bailout 16 and rotation 12.34 check the formats: the bailout as an integer, the rotation to
    // one decimal (12.3).
    d->Params.BailOut = 16;
    d->Rotation = 12.34f;
    Show(62);
    EXPECT_EQ(dlg->TabbedNotebook1->currentIndex(), 0);
    ASSERT_NE(dlg->FrmTree->currentItem(), nullptr);
    EXPECT_EQ(dlg->FrmTree->currentItem()->data(0, Qt::UserRole).toInt(), 62);
    EXPECT_EQ(dlg->Edit1->text(), QString::fromUtf8(RowOf(62).Text));
    EXPECT_FALSE(dlg->JuliaRow->isEnabled());
    EXPECT_FALSE(dlg->CheckBox1->isEnabled());
    EXPECT_TRUE(RowShown(dlg->ParamRows[0]));
    EXPECT_TRUE(RowShown(dlg->ParamRows[1]));
    EXPECT_FALSE(RowShown(dlg->ParamRows[2]));
    EXPECT_TRUE(dlg->ComboBox1->isHidden());
    EXPECT_EQ(d->ShownParamCount, 2);
    // ParamControls[2] is the first parameter's real part; the Julia seed's controls come before
    // it at 0 and 1. The value 0.25 is shown with four decimals.
    EXPECT_EQ(dlg->ParamControls[2].Edit->text(), "0.2500");
    EXPECT_EQ(dlg->Edit31->text(), "16");
    EXPECT_EQ(dlg->Edit10->text(), "12.3");
    EXPECT_EQ(dlg->Edit30->text(), FloatToText(d->ViewW));

    // Formula 19 has the Julia form and one parameter.
    Show(19);
    EXPECT_TRUE(dlg->JuliaRow->isEnabled());
    EXPECT_TRUE(RowShown(dlg->ParamRows[0]));
    EXPECT_FALSE(RowShown(dlg->ParamRows[1]));

    // A user formula: its page with the text, four parameters and two functions.
    d->FormulaText = QStringList{"line one", "line two"};
    // Numbers 3000 and 3100 pick the user formula and the plug-in formula, whose pages are tabs 1
    // and 2.
    Show(3000);
    EXPECT_EQ(dlg->TabbedNotebook1->currentIndex(), 1);
    EXPECT_EQ(dlg->FormulaEditor->toPlainText(), "line one\nline two");
    EXPECT_EQ(d->ShownParamCount, 4);
    EXPECT_TRUE(RowShown(dlg->ParamRows[3]));
    EXPECT_TRUE(dlg->JuliaRow->isEnabled());

    // A plug-in formula: no parameters, two functions, no N-set method.
    Show(3100);
    EXPECT_EQ(dlg->TabbedNotebook1->currentIndex(), 2);
    EXPECT_EQ(d->ShownParamCount, 0);
    EXPECT_EQ(d->ShownFnCount, 2);
    EXPECT_TRUE(dlg->CheckBox8->isHidden());
}

TEST_F(SelectForm_, AHiddenFilterOfTheDocumentIsShownAgain)
{
    // Entry 5 is hidden and then made the document's filter; showing the dialog must list it again
    // and select it.
    const int entry = 5, number = FilterTable[entry].Number;
    FilterVisible[entry] = false;
    d->Params.Filter = number;
    Show(0);
    EXPECT_TRUE(FilterVisible[entry]);
    EXPECT_EQ(dlg->ComboBox3->currentText(), QString::fromUtf8(FilterTable[entry].Name));
    EXPECT_EQ(d->GetFilter(), number);
    // The limit edit is enabled exactly when the filter takes a limit.
    EXPECT_EQ(dlg->Edit13->isEnabled(), FilterTakesLimit(number));
    EXPECT_TRUE(dlg->ComboBox4->isEnabled());

    // A filter without a limit disables the limit's controls.
    const int noLimit = FilterTableIndexOf(92);
    // A negative index means filter 92 is not in the table, so the test stops before using it as
    // an index.
    ASSERT_GE(noLimit, 0);
    dlg->ComboBox3->setCurrentIndex(dlg->ComboBox3->findText(QString::fromUtf8(FilterTable[noLimit].Name)));
    dlg->ComboBox3Change();
    EXPECT_FALSE(dlg->Edit13->isEnabled());
    EXPECT_EQ(d->GetFilter(), 92);
    // "None": no filter, the filter options off.
    dlg->ComboBox3->setCurrentIndex(0);
    dlg->ComboBox3Change();
    EXPECT_EQ(d->GetFilter(), 0);
    EXPECT_FALSE(dlg->ComboBox4->isEnabled());
}

TEST_F(SelectForm_, ChoosingInTheTreeSetsTheFormulaAndItsView)
{
    Show(0);
    // Choosing a formula takes its default view from the table row.
    ChooseInTree(62);
    EXPECT_EQ(d->GetNumber(), 62);
    EXPECT_EQ(double(d->ViewX), double(RowOf(62).ViewX));
    EXPECT_EQ(double(d->ViewW), double(RowOf(62).ViewWidth));
    EXPECT_EQ(dlg->Edit1->text(), QString::fromUtf8(RowOf(62).Text));

    // With " const: " ticked the view stays.
    d->SetCoords(-1, 1, 0.5L);
    WaitForRender(d);
    // CheckBox5 is " const: "; with it ticked, the width set by SetCoords (0.5) survives the
    // change to formula 19.
    dlg->CheckBox5->setChecked(true);
    ChooseInTree(19);
    EXPECT_EQ(d->GetNumber(), 19);
    EXPECT_EQ(double(d->ViewW), 0.5);

    // The formula already shown only refreshes the panel.
    dlg->CheckBox5->setChecked(false);
    d->SetCoords(-1, 1, 0.25L);
    WaitForRender(d);
    // The parent of formula 19's node is its group node.
    dlg->FrmTree->setCurrentItem(NodeOf(dlg->FrmTree, 19)->parent());
    dlg->FlushTreeChange(); // a group node: nothing
    ChooseInTree(19);
    // Formula 19 is already the one shown, so choosing it again keeps the width of 0.25 and only
    // rewrites the panel, whose width edit then shows "0.25".
    EXPECT_EQ(double(d->ViewW), 0.25);
    EXPECT_EQ(dlg->Edit30->text(), "0.25");
}

TEST_F(SelectForm_, DoubleClickExpandsAGroupAndNeverFoldsIt)
{
    Show(0);
    // The dialog is shown so the tree has a real layout and visualItemRect gives a point on the
    // group.
    dlg->show();
    QCoreApplication::processEvents();
    QTreeWidgetItem *group = dlg->FrmTree->topLevelItem(2);
    group->setExpanded(false);
    // The group must lie inside the viewport, or the clicks would land on another item.
    dlg->FrmTree->scrollToItem(group);
    // The first round starts with the group unselected, the second with it selected by the first
    // round's clicks.
    for (int click = 0; click < 2; ++click) {
        const QPoint at = dlg->FrmTree->visualItemRect(group).center();
        QWidget *view = dlg->FrmTree->viewport();
        // The sequence a double click sends: press, release, double click, release; after each
        // round the group must be open.
        Mouse(view, QEvent::MouseButtonPress, at);
        Mouse(view, QEvent::MouseButtonRelease, at);
        Mouse(view, QEvent::MouseButtonDblClick, at);
        Mouse(view, QEvent::MouseButtonRelease, at);
        EXPECT_TRUE(group->isExpanded()) << click;
        group->setExpanded(false); // as if folded by its arrow; selected now, so only the double click opens it
        // Settles the tree's pending change before the next round.
        dlg->FlushTreeChange();
    }
}

TEST_F(SelectForm_, ParameterEditsClampAndStep)
{
    d->Params.P1imag = 0;
    Show(62);
    QLineEdit *p1 = dlg->ParamControls[2].Edit;
    // Each case: the text typed, the text shown after leaving the edit, and the value the document
    // keeps.
    const struct
    {
        const char *typed;
        const char *shown;
        float value;
    } cases[] = {{"0.00005", "0.0000", 0}, {"20000", "10000.0000", 10000}, {"abc", "0.0000", 0}, {"", "0.0000", 0},
                 {"-1.5", "-1.5000", -1.5f}};
    // Traced cases: "0.00005" shows as "0.0000" and keeps 0; "20000" clamps to 10000; "abc" and an
    // empty text both become 0.
    for (const auto &c : cases) {
        p1->setText(c.typed);
        dlg->ParamEditExit(2);
        EXPECT_EQ(p1->text(), c.shown) << c.typed;
        EXPECT_EQ(d->Params.P1real, c.value) << c.typed;
    }
    // Spin buttons step past the limit.
    p1->setText("10000");
    // The coarse step goes past the clamp: 10000 up by one coarse step gives 10000.1.
    dlg->ParamControls[2].Coarse->ClickUp();
    EXPECT_EQ(p1->text(), "10000.1000");
    // The fine step is 0.01, so one step down from 0 gives -0.01; P1imag was set to 0 before
    // showing for this.
    dlg->ParamControls[3].Fine->ClickDown();
    EXPECT_FLOAT_EQ(d->Params.P1imag, -0.01f);
    WaitForRender(d);
}

// What leaving each number edit does to a typed text, through the edit's own focus-out: the
// clamps into the ranges (before a spin edit can put back its previous value) and the wrap.
TEST_F(SelectForm_, LeavingANumberEditClampsIt)
{
    d->Params.MaxIter = 150;
    Show(19); // the Julia form and one parameter
    ASSERT_EQ(dlg->SpinEdit1->value(), 150);
    // Typing into a spin box goes to its inner line edit, so that edit gets the text and the
    // focus-out.
    QLineEdit *iterText = dlg->SpinEdit1->findChild<QLineEdit *>();
    ASSERT_NE(iterText, nullptr);
    // Each getter widens its value to long double so every case compares in one type.
    const auto maxIter = [this] { return (long double)d->GetMaxIter(); };
    const auto rotation = [this] { return (long double)d->Rotation; };
    // Traced: the iteration count clamps below to 4 (both "2" and an empty text give 4);
    // parameters and the limit clamp to ±10000; the rotation moves by one turn, so -400 gives -40
    // and 725 gives 365.
    CheckLeavingCases({
        {dlg->SpinEdit1, iterText, "2", "4", maxIter, 4},
        {dlg->SpinEdit1, iterText, "999", "999", maxIter, 999},
        {dlg->SpinEdit1, iterText, "", "4", maxIter, 4},
        {dlg->ParamControls[2].Edit, dlg->ParamControls[2].Edit, "20000", "10000.0000",
         [this] { return (long double)d->Params.P1real; }, 10000},
        {dlg->ParamControls[3].Edit, dlg->ParamControls[3].Edit, "-0.00005", "0.0000",
         [this] { return (long double)d->Params.P1imag; }, 0},
        {dlg->ParamControls[0].Edit, dlg->ParamControls[0].Edit, "-20000", "-10000.0000",
         [this] { return (long double)d->Params.PJreal; }, -10000},
        {dlg->Edit13, dlg->Edit13, "-20000", "-10000.0000", [this] { return (long double)d->Params.Strange; }, -10000},
        {dlg->Edit13, dlg->Edit13, "0.5", "0.5000", [this] { return (long double)d->Params.Strange; }, 0.5},
        {dlg->Edit10, dlg->Edit10, "-400", "-40.0", rotation, -40},
        {dlg->Edit10, dlg->Edit10, "725", "365.0", rotation, 365},
    });
    // Stops any render the edits started before the fixture is torn down.
    d->Stop();
}

TEST_F(SelectForm_, BailoutRotationAndIterations)
{
    d->Params.BailOut = 1e9f;
    Show(0);
    EXPECT_EQ(dlg->Edit31->text(), "1000000000");
    // From 1e9 one step up lands on 1000014129, and the document's float holds exactly that value.
    dlg->SpinButton42->ClickUp();
    EXPECT_EQ(dlg->Edit31->text(), "1000014129");
    EXPECT_EQ(d->Params.BailOut, 1000014129.0f);
    dlg->Edit31->setText("10");
    // From 10 one step down gives 4.
    dlg->SpinButton42->ClickDown();
    EXPECT_EQ(dlg->Edit31->text(), "4");
    EXPECT_EQ(d->Params.BailOut, 4.0f);

    dlg->Edit10->setText("350");
    // The rotation steps by 10: 350 becomes 360.0, and two more steps pass 360 and come back round
    // to 20.0.
    dlg->SpinButton11->ClickUp();
    EXPECT_EQ(dlg->Edit10->text(), "360.0");
    EXPECT_EQ(d->Rotation, 360.0f);
    dlg->SpinButton11->ClickUp();
    dlg->SpinButton11->ClickUp();
    EXPECT_EQ(dlg->Edit10->text(), "20.0");
    dlg->Edit10->setText("-400");
    // Leaving the rotation edit wraps -400 by one turn to -40.
    dlg->RotationExit();
    EXPECT_EQ(dlg->Edit10->text(), "-40.0");
    EXPECT_EQ(d->Rotation, -40.0f);

    // Setting the spin box changes the document's iteration count at once, without leaving the
    // edit.
    dlg->SpinEdit1->setValue(250);
    EXPECT_EQ(d->GetMaxIter(), 250);
    WaitForRender(d);
}

TEST_F(SelectForm_, CoordinateErrorsAreReportedNotUsed)
{
    Show(0);
    const long double w = d->ViewW;
    // A zero or negative width, "nan" and a non-number are each refused: the width stays, the edit
    // turns pink, and an error is shown.
    for (const char *bad : {"0", "-2", "nan", "x"}) {
        dlg->Edit30->setText(bad);
        EXPECT_FALSE(dlg->CoordEditExit(dlg->Edit30)) << bad;
        EXPECT_EQ(d->ViewW, w) << bad;
        EXPECT_EQ(dlg->Edit30->palette().color(QPalette::Base), QColor(255, 225, 225));
    }
    // One error message for each of the four bad texts.
    ASSERT_EQ(prompts.calls().size(), 4u);
    EXPECT_EQ(prompts.calls()[0].text, "Error in numeric !");
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
    // A good width is taken, the edit white again; an empty text does nothing.
    dlg->Edit30->setText("1.5");
    EXPECT_TRUE(dlg->CoordEditExit(dlg->Edit30));
    EXPECT_EQ(double(d->ViewW), 1.5);
    EXPECT_EQ(dlg->Edit30->palette().color(QPalette::Base), QColor(Qt::white));
    dlg->Edit28->setText("  ");
    // A blank text counts as no change: true, and nothing is asked.
    EXPECT_TRUE(dlg->CoordEditExit(dlg->Edit28));
    WaitForRender(d);
}

TEST_F(SelectForm_, LeavingABadCoordinateAsksOnceAndKeysAreFiltered)
{
    Show(0);
    dlg->Edit30->setText("0");
    // A focus-out for Tab counts as leaving the edit, so the bad width "0" gives one message.
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(dlg->Edit30, &tab);
    ASSERT_EQ(prompts.calls().size(), 1u);
    // The box taking the activation is no leaving of the edit: no second message.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(dlg->Edit30, &away);
    // Runs the deferred return of the focus to the edit before the count is checked.
    QCoreApplication::processEvents(); // the deferred refocus
    EXPECT_EQ(prompts.calls().size(), 1u);

    // Keys: a letter is dropped, a second "-" too; digits pass.
    QLineEdit *p1 = dlg->ParamControls[2].Edit;
    p1->setText("-1");
    // The cursor sits at the end of "-1", so the typed keys append there.
    p1->setCursorPosition(2);
    for (const char *key : {"a", "-", "5"}) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QCoreApplication::sendEvent(p1, &k);
    }
    EXPECT_EQ(p1->text(), "-15");
    // Backspace deletes the "5" before the cursor.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
    QCoreApplication::sendEvent(p1, &del);
    EXPECT_EQ(p1->text(), "-1");
    p1->setCursorPosition(0);
    // At position 0, Delete removes the "-" after the cursor.
    QKeyEvent forward(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
    QCoreApplication::sendEvent(p1, &forward);
    EXPECT_EQ(p1->text(), "1");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    dlg->Edit31->setText("16");
    // The Up key steps the bailout edit as the spin button does: 16 becomes 25.
    QCoreApplication::sendEvent(dlg->Edit31, &up);
    EXPECT_EQ(dlg->Edit31->text(), "25");
    WaitForRender(d);
}

TEST_F(SelectForm_, CancelClosesWithoutCheckingTheEditFirst)
{
    Show(0);
    dlg->show();
    // The dialog must be the active window, or setFocus would not make Edit28 the focus widget.
    QApplication::setActiveWindow(dlg);
    dlg->Edit28->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dlg->Edit28);
    // "." in X=, then Tab: the error, and the focus back in the edit.
    dlg->Edit28->setText(".");
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(dlg->Edit28, &tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.calls().size(), 1u);
    // A click on Cancel, as the window system delivers it: the dialog closes, no second error.
    ClickThroughTheWindow(dlg->Button2);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(prompts.calls().size(), 1u);
    WaitForRender(d);
}

TEST_F(SelectForm_, PagesSetTheUserAndPluginFormulas)
{
    Show(0);
    // Tab 1 selects the user formula 3000 with its view width of 8.
    dlg->TabbedNotebook1->setCurrentIndex(1);
    EXPECT_EQ(d->GetNumber(), 3000);
    EXPECT_EQ(double(d->ViewW), 8.0);
    EXPECT_EQ(d->ShownParamCount, 4);
    dlg->CheckBox5->setChecked(true);
    d->SetCoords(-1, 1, 2);
    // With " const: " ticked the width of 2 from SetCoords stays across the page change.
    dlg->TabbedNotebook1->setCurrentIndex(2); // (without the plug-in library it renders formula 0)
    EXPECT_EQ(double(d->ViewW), 2.0);
    EXPECT_EQ(d->ShownParamCount, 0);
    dlg->CheckBox5->setChecked(false);
    // Tab 0 goes back to the formula selected in the tree, here 0.
    dlg->TabbedNotebook1->setCurrentIndex(0); // back to the selected formula
    EXPECT_EQ(d->GetNumber(), 0);
    WaitForRender(d);
}

TEST_F(SelectForm_, WheelOverThePreviewZoomsAndOverAnEditSteps)
{
    Show(0);
    const long double x = d->ViewX, w = d->ViewW;
    // s is the width of one pixel of the preview: the view width over Width - 1 pixels.
    const long double s = w / (d->Width - 1);
    // One notch with Shift and Ctrl zooms in by two pixels on each side: x moves right by 2·s and
    // the width shrinks by 4·s.
    Wheel(dlg->PaintBox1, QPoint(10, 10), 120, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(double(d->ViewX), double(x + 2 * s));
    EXPECT_DOUBLE_EQ(double(d->ViewW), double(w - 4 * s));
    EXPECT_EQ(dlg->Edit30->text(), FloatToText(d->ViewW));
    // Without WheelForZoom the preview takes no wheel.
    MainSettings().WheelForZoom = false;
    Wheel(dlg->PaintBox1, QPoint(10, 10), 120);
    EXPECT_DOUBLE_EQ(double(d->ViewW), double(w - 4 * s));
    // Over the Julia seed's edit: one coarse step.
    d->Params.PJreal = 0;
    Show(19);
    // A notch down over the Julia seed's real edit takes one coarse step, 0 to -0.1.
    Wheel(dlg->ParamControls[0].Edit, QPoint(2, 2), -120);
    EXPECT_EQ(double(d->Params.PJreal), -0.1);
    WaitForRender(d);
}

TEST_F(SelectForm_, DraggingThePreviewPansOnlyBeyondTwoPixels)
{
    Show(0);
    const long double x = d->ViewX, y = d->ViewY;
    Mouse(dlg->PaintBox1, QEvent::MouseButtonPress, QPoint(50, 50));
    Mouse(dlg->PaintBox1, QEvent::MouseMove, QPoint(52, 48));
    // The offset follows the pointer while dragging, but a move of two pixels is not enough to pan
    // on release.
    EXPECT_EQ(dlg->DragOffset(), QPoint(2, -2));
    Mouse(dlg->PaintBox1, QEvent::MouseButtonRelease, QPoint(52, 48));
    EXPECT_EQ(d->ViewX, x);
    EXPECT_EQ(d->ViewY, y);
    EXPECT_FALSE(dlg->PreviewDragging);
    WaitForRender(d);

    // A drag of ten pixels to the right moves the view left by ten pixel widths; y is unchanged
    // and the X edit shows the new x.
    Mouse(dlg->PaintBox1, QEvent::MouseButtonPress, QPoint(50, 50));
    Mouse(dlg->PaintBox1, QEvent::MouseMove, QPoint(60, 50));
    Mouse(dlg->PaintBox1, QEvent::MouseButtonRelease, QPoint(60, 50));
    // p is taken after the drag; panning does not change the width, so it is the same pixel width
    // as before.
    const double p = double(d->ViewW / (d->Width - 1));
    EXPECT_DOUBLE_EQ(double(d->ViewX), double(x - 10 * (long double)p));
    EXPECT_EQ(d->ViewY, y);
    EXPECT_EQ(dlg->Edit28->text(), FloatToText(d->ViewX));
    WaitForRender(d);
}

TEST_F(SelectForm_, ResetGoesBackToTheStateAtShowing)
{
    d->Params.P1real = 0.5f;
    Show(62);
    // Three changes after showing: the parameter, the bailout and the formula; Reset must undo all
    // three, the tree selection included.
    dlg->ParamControls[2].Edit->setText("3");
    dlg->ParamEditExit(2);
    dlg->SpinButton42->ClickUp();
    ChooseInTree(19);
    ASSERT_EQ(d->GetNumber(), 19);
    dlg->ResetClick();
    WaitForRender(d);
    EXPECT_EQ(d->GetNumber(), 62);
    EXPECT_EQ(d->Params.P1real, 0.5f);
    EXPECT_EQ(dlg->ParamControls[2].Edit->text(), "0.5000");
    EXPECT_EQ(dlg->FrmTree->currentItem()->data(0, Qt::UserRole).toInt(), 62);
}

TEST_F(SelectForm_, OpenAsNewMakesAWindowOfThePreview)
{
    Show(0);
    ChooseInTree(62);
    // The QPointer goes null if the new window is deleted elsewhere, so the ASSERT checks that it
    // still exists.
    QPointer<QWidget> w = dlg->OpenAsNewClick();
    ASSERT_TRUE(w);
    auto *form = qobject_cast<T_MandelForm *>(w.data());
    ASSERT_NE(form, nullptr);
    TMandelFractal *nd = form->Document();
    EXPECT_EQ(nd->GetNumber(), 62);
    // The new window's document has an empty comment.
    EXPECT_TRUE(nd->Comment.isEmpty());
    EXPECT_EQ(d->GetNumber(), 62); // the dialog's preview is untouched
    WaitForRender(nd);
    // Cleared before the delete, as the other window tests do.
    form->Modified = false;
    delete w.data();
}

TEST_F(SelectForm_, MinimizingTheDialogMinimizesTheProgramAndRestoringRestoresIt)
{
    Show(0);
    // A plain shown QWidget stands as the program's window for the dialog to minimize and restore.
    QWidget main;
    main.show();
    dlg->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(main.isMinimized());
    dlg->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(main.isMinimized());
}

TEST_F(SelectForm_, ClosingKeepsTheTreeStateAndThePreviewSize)
{
    Show(0);
    dlg->FrmTree->topLevelItem(1)->setExpanded(true);
    dlg->FormCloseQuery();
    // One character per group node, 1 for open; with SaveTreeState off the state stays all zeros
    // even though group 1 is open.
    EXPECT_EQ(MainSettings().HeaderNodesState, "00000000");
    MainSettings().SaveTreeState = true;
    dlg->FrmTree->topLevelItem(0)->setExpanded(false);
    dlg->FormCloseQuery();
    // With SaveTreeState on, group 0 folded and group 1 open give "01000000".
    EXPECT_EQ(MainSettings().HeaderNodesState, "01000000");
    dlg->CheckBox4->setChecked(true);
    // The preview size click with CheckBox4 ticked gives a preview 96 pixels wide; the next close
    // leaves Scrollable set.
    dlg->PreviewSizeClick();
    EXPECT_EQ(d->Width, 96);
    dlg->FormCloseQuery();
    EXPECT_TRUE(MainSettings().Scrollable);
    WaitForRender(d);
}

TEST_F(SelectForm_, FilterConfigurationHidesFiltersAndSurvivesARestart)
{
    d->Params.Filter = FilterTable[3].Number;
    Show(0);
    // The callback stands in for the configuration dialog's modal run: it changes the ticks,
    // accepts, and returns the result the dialog's caller gets.
    prompts.dialog([](QDialog &dialog) {
        auto *f = static_cast<TFltConfigForm *>(&dialog);
        f->CheckListBox1->item(0)->setCheckState(Qt::Unchecked); // ticked again at once
        f->CheckListBox1->item(7)->setCheckState(Qt::Unchecked);
        f->accept();
        return int(QDialog::Accepted);
    });
    dlg->FilterConfigClick();
    EXPECT_TRUE(FilterVisible[0]);
    EXPECT_FALSE(FilterVisible[7]);
    // Only entry 7 ends up hidden, so the combo has one entry fewer; the document's filter is
    // reset to none.
    EXPECT_EQ(dlg->ComboBox3->count(), kFilterTableSize - 1);
    EXPECT_EQ(dlg->ComboBox3->findText(QString::fromUtf8(FilterTable[7].Name)), -1);
    EXPECT_EQ(dlg->ComboBox3->currentIndex(), 0);
    EXPECT_EQ(d->GetFilter(), 0);

    // A document with the hidden filter shows it again; the configuration dialog still has it
    // unticked (ticks are read once), so its next closing hides it again.
    d->Stop();
    d->Params.Filter = FilterTable[7].Number;
    dlg->FormShow();
    EXPECT_TRUE(FilterVisible[7]);
    EXPECT_EQ(dlg->ComboBox3->currentText(), QString::fromUtf8(FilterTable[7].Name));
    prompts.dialog([](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    });
    dlg->FilterConfigClick();
    EXPECT_FALSE(FilterVisible[7]);
    EXPECT_EQ(d->GetFilter(), 0);

    // Saving to an empty ini file, resetting and loading back restores the hidden entry, which the
    // reset had made visible.
    IniFile ini = IniFile::fromText(QByteArray());
    SaveMainSettings(ini, true);
    ResetMainSettings();
    EXPECT_TRUE(FilterVisible[7]);
    LoadMainSettings(ini);
    EXPECT_FALSE(FilterVisible[7]);
    EXPECT_TRUE(FilterVisible[0]);
    WaitForRender(d);
}

TEST_F(SelectForm_, ParameterPlaneDragsAPairAndThePreviewFollows)
{
    d->Params.P1real = 0;
    d->Params.P1imag = 0;
    d->Params.JulieSet = false;
    Show(62); // two parameters
    // The button is set by hand and its handler called with true, which opens the plane as the
    // global ParameterPlane.
    dlg->SpeedButton1->setChecked(true);
    dlg->SpeedButton1Click(true);
    QPointer<TDragForm> plane = ParameterPlane;
    ASSERT_TRUE(plane);
    // A plane that takes no focus leaves the dialog the active window.
    EXPECT_TRUE(plane->windowFlags() & Qt::WindowDoesNotAcceptFocus); // the dialog stays active
    // The square sits at (98, 98) for the pair (0, 0).
    EXPECT_EQ(plane->Squares[1]->pos(), QPoint(98, 98));
    EXPECT_TRUE(plane->Squares[0]->isHidden()); // no Julia form
    EXPECT_FALSE(plane->Squares[1]->isHidden());
    EXPECT_FALSE(plane->Squares[2]->isHidden());
    EXPECT_TRUE(plane->Squares[3]->isHidden());

    // Traced: moving from (98, 98) to (148, 48) is 50 pixels right and 50 up, which gives (1, 1);
    // so 50 pixels make one unit and up is the positive imaginary direction.
    plane->DragSquareTo(1, 148, 48);
    EXPECT_NEAR(d->Params.P1real, 1.0f, 1e-5);
    EXPECT_NEAR(d->Params.P1imag, 1.0f, 1e-5);
    EXPECT_EQ(dlg->ParamControls[2].Edit->text(), "1.0000");
    EXPECT_EQ(dlg->ParamControls[3].Edit->text(), "1.0000");
    // Past the right edge the square stops inside.
    plane->DragSquareTo(2, 500, 10);
    // The square's x stops at 195 however far right the drag goes.
    EXPECT_EQ(plane->Squares[2]->x(), 195);
    // A change in the dialog moves the square.
    dlg->ParamControls[2].Edit->setText("-1");
    dlg->ParamEditExit(2);
    // -1 in the edit moves the square 50 pixels left of 98, to 48.
    EXPECT_EQ(plane->Squares[1]->x(), 48);

    // The plane is part of the dialog: it goes down with it, stays down while the program is
    // active again with the dialog still minimized, and comes back with the dialog.
    dlg->show();
    dlg->activateWindow();
    QCoreApplication::processEvents();
    // The application must be active for the restore below to start from a known state.
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    dlg->setWindowState(dlg->windowState() | Qt::WindowMinimized);
    EXPECT_FALSE(plane->isVisible());
    // The application becoming active again must not bring the plane back while the dialog is
    // still minimized.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(plane->isVisible());
    dlg->setWindowState(dlg->windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(plane->isVisible());
    EXPECT_FALSE(plane->isMinimized());
    dlg->hide();

    // Releasing the button closes the plane; its message releases the button.
    dlg->SpeedButton1Click(false);
    // Deferred deletions are not run by a call for all posted events, so DeferredDelete is asked
    // for separately; only then does the QPointer go null.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(plane);
    EXPECT_FALSE(dlg->SpeedButton1->isChecked());
    WaitForRender(d);
}

TEST_F(SelectForm_, OkThroughTheWindowChangesItsDocumentWithOneUndoSnapshot)
{
    RegisterSelectionDialog();
    // Small default images keep the window's own renders quick.
    DefaultImageWidth = DefaultImageHeight = 32;
    QPointer<T_MandelForm> form = TCustomFractalForm::Create<T_MandelForm>();
    TMandelFractal *doc = form->Document();
    WaitForRender(doc);
    // The undo position before the dialog, to count the snapshots it adds.
    const int undo = form->UndoIndex;
    // The callback runs in place of the dialog's modal loop, while the window's request is still
    // in progress.
    prompts.dialog([this](QDialog &dialog) {
        EXPECT_EQ(&dialog, dlg);
        EXPECT_EQ(d->GetNumber(), 0); // the preview took the window's document
        ChooseInTree(62);
        dlg->ParamControls[2].Edit->setText("0.75");
        dlg->ParamEditExit(2);
        // "Select" right after choosing another formula takes that formula.
        dlg->FrmTree->setCurrentItem(NodeOf(dlg->FrmTree, 90));
        dlg->SelectClick();
        return dlg->result();
    });
    // The window's select-fractal message opens the dialog through the registered service and
    // applies the result.
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    EXPECT_TRUE(prompts.allAnswersUsed());
    EXPECT_EQ(doc->GetNumber(), 90);
    // The parameter typed for 62 carries over into formula 90.
    EXPECT_EQ(doc->Params.P1real, 0.75f);
    // One OK adds exactly one undo snapshot.
    EXPECT_EQ(form->UndoIndex, undo + 1);
    WaitForRender(doc);
    WaitForRender(d);

    // Cancel leaves the window's document alone.
    prompts.dialog([this](QDialog &) {
        ChooseInTree(19);
        return int(QDialog::Rejected);
    });
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    // After a rejection neither the document nor the undo position changes.
    EXPECT_EQ(doc->GetNumber(), 90);
    EXPECT_EQ(form->UndoIndex, undo + 1);
    WaitForRender(d);
    form->Modified = false;
    delete form.data();
    // The service is unregistered so no later test reaches this dialog through it.
    RegisterService<IEscapeTimeDialogs>(nullptr);
}

} // namespace
