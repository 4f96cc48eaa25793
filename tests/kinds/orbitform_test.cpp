// The orbit window and its selection dialog, offscreen, with real orbit renders of small
// images: New, saving and reopening ".fro" spots, recovery, the dialog's controls and the
// window's answer to OK and Cancel.
#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/windowkinds.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/orbitfractal.h"
#include "engine/pointplot.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kinds/orbitform.h"
#include "kinds/selectorbit.h"
#include "app/paramplane.h"
#include "app/selecthelpers.h"
#include "platform/binstream.h"
#include "platform/numtext.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes bytes over a file, truncating first so shorter contents leave no old tail. The recovery
// test uses it to put back the stream and size files it read earlier.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Maps an orbit formula number to its row in OrbitFormulaTable, because the dialog's list is
// clicked by row. A number not in the table gives -1.
int RowOf(int id)
{
    for (int i = 0; i < kOrbitFormulaCount; ++i)
        if (OrbitFormulaTable[static_cast<size_t>(i)].Number == id)
            return i;
    return -1;
}

// ---- the window and the dialog on their own ----------------------------------------------------

class OrbitWindow : public FractalWindowTest
{
protected:
    // Small 24 by 24 images and 20 iterations keep the real render short. The document has
    // finished rendering before any test starts. The dialog is the single instance, and its
    // preview is a document of its own, apart from the window's.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        DefaultImageWidth = DefaultImageHeight = 24;
        form = NewWindow<T_OrbitaForm>();
        doc = form->OrbitDocument();
        ASSERT_NE(doc, nullptr);
        doc->Params.MaxIter = 20;
        doc->Calculate();
        WaitForRender(doc);
        dialog = TSelectOrbit::Instance();
        ASSERT_NE(dialog->Preview(), nullptr);
        preview = dialog->Preview();
    }
    // The preview renders on its own, so it is stopped before the base teardown runs.
    void TearDown() override
    {
        if (preview)
            preview->Stop();
        FractalWindowTest::TearDown();
    }
    // Shows the dialog for the window without closing it (the steps the window takes).
    void ShowDialogFor()
    {
        // Copies the window's document into the preview. KeepViewCentre then fits the view to the
        // preview's size around the same centre, before FormShow fills the controls. Waiting for
        // the render lets later checks read a settled view.
        preview->Assign(*doc);
        preview->KeepViewCentre(doc->Width, doc->Height, preview->Width, preview->Height);
        dialog->FormShow();
        WaitForRender(preview);
    }
    // MouseWheel takes a global position, so points over the preview are mapped from the paint
    // box.
    QPoint PreviewGlobal(QPoint p) const { return dialog->PaintBox1->mapToGlobal(p); }

    TRecordingHost host;
    // QPointer turns null if the window is deleted during a test.
    QPointer<T_OrbitaForm> form;
    TOrbitFractal *doc = nullptr;
    TSelectOrbit *dialog = nullptr;
    TOrbitFractal *preview = nullptr;
};

} // namespace

TEST_F(OrbitWindow, IsTheEscapeTimeWindowOverAnOrbitDocumentWithoutJuliaPreview)
{
    // The default orbit document is formula 500, framed from x = -7 and y = 3.5, 7 units wide, and
    // it keeps its float data.
    EXPECT_EQ(doc->GetNumber(), 500);
    EXPECT_EQ(doc->ViewX, -7);
    EXPECT_EQ(doc->ViewY, 3.5L);
    EXPECT_EQ(doc->ViewW, 7);
    EXPECT_TRUE(doc->KeepFloatData);
    EXPECT_EQ(std::string(form->FormClass.ClassName), "T_OrbitaForm");
    EXPECT_EQ(form->NormalIconName, "N1_ORBITNORMAL");
    EXPECT_EQ(form->ChangedIconName, "N1_ORBITCHANGED");
    EXPECT_EQ(form->SpotFilter, "Orbita spots (*.fro);;All files (*)");
    EXPECT_EQ(form->RecoveryStem, "recovery_orbit");
    EXPECT_EQ(form->RecoveryExtension, "fro");

    // The Julia window message is answered with 1, yet it opens no Julia panel and makes no Julia
    // preview.
    EXPECT_EQ(SendUmMessage(form->Handle(), UM_JULIA_WINDOW), 1);
    EXPECT_FALSE(form->JuliaPanelVisible());
    EXPECT_EQ(form->JuliaPreview, nullptr);

    // The enable table: the escape-time one with the orbit window's changes.
    QMap<QString, bool> states;
    // Missing ids default to true in the lookups below, so a command dropped from the table fails
    // the disabled check instead of passing it.
    for (const TKindCommandState &s : T_OrbitaForm::CommandStates())
        states[QString::fromLatin1(s.Id)] = s.Enabled;
    for (const char *off : {"tbSmooth", "tbJuliaWind", "tbAntiAlias0", "tbAntiAlias1", "tbAntiAlias2", "tbAntiAlias3",
                            "tbAnim1"})
        EXPECT_FALSE(states.value(off, true)) << off;
    EXPECT_TRUE(states.value("tbAnim2"));
    EXPECT_TRUE(states.value("tbColorCtrl"));
    EXPECT_TRUE(states.value("tbHistogram"));
}

TEST_F(OrbitWindow, FormulaRowsSetTheSeedAndParameterControls)
{
    ShowDialogFor();
    struct Case
    {
        int id;
        bool seed, p1, p2;
    };
    // 510 uses no seed and only P1. 500 and 509 use the seed, P1 and P2. 503 uses the seed and P1.
    // ShownParamCount is 2 exactly when the P2 row shows.
    const Case cases[] = {{510, false, true, false}, {500, true, true, true}, {503, true, true, false},
                          {509, true, true, true}};
    for (const Case &c : cases) {
        dialog->FormulaListClick(RowOf(c.id));
        EXPECT_EQ(preview->GetNumber(), c.id);
        EXPECT_EQ(dialog->Edit2->isEnabled(), c.seed) << c.id;
        EXPECT_EQ(dialog->Edit3->isEnabled(), c.seed) << c.id;
        EXPECT_EQ(dialog->SpinButton22->isEnabled(), c.seed) << c.id;
        EXPECT_EQ(dialog->P1Row->isVisibleTo(dialog), c.p1) << c.id;
        EXPECT_EQ(dialog->P2Row->isVisibleTo(dialog), c.p2) << c.id;
        EXPECT_EQ(preview->ShownParamCount, c.p2 ? 2 : 1);
    }
    // The already selected formula: nothing changes, the view stays where it was moved.
    preview->SetCoords(1, 2, 3);
    dialog->FormulaListClick(RowOf(509));
    EXPECT_EQ(preview->ViewX, 1);
    EXPECT_EQ(preview->ViewW, 3);
}

TEST_F(OrbitWindow, ClosingButtonsStayPutWhenTheParameterRowsChange)
{
    ShowDialogFor();
    dialog->show();
    // Events are processed and the layout is activated first. This way the parameter rows have
    // been hidden or shown before the four buttons' places are read.
    const auto places = [this] {
        QCoreApplication::processEvents();
        dialog->layout()->activate();
        QList<QPoint> p;
        for (const QWidget *b : {dialog->Button1, dialog->AsNewBtn, dialog->ResetBtn, dialog->Button2})
            p << b->mapTo(dialog, QPoint(0, 0));
        return p;
    };
    dialog->FormulaListClick(RowOf(500)); // P1 and P2
    const QList<QPoint> both = places();
    dialog->FormulaListClick(RowOf(510)); // Henon: P1 only
    ASSERT_FALSE(dialog->P2Row->isVisibleTo(dialog));
    EXPECT_EQ(places(), both);
    dialog->FormulaListClick(RowOf(500));
    EXPECT_EQ(places(), both);
    dialog->hide();
}

TEST_F(OrbitWindow, ConstKeepsTheViewElseTheRowsDefaultView)
{
    ShowDialogFor();
    preview->SetCoords(1.5L, 2.5L, 3.5L);
    // With the Const box checked, a new formula keeps the preview's view and its edits. Unchecked,
    // the row's own view (-7, 7, width 13) replaces it, and HomeW follows. Row 500 is clicked
    // first because a click on the selected row changes nothing.
    dialog->CheckBox5->setChecked(true);
    dialog->FormulaListClick(RowOf(507));
    EXPECT_EQ(preview->ViewX, 1.5L);
    EXPECT_EQ(preview->ViewY, 2.5L);
    EXPECT_EQ(preview->ViewW, 3.5L);
    EXPECT_EQ(dialog->Edit30->text(), "3.5");
    dialog->CheckBox5->setChecked(false);
    dialog->FormulaListClick(RowOf(500));
    dialog->FormulaListClick(RowOf(507)); // "Orbital: Hopalong 5"
    EXPECT_EQ(preview->ViewX, -7);
    EXPECT_EQ(preview->ViewY, 7);
    EXPECT_EQ(preview->ViewW, 13);
    EXPECT_EQ(preview->HomeW, 13);
    EXPECT_EQ(dialog->Edit28->text(), "-7");
}

TEST_F(OrbitWindow, ValueEditsAreClampedAndSpinsStepWithoutClamp)
{
    ShowDialogFor();
    struct Case
    {
        const char *typed, *shown;
        float value;
    };
    // Typed values are clamped to -10000..10000 and shown with four decimals. The stored value is
    // the shown one, so 0.00005 stores 0. Empty or unreadable text also stores 0.
    const Case cases[] = {{"20000", "10000.0000", 10000}, {"-20000", "-10000.0000", -10000},
                          {"0.00005", "0.0000", 0},        {"", "0.0000", 0},
                          {"abc", "0.0000", 0},            {"1.25", "1.2500", 1.25f}};
    for (const Case &c : cases) {
        dialog->Edit4->setText(QString::fromLatin1(c.typed));
        dialog->ValueEditExit(dialog->Edit4);
        EXPECT_EQ(dialog->Edit4->text(), c.shown) << c.typed;
        EXPECT_EQ(preview->Params.P1real, c.value) << c.typed;
    }
    // The seed keeps its 80 bits; a spin adds 0.1 (or 0.01) to what the edit shows.
    dialog->Edit2->setText("0.5");
    dialog->ValueEditExit(dialog->Edit2);
    EXPECT_EQ(preview->Params.PJreal, 0.5L);
    dialog->SpinButton1->Up->click();
    EXPECT_EQ(dialog->Edit2->text(), "0.6000");
    dialog->SpinButton22->Down->click();
    EXPECT_EQ(dialog->Edit2->text(), "0.5900");
    EXPECT_NEAR(static_cast<double>(preview->Params.PJreal), 0.59, 1e-12);
    dialog->Edit6->setText("10000");
    dialog->SpinClick(4, 0.1L);
    EXPECT_EQ(dialog->Edit6->text(), "10000.1000");
    // Inverted seed and the iteration limit.
    dialog->CheckBox2->click();
    EXPECT_TRUE(preview->Params.Inverted);
    // Values outside 4..1,000,000 are not passed on while typing; 40 is.
    dialog->SpinEdit1Change(3); // outside 4..1,000,000: not passed on while typing
    EXPECT_NE(preview->GetMaxIter(), 3);
    dialog->SpinEdit1Change(40);
    EXPECT_EQ(preview->GetMaxIter(), 40);
    preview->Stop();
}

TEST_F(OrbitWindow, ValueEditsTakeOnlyNumberKeysAndEnterAndEscCloseTheDialog)
{
    ShowDialogFor();
    auto type = [&](QWidget *w, int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(w, &press);
    };
    dialog->Edit4->clear();
    // Only number characters are taken. The letters, the space, a second minus and a second dot
    // are refused, so "-1a.5-.e 2" leaves "-1.52". Backspace still deletes.
    for (const char *k : {"-", "1", "a", ".", "5", "-", ".", "e", " ", "2"})
        type(dialog->Edit4, 0, QString::fromLatin1(k));
    EXPECT_EQ(dialog->Edit4->text(), "-1.52");
    type(dialog->Edit4, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(dialog->Edit4->text(), "-1.5");

    // Esc cancels; Enter in an edit takes the edit's value and closes with OK.
    dialog->setResult(-1);
    type(dialog, Qt::Key_Escape, QString());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog->setResult(-1);
    dialog->Edit4->setFocus();
    // Return with Ctrl, pressed while a value edit has the focus, takes that edit's value and
    // closes the dialog with OK.
    type(dialog, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    preview->Stop();
}

TEST_F(OrbitWindow, MinimizingTheDialogMinimizesTheApplicationAndRestoringRestoresIt)
{
    QWidget main;
    main.show();
    main.setWindowState(Qt::WindowMaximized);
    // Minimizing the dialog minimizes the other top-level window. Restoring it brings that window
    // back to the maximized state it had.
    dialog->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(main.isMinimized());
    dialog->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.isMaximized()); // back to the state it had
}

TEST_F(OrbitWindow, CoordinateEditsRefuseTextsThatAreNoViewAndKeepTheView)
{
    ShowDialogFor();
    const long double x = preview->ViewX, y = preview->ViewY, w = preview->ViewW;
    struct Case
    {
        QLineEdit *edit;
        const char *text;
    };
    // Refused texts are a malformed number, a width of 0 or below, and the non-finite texts inf
    // and nan. Each gives one "Error in numeric !" box, tints the edit pink and leaves the whole
    // view untouched.
    const Case bad[] = {{dialog->Edit28, "1.2.3"}, {dialog->Edit30, "0"}, {dialog->Edit30, "-4"},
                        {dialog->Edit30, "inf"},   {dialog->Edit29, "nan"}};
    for (const Case &c : bad) {
        // The prompt count is taken before each case, to check that exactly one box comes per
        // refusal.
        const size_t calls = prompts.calls().size();
        c.edit->setText(QString::fromLatin1(c.text));
        EXPECT_FALSE(dialog->CoordinateEditExit(c.edit)) << c.text;
        ASSERT_EQ(prompts.calls().size(), calls + 1) << c.text;
        EXPECT_EQ(prompts.calls().back().text, "Error in numeric !");
        EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error);
        EXPECT_TRUE(c.edit->styleSheet().contains("255, 225, 225"));
        EXPECT_EQ(preview->ViewX, x);
        EXPECT_EQ(preview->ViewY, y);
        EXPECT_EQ(preview->ViewW, w);
    }
    // An empty text does nothing; a good one (decimal comma too) sets the coordinate.
    dialog->Edit28->setText("  ");
    EXPECT_TRUE(dialog->CoordinateEditExit(dialog->Edit28));
    EXPECT_EQ(preview->ViewX, x);
    // "2,5" is read with its comma and sets only the width. It also clears the pink tint.
    dialog->Edit30->setText("2,5");
    EXPECT_TRUE(dialog->CoordinateEditExit(dialog->Edit30));
    EXPECT_EQ(preview->ViewW, 2.5L);
    EXPECT_EQ(preview->ViewX, x);
    EXPECT_FALSE(dialog->Edit30->styleSheet().contains("255, 225, 225"));
    preview->Stop();
}

TEST_F(OrbitWindow, LeavingTheIterationsClampsThem)
{
    ShowDialogFor();
    // The text left is the iteration spin box's own line edit, as a user would leave it.
    QLineEdit *text = dialog->SpinEdit1->findChild<QLineEdit *>();
    const auto maxIter = [this] { return (long double)preview->GetMaxIter(); };
    // Leaving with 2 raises the value to the minimum 4; 999 is in range and kept.
    CheckLeavingCases({
        {dialog->SpinEdit1, text, "2", "4", maxIter, 4},
        {dialog->SpinEdit1, text, "999", "999", maxIter, 999},
    });
    preview->Stop();
}

TEST_F(OrbitWindow, ResetAndSelectNeverLoopTheErrorBoxOfABadCoordinate)
{
    ShowDialogFor();
    dialog->show();
    dialog->activateWindow();
    QCoreApplication::processEvents();
    // Sends a press and a release to the button's centre as mouse events, so the click arrives as
    // a user's would rather than through QAbstractButton::click.
    auto clickOn = [](QWidget *button) {
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, at, button->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &e);
        }
    };
    const QString shownX = dialog->Edit28->text();
    dialog->Edit28->setFocus();
    dialog->Edit28->setText("1.2.3");
    // Reset puts the shown coordinates back without a word about the text it replaces.
    clickOn(dialog->ResetBtn);
    // Reset replaces the bad text with no prompt, and the shown x comes back.
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_EQ(dialog->Edit28->text(), shownX);
    // Select with a refused text: one error box, the dialog stays; a good text closes it.
    dialog->Edit28->setFocus();
    dialog->Edit28->setText("1.2.3");
    dialog->setResult(-1);
    clickOn(dialog->Button1);
    // The refused text keeps the dialog open, with its result still -1, after one box. The good
    // text "-3" then closes it with OK and no more boxes, and the preview's left edge becomes -3.
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "Error in numeric !");
    EXPECT_EQ(dialog->result(), -1);
    dialog->Edit28->setText("-3");
    clickOn(dialog->Button1);
    EXPECT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(preview->ViewX, -3);
    // Cancel closes with a refused text too.
    dialog->show();
    dialog->Edit29->setFocus();
    dialog->Edit29->setText("x");
    dialog->setResult(-1);
    // Cancel ignores the refused "x" in Edit29. It closes with Rejected and adds no box.
    clickOn(dialog->Button2);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(prompts.calls().size(), 1u);
    dialog->hide();
    preview->Stop();
}

TEST_F(OrbitWindow, TheParameterPlaneMovesTheSeedAndFollowsTheDialog)
{
    ShowDialogFor(); // Hopalong 1: seed and two parameters
    ASSERT_TRUE(dialog->SpeedButton1->isEnabled());
    // The button opens the parameter plane for the preview. Square 0 is the seed, 1 is P1 and 2 is
    // P2; square 3 is hidden for this formula.
    dialog->SpeedButton1->click();
    ASSERT_TRUE(dialog->SpeedButton1->isChecked());
    QPointer<TDragForm> plane = ParameterPlane.data();
    ASSERT_FALSE(plane.isNull());
    EXPECT_EQ(plane->Document, preview);
    EXPECT_FALSE(plane->Squares[0]->isHidden()); // the seed
    EXPECT_FALSE(plane->Squares[1]->isHidden()); // P1
    EXPECT_FALSE(plane->Squares[2]->isHidden()); // P2
    EXPECT_TRUE(plane->Squares[3]->isHidden());

    // Dragging the seed's square sets the preview's seed, and the seed edits show it.
    const long double seedRe = preview->Params.PJreal;
    // Dragging square 0 to (30, 150) on the plane changes the seed's real part. The seed edits
    // then show the new values, formatted with %10.4f and trimmed.
    plane->DragSquareTo(0, 30, 150);
    EXPECT_NE(preview->Params.PJreal, seedRe);
    EXPECT_EQ(dialog->Edit2->text(), FormatTrimmed("%10.4f", preview->Params.PJreal));
    EXPECT_EQ(dialog->Edit3->text(), FormatTrimmed("%10.4f", preview->Params.PJimag));
    // P1's square: the P1 edits.
    plane->DragSquareTo(1, 120, 40);
    EXPECT_EQ(dialog->Edit4->text(), FormatTrimmed("%10.4f", preview->Params.P1real));

    // A value typed into the dialog moves the plane's square.
    dialog->Edit6->setText("1.5");
    // Edit6 is P2's real part, which the plane keeps as PlaneValues[2]. Index 7 of SpinClick steps
    // the seed's imaginary part, and the plane's seed follows.
    dialog->ValueEditExit(dialog->Edit6);
    EXPECT_EQ(plane->PlaneValues[2].real, 1.5L);
    dialog->SpinClick(7, 0.1L); // the seed's imaginary part
    EXPECT_EQ(plane->PlaneValues[0].imag, preview->Params.PJimag);
    // Another formula: the plane shows what it uses (Henon: no seed, P1 only).
    dialog->FormulaListClick(RowOf(510));
    EXPECT_TRUE(plane->Squares[0]->isHidden());
    EXPECT_FALSE(plane->Squares[1]->isHidden());
    EXPECT_TRUE(plane->Squares[2]->isHidden());

    // Closing the plane puts the button up; closing the dialog closes the plane.
    plane->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(dialog->SpeedButton1->isChecked());
    dialog->SpeedButton1->click();
    ASSERT_TRUE(ParameterPlane);
    dialog->FormCloseQuery();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ParameterPlane.isNull() || !ParameterPlane->isVisible());
    preview->Stop();
}

TEST_F(OrbitWindow, EachRowSetsTheJuliaSeedFlagThatTheAtriatixMapReads)
{
    ShowDialogFor();
    // Each row's Seed entry decides JulieSet: a nonzero entry sets it. Henon clears it.
    for (int row = 0; row < kOrbitFormulaCount; ++row) {
        dialog->FormulaListClick(row);
        EXPECT_EQ(preview->Params.JulieSet, OrbitFormulaTable[static_cast<size_t>(row)].Seed != 0) << row;
    }
    dialog->FormulaListClick(RowOf(510));
    EXPECT_FALSE(preview->Params.JulieSet);
    // Atriatix with the row's flag draws another orbit than without it: one step of its map
    // from the same point, with the preview's parameters.
    dialog->FormulaListClick(RowOf(509));
    ASSERT_TRUE(preview->Params.JulieSet);
    // The preview is stopped before its parameters are copied, so no render runs alongside the
    // steps below.
    preview->Stop();
    // Runs one step of the Atriatix map from (0.75, -0.25), using a copy of the preview's
    // parameters. With the flag set, the point lands elsewhere than without it. The same flag
    // gives the same point each time.
    auto step = [&](bool seedFlag) {
        TFormulaParams P = preview->Params;
        P.JulieSet = seedFlag;
        P.OrbitPointX = 0.75;
        P.OrbitPointY = -0.25;
        TRenderRandom random;
        OrbitMaps::Atriatix(P, random, false);
        return std::pair(P.OrbitPointX, P.OrbitPointY);
    };
    EXPECT_NE(step(true), step(false));
    EXPECT_EQ(step(true), step(true));
}

TEST_F(OrbitWindow, ParamsAnimationSeesTheOrbitFormulasParameters)
{
    // Parameter pairs per formula: Hopalong 5 and Henon have one, formula 500 has two, and 3000
    // has four.
    EXPECT_EQ(ParamPairsOfFormula(507), 1); // Hopalong 5
    EXPECT_EQ(ParamPairsOfFormula(500), 2);
    EXPECT_EQ(ParamPairsOfFormula(510), 1);
    EXPECT_EQ(ParamPairsOfFormula(3000), 4);
    // Hopalong 5 with P1 = 1.2 + 3.1i, not in Julia mode: its parameters make the animation.
    doc->Stop();
    doc->SetOrbitFormula(*OrbitFormulaOf(507));
    doc->SetView(507, -7, 7, 13);
    doc->Params.P1real = 1.2f;
    doc->Params.P1imag = 3.1f;
    doc->Params.JulieSet = false;
    WaitForRender(doc);
    // With P1 = 1.2 + 3.1i and JulieSet off, the animation finds parameters to animate, so no "no
    // numeric parameters" prompt may appear.
    SendUmMessage(form->Handle(), UM_PARAMS_ANIMATION);
    for (const auto &c : prompts.calls())
        EXPECT_FALSE(c.text.startsWith("Selected fractal has no numeric parameters")) << c.text.toStdString();
}

TEST_F(OrbitWindow, ZoomButtonsDragAndWheelMoveThePreviewView)
{
    ShowDialogFor();
    ASSERT_EQ(preview->Width, 128);
    // With the 128-pixel preview set 128 units wide, the view spans x from 0 to 128 and y from 0
    // to -128.
    preview->SetCoords(0, 0, 128);
    WaitForRender(preview);
    // Zoom in about the pixel centre (64, 64) = (64, -64): half the width.
    dialog->ZoomButtonClick(1);
    EXPECT_EQ(preview->ViewX, 32);
    EXPECT_EQ(preview->ViewY, -32);
    EXPECT_EQ(preview->ViewW, 64);
    EXPECT_EQ(dialog->Edit30->text(), "64");
    dialog->ZoomButtonClick(2);
    EXPECT_EQ(preview->ViewX, 0);
    EXPECT_EQ(preview->ViewY, 0);
    EXPECT_EQ(preview->ViewW, 128);
    // A width of 127 over 128 pixels gives one unit per pixel, so a pan in pixels equals the same
    // pan in units.
    preview->SetCoords(0, 0, 127); // one unit per pixel for the drag
    WaitForRender(preview);

    // A drag of 2 pixels does not pan; 3 pixels does (one unit per pixel here).
    dialog->PreviewMouseDown(QPoint(50, 50));
    dialog->PreviewMouseMove(QPoint(52, 48));
    EXPECT_EQ(dialog->DragOffset(), QPoint(2, -2));
    dialog->PreviewMouseUp(QPoint(52, 48));
    EXPECT_EQ(preview->ViewX, 0);
    EXPECT_EQ(preview->ViewY, 0);
    dialog->PreviewMouseDown(QPoint(50, 50));
    dialog->PreviewMouseMove(QPoint(53, 50));
    dialog->PreviewMouseUp(QPoint(53, 50));
    EXPECT_EQ(preview->ViewX, -3);
    EXPECT_EQ(preview->ViewY, 0);
    EXPECT_EQ(dialog->Edit28->text(), "-3");
    EXPECT_FALSE(dialog->Dragging());
    WaitForRender(preview);

    // The wheel over the preview: 4 pixels on each side, 8 with Ctrl, 2 with Shift (Shift wins).
    const QPoint over = PreviewGlobal(QPoint(10, 10));
    struct Step
    {
        int delta;
        Qt::KeyboardModifiers mods;
        long double x, w;
    };
    // Each row starts from width 127. +120 takes 4 units from each side (x 4, width 119), and -120
    // adds them (x -4, width 135). Ctrl takes 8 (width 111) and Shift takes 2 (width 123), even
    // together with Ctrl. The top moves by the same amount, so ViewY is -x.
    const Step steps[] = {{120, Qt::NoModifier, 4, 119},
                          {-120, Qt::NoModifier, -4, 135},
                          {120, Qt::ControlModifier, 8, 111},
                          {120, Qt::ShiftModifier, 2, 123},
                          {120, Qt::ControlModifier | Qt::ShiftModifier, 2, 123}};
    for (const Step &s : steps) {
        preview->SetCoords(0, 0, 127);
        ASSERT_TRUE(dialog->MouseWheel(s.delta, s.mods, over));
        EXPECT_EQ(preview->ViewX, s.x);
        EXPECT_EQ(preview->ViewY, -s.x);
        EXPECT_EQ(preview->ViewW, s.w);
        EXPECT_EQ(dialog->Edit30->text(), FloatToText(s.w));
    }
    // A delta of 0 changes nothing; off the preview with the number wheel off neither.
    const long double w = preview->ViewW;
    // A zero delta is refused and leaves the width as it was.
    EXPECT_FALSE(dialog->MouseWheel(0, Qt::NoModifier, over));
    EXPECT_EQ(preview->ViewW, w);
    // The wheel over a value edit steps it as its 0.1 spin button.
    dialog->Edit4->setText("1");
    // Over a value edit, one notch down steps -0.1, like its spin button, so 1 becomes 0.9. With
    // WheelForNumbers off, the wheel is refused there.
    ASSERT_TRUE(dialog->MouseWheel(-120, Qt::NoModifier, dialog->Edit4->mapToGlobal(QPoint(3, 3))));
    EXPECT_EQ(dialog->Edit4->text(), "0.9000");
    MainSettings().WheelForNumbers = false;
    EXPECT_FALSE(dialog->MouseWheel(-120, Qt::NoModifier, dialog->Edit4->mapToGlobal(QPoint(3, 3))));
    EXPECT_EQ(dialog->Edit4->text(), "0.9000");
    preview->Stop();
}

TEST_F(OrbitWindow, ADragThatStoppedTheRenderRestartsItWhenReleasedWithoutAPan)
{
    ShowDialogFor();
    int starts = 0;
    // OnStart counts render starts, so a restart after the drag can be seen.
    preview->OnStart = [&](TCustomFractal *) { ++starts; };
    preview->Params.MaxIter = 100000; // long enough to be running when the drag begins
    preview->Calculate();
    ASSERT_EQ(starts, 1);
    // A one-pixel drag during the render is no pan. The view stays at -7, and the render starts a
    // second time on release.
    dialog->PreviewMouseDown(QPoint(20, 20));
    dialog->PreviewMouseMove(QPoint(21, 20));
    dialog->PreviewMouseUp(QPoint(21, 20));
    EXPECT_EQ(preview->ViewX, -7);
    EXPECT_EQ(starts, 2); // the picture is finished after all
    preview->Stop();
    // The hook and the iteration limit are put back after the test.
    preview->OnStart = nullptr;
    preview->Params.MaxIter = 20;
}

TEST_F(OrbitWindow, ResetRestoresWhatTheDialogShowedAtFirst)
{
    ShowDialogFor();
    // The test changes the formula, a parameter, the iterations and the width. Reset must then
    // bring back what the dialog first showed: formula 500, the window's parameters, 20
    // iterations, width 7, and the seed edits enabled again after Henon disabled them.
    dialog->FormulaListClick(RowOf(510));
    dialog->Edit4->setText("3");
    dialog->ValueEditExit(dialog->Edit4);
    dialog->SpinEdit1->setValue(77);
    dialog->Edit30->setText("2");
    dialog->CoordinateEditExit(dialog->Edit30);
    ASSERT_EQ(preview->GetMaxIter(), 77);

    dialog->ResetBtnClick();
    EXPECT_EQ(preview->GetNumber(), 500);
    EXPECT_EQ(preview->Formula.Number, 500);
    EXPECT_EQ(dialog->FormulaList->currentRow(), RowOf(500));
    EXPECT_EQ(preview->Params.P1real, doc->Params.P1real);
    EXPECT_EQ(preview->GetMaxIter(), 20);
    EXPECT_EQ(dialog->SpinEdit1->value(), 20);
    EXPECT_EQ(preview->ViewW, doc->ViewW);
    EXPECT_EQ(dialog->Edit30->text(), "7");
    EXPECT_TRUE(dialog->Edit2->isEnabled());
    preview->Stop();
}

TEST_F(OrbitWindow, CancelLeavesTheWindowAndOkTakesThePreview)
{
    doc->Comment = "mine";
    doc->Sign.Text = "signed";
    const QByteArray before = doc->SaveStreamBytes();
    // prompts.dialog scripts the modal dialog: the callback acts on the dialog, and its return
    // value becomes the dialog's result.
    prompts.dialog([&](QDialog &d) {
        auto &dlg = static_cast<TSelectOrbit &>(d);
        dlg.FormulaListClick(RowOf(504));
        return int(QDialog::Rejected);
    });
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    // A cancelled dialog leaves the document's saved bytes unchanged and adds no undo step.
    EXPECT_EQ(doc->SaveStreamBytes(), before);
    EXPECT_EQ(form->UndoIndex, -1);
    EXPECT_FALSE(preview->IsRunning()); // closing stopped the preview

    prompts.dialog([&](QDialog &d) {
        auto &dlg = static_cast<TSelectOrbit &>(d);
        EXPECT_EQ(dlg.FormulaList->currentRow(), RowOf(500)); // every showing starts from the window
        dlg.FormulaListClick(RowOf(504));
        dlg.SpinEdit1->setValue(30);
        return int(QDialog::Accepted);
    });
    // OK copies the preview into the window, giving formula 504 and 30 iterations. The comment and
    // the signature go back to defaults. One undo step is added at index 0, and the status bar
    // shows MI=30.
    SendUmMessage(form->Handle(), UM_SELECT_FRACTAL);
    WaitForRender(doc);
    EXPECT_EQ(doc->GetNumber(), 504);
    EXPECT_EQ(doc->Formula.Number, 504);
    EXPECT_EQ(doc->GetMaxIter(), 30);
    EXPECT_EQ(doc->Comment, "");
    EXPECT_EQ(doc->Sign.Text, DefaultSignOptions.Text);
    EXPECT_EQ(form->UndoIndex, 0);
    EXPECT_EQ(host.panels.value(kStatusPanelIterations), "MI=30");
    EXPECT_TRUE(host.hints.value(kStatusPanelSpotInfo).startsWith("The hint over this panel"));
    // One undo step brings the window's document back.
    form->Undo();
    EXPECT_EQ(doc->GetNumber(), 500);
    EXPECT_EQ(doc->Comment, "mine");
}

// ---- through the main window --------------------------------------------------------------------

namespace {

class OrbitMain : public MainWindowTest
{
protected:
    // A thread manager is made only when none exists yet. New windows use 24 by 24 images.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        if (!ThreadManager())
            InitThreadManager();
        NewMainForm();
        DefaultImageWidth = DefaultImageHeight = 24;
    }
    // Opens an orbit window through the "tbNewOrbit" command. A missing or disabled command, or an
    // active window that is not an orbit window, gives nullptr. Otherwise it waits for the first
    // render.
    T_OrbitaForm *NewOrbit()
    {
        QAction *fresh = form->Command("tbNewOrbit");
        if (!fresh || !fresh->isEnabled())
            return nullptr;
        fresh->trigger();
        auto *w = dynamic_cast<T_OrbitaForm *>(form->ActiveFractalForm());
        if (w)
            WaitForRender(w->Fractal.get());
        return w;
    }
};

} // namespace

TEST_F(OrbitMain, NewOrbitaRendersAndSwitchesTheCommands)
{
    EXPECT_EQ(form->Command("tbNewOrbit")->text(), "New orbita");
    T_OrbitaForm *w = NewOrbit();
    ASSERT_NE(w, nullptr);
    TOrbitFractal *d = w->OrbitDocument();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->IsRunning());
    // Something was drawn: not every pixel has the first pixel's colour.
    const QImage image = d->ToImage();
    ASSERT_FALSE(image.isNull());
    // Compares every pixel with the first one and stops at the first pixel that differs.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y)
        for (int x = 0; x < image.width() && !varied; ++x)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);
    EXPECT_EQ(w->CurrentIconName(), "N1_ORBITNORMAL");
    // With an orbit window active, smoothing, the Julia window and anti-aliasing are off, while
    // animation 2 and colour control stay on.
    EXPECT_FALSE(form->Command("tbSmooth")->isEnabled());
    EXPECT_FALSE(form->Command("tbJuliaWind")->isEnabled());
    EXPECT_FALSE(form->Command("tbAntiAlias1")->isEnabled());
    EXPECT_TRUE(form->Command("tbAnim2")->isEnabled());
    EXPECT_TRUE(form->Command("tbColorCtrl")->isEnabled());
}

TEST_F(OrbitMain, SavedFroSpotReopensAsTheSameOrbit)
{
    T_OrbitaForm *w = NewOrbit();
    ASSERT_NE(w, nullptr);
    TOrbitFractal *d = w->OrbitDocument();
    // Formula 506, with a view and a P1 that differ from the defaults, so reopening must bring
    // back each of them.
    d->SetOrbitFormula(OrbitFormulaTable[static_cast<size_t>(RowOf(506))]);
    d->SetView(506, -9.5L, 8.25L, 19);
    d->Params.P1real = 0.75f;
    WaitForRender(d);
    const QString path = dir.filePath("feather.fro");
    // prompts.file answers the save dialog with this path.
    prompts.file(path);
    SendUmMessage(w->Handle(), UM_SAVE_SPOT, 2);
    ASSERT_TRUE(QFile::exists(path));

    TCustomFractalForm *opened = form->OpenFile(path);
    ASSERT_NE(opened, nullptr);
    auto *o = dynamic_cast<T_OrbitaForm *>(opened);
    ASSERT_NE(o, nullptr);
    WaitForRender(o->Fractal.get());
    TOrbitFractal *e = o->OrbitDocument();
    EXPECT_EQ(e->GetNumber(), 506);
    EXPECT_EQ(e->Formula.Number, 506);
    EXPECT_EQ(e->ViewX, -9.5L);
    EXPECT_EQ(e->ViewY, 8.25L);
    EXPECT_EQ(e->ViewW, 19);
    EXPECT_EQ(e->Params.P1real, 0.75f);
    EXPECT_FALSE(o->Modified);
    // A ".frs" spot with an orbit number opens in an orbit window too.
    const QString frs = dir.filePath("feather.frs");
    // The same document is saved as ".frs", and FormKindForFile still picks the orbit kind for it.
    e->SaveToFile(frs, e->Width, e->Height);
    EXPECT_EQ(TMVMainForm::FormKindForFile(frs), TDocumentKind::Orbit);
    auto *viaFrs = dynamic_cast<T_OrbitaForm *>(form->OpenFile(frs));
    ASSERT_NE(viaFrs, nullptr);
    WaitForRender(viaFrs->Fractal.get());
    EXPECT_EQ(viaFrs->OrbitDocument()->GetNumber(), 506);
}

TEST_F(OrbitMain, RecoveryOfAnOrbitWindowReopensAsAnOrbitWindow)
{
    T_OrbitaForm *w = NewOrbit();
    ASSERT_NE(w, nullptr);
    TOrbitFractal *d = w->OrbitDocument();
    d->SetOrbitFormula(OrbitFormulaTable[static_cast<size_t>(RowOf(510))]);
    d->SetView(510, -2.2L, 2.2L, 4.4L);
    WaitForRender(d);
    // Resizing to 40 by 30 shows that recovery keeps the image size, not only the stream.
    SendUmMessage(w->Handle(), UM_SET_IMAGE_SIZE, 40, 30);
    WaitForRender(d);
    ASSERT_EQ(d->Width, 40);
    const long double x = d->ViewX, y = d->ViewY, width = d->ViewW;
    d->Comment = "orbit work";
    // UM_CHANGED writes the recovery stream under the orbit window's own stem, with the image size
    // in a text file beside it.
    SendUmMessage(w->Handle(), UM_CHANGED);
    const QString folder = RecoveryFolder();
    ASSERT_TRUE(QFile::exists(folder + "recovery_orbit.sav"));
    EXPECT_FALSE(QFile::exists(folder + "recovery.sav")); // never offered to an escape-time window
    auto read = [&](const QString &name) {
        QFile f(folder + name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray stream = read("recovery_orbit.sav"), size = read("recovery_orbit.size");
    EXPECT_EQ(size, "40 30\n"); // the image size beside the stream
    // Modified is cleared before the delete. The saved bytes are written back afterwards, so the
    // offer below finds them whatever the delete did to the folder.
    w->Modified = false;
    delete w;
    WriteBytes(folder + "recovery_orbit.sav", stream);
    WriteBytes(folder + "recovery_orbit.size", size);

    const size_t windows = form->FractalWindows().size();
    // With the offer answered Yes, exactly one window is added. It must be an orbit window with
    // the same formula, comment, size and framing, marked as modified.
    prompts.answer(PromptAnswer::Yes);
    form->OfferRecovery();
    ASSERT_EQ(form->FractalWindows().size(), windows + 1);
    auto *r = dynamic_cast<T_OrbitaForm *>(form->FractalWindows().last());
    ASSERT_NE(r, nullptr);
    WaitForRender(r->Fractal.get());
    EXPECT_EQ(r->OrbitDocument()->GetNumber(), 510);
    EXPECT_EQ(r->OrbitDocument()->Formula.Number, 510);
    EXPECT_EQ(r->Fractal->Comment, "orbit work");
    EXPECT_TRUE(r->Modified);
    // At the image size it had, with the same framing.
    EXPECT_EQ(r->Fractal->Width, 40);
    EXPECT_EQ(r->Fractal->Height, 30);
    EXPECT_EQ(r->Fractal->ViewX, x);
    EXPECT_EQ(r->Fractal->ViewY, y);
    EXPECT_EQ(r->Fractal->ViewW, width);
    r->Modified = false;
    delete r;

    // A damaged size file: the default size, as without one.
    WriteBytes(folder + "recovery_orbit.sav", stream);
    // A size of "40 x" cannot be read, so the window gets the default width 24.
    WriteBytes(folder + "recovery_orbit.size", "40 x\n");
    prompts.answer(PromptAnswer::Yes);
    form->OfferRecovery();
    auto *fallback = dynamic_cast<T_OrbitaForm *>(form->FractalWindows().last());
    ASSERT_NE(fallback, nullptr);
    WaitForRender(fallback->Fractal.get());
    EXPECT_EQ(fallback->Fractal->Width, 24);
}

TEST_F(OrbitMain, OpenAsNewMakesAnotherOrbitWindowFromThePreview)
{
    T_OrbitaForm *w = NewOrbit();
    ASSERT_NE(w, nullptr);
    w->Fractal->Comment = "source";
    T_OrbitaForm *made = nullptr;
    // The dialog switches to 508, and AsNewBtnClick opens one more window from the preview. The
    // new window is found as the one that is not w, and then the dialog is cancelled.
    prompts.dialog([&](QDialog &d) {
        auto &dlg = static_cast<TSelectOrbit &>(d);
        dlg.FormulaListClick(RowOf(508));
        const auto before = form->FractalWindows().size();
        dlg.AsNewBtnClick();
        EXPECT_EQ(form->FractalWindows().size(), before + 1);
        for (TCustomFractalForm *f : form->FractalWindows())
            if (f != w)
                made = dynamic_cast<T_OrbitaForm *>(f);
        return int(QDialog::Rejected);
    });
    SendUmMessage(w->Handle(), UM_SELECT_FRACTAL);
    ASSERT_NE(made, nullptr);
    WaitForRender(made->Fractal.get());
    EXPECT_EQ(made->OrbitDocument()->GetNumber(), 508);
    // The new window starts with an empty comment.
    EXPECT_EQ(made->Fractal->Comment, "");
    EXPECT_EQ(w->OrbitDocument()->GetNumber(), 500); // the dialog was cancelled
}
