// The "User formula" and plug-in pages of the formula selection dialog, offscreen: the default
// text and its file, the keyword colours, compiling into the preview, the commands' page
// guard, the horizontal scroll bar, the help file, and the plug-in list.
#include "app/formulaform.h"
#include "app/lockkeys.h"
#include "tests/support/scriptedprompts.h"
#include "app/formulahighlighter.h"
#include "app/profilefolder.h"
#include "app/quathelpform.h"
#include "app/paintpanel.h"
#include "app/pluginpage.h"
#include "app/selectform.h"
#include "app/userformulapage.h"
#include "engine/compilercheck.h"
#include "engine/compilewindow.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/libmanager.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "app/mainsettings.h"
#include "plugin/vardok01.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "tests/app/selectiondialogtest.h"
#include "tests/testpaths.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// If the file cannot be opened, the fatal assertion ends only this helper. The calling test keeps
// running.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Works on the dialog's user formula page and plug-in page. The page folders point inside the
// fixture's temporary directory, so saves and help lookups never reach real folders.
class UserFormulaPages : public SelectionDialogTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first; if it fails, this SetUp stops before the dialog is used.
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(SetUpDialog(30));
        page = dlg->UserPage;
        plug = dlg->PluginPage;
        // The trailing slash matters because file names such as "default.frm" are appended
        // directly to these folders.
        page->ProfileDir = dir.path() + "/profile/";
        page->ProgramDir = dir.path() + "/program/";
        QDir().mkpath(page->ProfileDir);
        QDir().mkpath(page->ProgramDir);
        // HScroll is global state that HScrollClick changes. It is saved here and restored in
        // TearDown so later tests see the old setting.
        savedHScroll = HScroll;
    }
    void TearDown() override
    {
        HScroll = savedHScroll;
        SelectionDialogTest::TearDown();
    }
    // Stops the preview before setting formula 0 and the view, so no render runs while they
    // change. It then shows the dialog and waits for its render before switching tabs.
    // TabbedNotebook1Change is called explicitly after setCurrentIndex, and the second wait covers
    // the render that the page change starts.
    void ShowPage(int index)
    {
        d->Stop();
        d->Params.Number = 0;
        d->ViewX = -2.5L;
        d->ViewY = 1.5L;
        d->ViewW = 3;
        dlg->FormShow();
        WaitForRender(d);
        dlg->TabbedNotebook1->setCurrentIndex(index);
        dlg->TabbedNotebook1Change();
        WaitForRender(d);
    }
    // Keeps only the text of message prompts; other recorded prompt kinds are dropped.
    std::vector<QString> Messages() const
    {
        std::vector<QString> out;
        for (const auto &c : prompts.calls())
            if (c.kind == ScriptedPrompts::Call::Message)
                out.push_back(c.text);
        return out;
    }

    TUserFormulaPage *page = nullptr;
    TPluginPage *plug = nullptr;
    bool savedHScroll = false;
};

TEST(DefaultFormulaText, TemplateProfileFileFirstThenProgramFile)
{
    QTemporaryDir tmp;
    const QString profile = tmp.path() + "/profile/", program = tmp.path() + "/program/";
    QDir().mkpath(profile);
    QDir().mkpath(program);

    // Neither folder has the file: the built-in template, padding included.
    const QStringList t = DefaultFormulaLines(profile, program);
    // A fatal check here keeps the fixed indexes below within the list.
    ASSERT_EQ(t.size(), 24);
    EXPECT_EQ(t[0], "  // -declaration of the local temporary variables");
    EXPECT_EQ(t[2], "Begin                         ");
    EXPECT_EQ(t[3], "  // -\"julia\" flag            ");
    EXPECT_EQ(t[6], QString(30, ' '));
    EXPECT_EQ(t[13], "  Z:=CAdd(CSqr(Z),C);  // mandelbrot");
    EXPECT_EQ(t[17], "  // user-defined bailout test:");
    EXPECT_EQ(t[20], "//If x*x+y*y>4 Then begin      ");
    EXPECT_EQ(t[22], "//end;                         ");
    EXPECT_EQ(t[23], "End;");
    // Rows 0, 1, 13 and 23 are not padded, so they are left out of the width check.
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16})
        EXPECT_EQ(t[i].size(), 30) << i;
    for (int i = 17; i <= 22; ++i)
        EXPECT_EQ(t[i].size(), 31) << i;

    // The program folder's file, with DOS line ends; then the profile's file wins.
    WriteFile(program + "default.frm", "Begin\r\n  Z:=C;\r\nEnd;\r\n");
    EXPECT_EQ(DefaultFormulaLines(profile, program), (QStringList{"Begin", "  Z:=C;", "End;"}));
    // An empty line in the middle is saved and read back as an empty entry.
    ASSERT_TRUE(SaveDefaultFormula(profile, {"  mine", "", "End;"}));
    EXPECT_EQ(DefaultFormulaLines(profile, program), (QStringList{"  mine", "", "End;"}));
    // The program folder's file is left as it was.
    QFile f(program + "default.frm");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Begin\r\n  Z:=C;\r\nEnd;\r\n"));
}

// Keywords match as whole words in any letter case and come in three colours. "cadd2" and "add"
// are only parts of a keyword. A string with a space, or an empty string, is not a single token
// and gets no colour.
TEST(FormulaHighlighter, WholeWordsInAnyCase)
{
    const struct { const char *token; bool coloured; QColor colour; } cases[] = {
        {"CAdd", true, QColor(128, 0, 0)},   {"cadd", true, QColor(128, 0, 0)},
        {"CADD", true, QColor(128, 0, 0)},   {"csin_zzv", true, QColor(128, 0, 0)},
        {"cadd2", false, {}},                {"add", false, {}},
        {"julia", true, QColor(255, 0, 0)},  {"Iter_Number", true, QColor(255, 0, 0)},
        {"EndLoop", true, QColor(255, 0, 0)}, {"TComplex", true, QColor(0, 0, 255)},
        {"Z", false, {}},                    {"", false, {}},
        {"cadd csub", false, {}},
    };
    // The returned colour is compared only for rows that expect one.
    for (const auto &c : cases) {
        QColor got;
        EXPECT_EQ(FormulaTokenColour(c.token, got), c.coloured) << c.token;
        if (c.coloured) {
            EXPECT_EQ(got, c.colour) << c.token;
        }
    }
}

// ClearClick loads the default text. SkeletonClick saves the current lines to the profile folder
// only and reports it in one message. After that, ClearClick loads the saved lines instead of the
// built-in template.
TEST_F(UserFormulaPages, ClearSaveAndClearAgain)
{
    ShowPage(1);
    page->Memo2->setPlainText("something");
    page->ClearClick();
    EXPECT_EQ(page->Lines(), DefaultUserFormulaText());

    page->SetLines({"  // mine", "  Z:=CSqr(Z);"});
    page->SkeletonClick();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Current code saved to \"default.frm\" file !");
    EXPECT_TRUE(QFile::exists(page->ProfileDir + "default.frm"));
    EXPECT_FALSE(QFile::exists(page->ProgramDir + "default.frm"));
    // The memo is emptied first, so the lines seen afterwards can only have come from ClearClick.
    page->Memo2->clear();
    page->ClearClick();
    EXPECT_EQ(page->Lines(), (QStringList{"  // mine", "  Z:=CSqr(Z);"}));
}

// Writing under a path whose folder is really a file fails. The single message then differs from
// the success text and carries the error icon.
TEST_F(UserFormulaPages, SaveThatFailsSaysSo)
{
    ShowPage(1);
    WriteFile(dir.path() + "/afile", "x");
    page->ProfileDir = dir.path() + "/afile/"; // a file where the folder should be
    page->SetLines({"x"});
    page->SkeletonClick();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0], "Current code saved to \"default.frm\" file !");
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
}

// With page 0 active, all four commands do nothing. The text stays, no prompt appears, the formula
// number stays 0, and no file is written.
TEST_F(UserFormulaPages, CommandsActOnlyOnTheirPage)
{
    ShowPage(0);
    page->Memo2->setPlainText("keep");
    page->ClearClick();
    page->SkeletonClick();
    page->HelpClick();
    page->CompileClick();
    EXPECT_EQ(page->Memo2->toPlainText(), "keep");
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_EQ(d->GetNumber(), 0);
    EXPECT_FALSE(QFile::exists(page->ProfileDir + "default.frm"));
}

// Blank text changes neither the view nor FormulaText. A real text sets FormulaText and formula
// number 3000, and resets the view to -2, 2, 4 with edits 28 to 30 showing it, even when the same
// text is compiled again. With CheckBox5 checked, the view is kept.
TEST_F(UserFormulaPages, CompileSetsTheTextAndTheView)
{
    ShowPage(1);
    // An empty (blank) text does nothing.
    page->Memo2->setPlainText("   \n  ");
    d->ViewX = 1;
    page->CompileClick();
    EXPECT_EQ(d->ViewX, 1);
    EXPECT_NE(d->FormulaText, (QStringList{"   ", "  "}));

    const QStringList text{"Begin", "  Z:=CAdd(CSqr(Z),C);", "  SetResult(x,y, Z);", "End;"};
    page->SetLines(text);
    for (int round = 0; round < 2; ++round) { // the same text again still resets the view
        // The preview is stopped before the view fields are set and again after the compile, so
        // the checks read settled values.
        d->Stop();
        d->ViewX = 0.5L; d->ViewY = 0.25L; d->ViewW = 0.125L;
        page->CompileClick();
        d->Stop();
        EXPECT_EQ(d->FormulaText, text);
        EXPECT_EQ(d->GetNumber(), 3000);
        EXPECT_EQ(d->ViewX, -2); EXPECT_EQ(d->ViewY, 2); EXPECT_EQ(d->ViewW, 4);
        EXPECT_EQ(dlg->Edit28->text(), FloatToText(-2));
        EXPECT_EQ(dlg->Edit29->text(), FloatToText(2));
        EXPECT_EQ(dlg->Edit30->text(), FloatToText(4));
    }
    // " const: " keeps the view.
    dlg->CheckBox5->setChecked(true);
    d->ViewX = 0.5L; d->ViewY = 0.25L; d->ViewW = 0.125L;
    page->CompileClick();
    d->Stop();
    EXPECT_EQ(d->ViewX, 0.5L); EXPECT_EQ(d->ViewY, 0.25L); EXPECT_EQ(d->ViewW, 0.125L);
    // Waits for the last compile's render before the fixture's teardown.
    WaitForRender(d);
}

// Each HScrollClick flips the global HScroll, the button's check and the memo's wrap mode
// together. Help without compiler.htm gives one message naming the absolute path it looked for.
TEST_F(UserFormulaPages, HScrollToggleAndHelpWithoutItsFile)
{
    ShowPage(1);
    HScroll = false;
    page->HScrollClick();
    EXPECT_TRUE(HScroll);
    EXPECT_TRUE(page->tbHScroll->isChecked());
    EXPECT_EQ(page->Memo2->lineWrapMode(), QPlainTextEdit::NoWrap);
    page->HScrollClick();
    EXPECT_FALSE(HScroll);
    EXPECT_FALSE(page->tbHScroll->isChecked());
    EXPECT_EQ(page->Memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    page->HelpClick();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "File " + QDir(page->ProgramDir).absoluteFilePath("compiler.htm") +
                                 " does not exist.\nNo help available !");
}

// The Window action is the second of the four toolbar actions and is not in the editor popup.
// Without make.pif, its checked state lives in the profile and starts checked. With make.pif, a
// nonzero byte 99 shows as checked, and a click rewrites only that byte.
TEST_F(UserFormulaPages, WindowToggleKeepsItsSettingOnAnyPage)
{
    const QList<QAction *> bar = page->ToolBar2->actions();
    ASSERT_EQ(bar.size(), 4);
    EXPECT_EQ(bar[1], page->tbWindow);
    EXPECT_EQ(page->tbWindow->text(), "Window");
    EXPECT_EQ(page->tbWindow->toolTip(), "Control the compilation window:");
    EXPECT_FALSE(page->EditorPopup->actions().contains(page->tbWindow));

    // Without make.pif: the profile keeps it, also while another page is active.
    page->LoadWindowSetting();
    EXPECT_TRUE(page->tbWindow->isEnabled());
    EXPECT_TRUE(page->tbWindow->isChecked()); // closes by itself unless set otherwise
    ShowPage(0);
    // The toggle works while page 0 is active, and its new state is written to the profile at
    // once.
    page->tbWindow->trigger();
    EXPECT_FALSE(page->tbWindow->isChecked());
    EXPECT_FALSE(ReadCompileWindow(page->ProgramDir, page->ProfileDir).ClosesByItself);

    // With make.pif: its byte 99 shows through and a click writes the whole byte.
    QByteArray pif(120, char(0x33));
    pif[99] = char(0xFF);
    WriteFile(page->ProgramDir + "make.pif", pif);
    page->LoadWindowSetting();
    EXPECT_TRUE(page->tbWindow->isChecked());
    page->tbWindow->trigger();
    EXPECT_FALSE(page->tbWindow->isChecked());
    QFile f(page->ProgramDir + "make.pif");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    pif[99] = 0;
    EXPECT_EQ(f.readAll(), pif);
    // The profile's setting still holds the false written earlier, so the make.pif click did not
    // touch it.
    EXPECT_FALSE(ReadCompileWindow(QString(), page->ProfileDir).ClosesByItself); // the profile's is left
}

// The list holds 50 formulas, and from row 12 on the printed numbers skip ahead ("18.)" at row
// 12). ST_Number follows the row index, not the printed number. Copying puts the name on the
// clipboard without its number prefix. Choosing a row resets the view to -4, 4, 8 and puts the
// row's text at the end of the tooltip.
TEST_F(UserFormulaPages, PluginListCopyAndChoose)
{
    QListWidget *list = plug->ListBox2;
    ASSERT_EQ(list->count(), 50);
    EXPECT_EQ(list->item(0)->text(), "00.) z=z*z+c, M-set");
    EXPECT_EQ(list->item(5)->text(), "05.) twister weed");
    EXPECT_EQ(list->item(11)->text(), "11.) nova variation 3");
    EXPECT_EQ(list->item(12)->text(), "18.) z=z-(z*z1+z1*c-z+c-zsin)/(3*z1+2*c*z-1-zcos)");
    EXPECT_EQ(list->item(49)->text(), "55.) z = z-(z3*zsin-z)/(4*z2*zcos-z*zcos*c)");

    ShowPage(2);
    list->setCurrentRow(5);
    WaitForRender(d);
    plug->CopyFormulaClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "twister weed");

    // A click: ST_Number, the default view and its edits, the hint.
    d->Stop();
    d->ViewX = 1; d->ViewY = 1; d->ViewW = 1;
    list->setCurrentRow(17);
    d->Stop();
    EXPECT_EQ(d->Params.ST_Number, 17);
    EXPECT_EQ(d->ViewX, -4); EXPECT_EQ(d->ViewY, 4); EXPECT_EQ(d->ViewW, 8);
    EXPECT_EQ(dlg->Edit30->text(), FloatToText(8));
    EXPECT_TRUE(list->toolTip().endsWith(list->item(17)->text()));

    // With " const: " the view stays.
    dlg->CheckBox5->setChecked(true);
    d->ViewX = 1; d->ViewY = 1; d->ViewW = 1;
    list->setCurrentRow(30);
    d->Stop();
    EXPECT_EQ(d->Params.ST_Number, 30);
    EXPECT_EQ(d->ViewW, 1);
    WaitForRender(d);
}

// A left click on the formula that is chosen already: the view goes back to -4, 4, 8 and the
// preview renders once; with " const: " the view stays. A click on another row renders once too.
TEST_F(UserFormulaPages, AClickOnTheChosenPluginFormulaResetsTheViewAndRenders)
{
    // The dialog is shown so the list is laid out and the item rectangles give real click points.
    // The render counter is hooked after the first selection, so only renders caused by the clicks
    // are counted.
    QListWidget *list = plug->ListBox2;
    ShowPage(2);
    dlg->show();
    list->setCurrentRow(5);
    WaitForRender(d);
    // Sends a press and a release at the centre of the row, as a real left click does.
    const auto click = [list](int row) {
        const QPoint p = list->visualItemRect(list->item(row)).center();
        Mouse(list->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, p);
        Mouse(list->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, p);
    };
    int renders = 0;
    CountRenders(d, renders);
    d->ViewX = 1; d->ViewY = 1; d->ViewW = 1;
    click(5);
    WaitForRender(d);
    EXPECT_EQ(list->currentRow(), 5);
    EXPECT_EQ(d->Params.ST_Number, 5);
    EXPECT_EQ(d->ViewX, -4); EXPECT_EQ(d->ViewY, 4); EXPECT_EQ(d->ViewW, 8);
    EXPECT_EQ(dlg->Edit30->text(), FloatToText(8));
    EXPECT_EQ(renders, 1);

    dlg->CheckBox5->setChecked(true);
    d->ViewX = 1; d->ViewY = 1; d->ViewW = 1;
    click(5);
    WaitForRender(d);
    EXPECT_EQ(d->ViewW, 1);
    EXPECT_EQ(renders, 2);

    click(7);
    WaitForRender(d);
    EXPECT_EQ(d->Params.ST_Number, 7);
    EXPECT_EQ(renders, 3);
    dlg->hide();
}

} // namespace

namespace {

// Points the global ProfileFolder at a temporary directory, so the form's bounds go to a throwaway
// fractal.ini. Opens the editor on a copy of a separate source edit. The form is destroyed before
// the old folder is restored.
class FormulaForm_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedProfile = ProfileFolder;
        ProfileFolder = dir.path() + "/";
        source.setPlainText("Begin\nEnd;");
        form.reset(TFormulaForm::CreateForEditor(&source));
    }
    void TearDown() override
    {
        form.reset();
        ProfileFolder = savedProfile;
    }
    // Inserts at the memo's current cursor, which the tests expect at the start: typing "new "
    // gives "new Begin\nEnd;".
    void Type(const QString &text) { form->Memo1->textCursor().insertText(text); }

    QTemporaryDir dir;
    QString savedProfile;
    QPlainTextEdit source;
    std::unique_ptr<TFormulaForm> form;
    ScriptedPrompts prompts;
};

// The form opens on a copy of the source, titled and 200 x 200 when the ini has no [CoordForm]
// section. The line and symbol panel counts the line break, so "Begin\nEnd;" shows 10 symbols.
// Typing marks the form modified and updates the cursor position panel, but the source changes
// only on save.
TEST_F(FormulaForm_, OpensOnACopyWithItsStatusAndDefaultBounds)
{
    EXPECT_EQ(form->windowTitle(), "Formula editor");
    EXPECT_EQ(form->Memo1->toPlainText(), "Begin\nEnd;");
    EXPECT_EQ(form->geometry(), QRect(0, 0, 200, 200)); // no [CoordForm] yet
    EXPECT_EQ(form->Panels[1]->text(), "");
    EXPECT_EQ(form->Panels[2]->text(), "Insert");
    EXPECT_EQ(form->Panels[5]->text(), "Lines:    2  Symbols:   10");
    Type("x");
    EXPECT_EQ(form->Panels[1]->text(), "Modified");
    EXPECT_EQ(form->Panels[0]->text(), "    2:    1");
    EXPECT_EQ(source.toPlainText(), "Begin\nEnd;"); // a copy until saved

    // Closing without changes asks nothing; the bounds are written at once.
    form->FormShow();
    // Rejecting without changes shows no prompt, and the width is still written to [CoordForm].
    form->reject();
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    IniFile ini(ProfileFolder + "fractal.ini");
    EXPECT_EQ(ini.readInteger("CoordForm", "Width", -1), 200);
    EXPECT_EQ(source.toPlainText(), "Begin\nEnd;");
}

// FormCloseQuery asks one Yes/No/Cancel question when the text has changed. Cancel keeps the form
// open, No closes without copying, and Yes closes and copies back to the source. Each round resets
// the source, and FormShow must reload the copy, or the memo would read "new new Begin".
TEST_F(FormulaForm_, TheSaveQuestion)
{
    const struct { PromptAnswer answer; bool closes; bool copied; } cases[] = {
        {PromptAnswer::Cancel, false, false},
        {PromptAnswer::No, true, false},
        {PromptAnswer::Yes, true, true},
    };
    for (const auto &c : cases) {
        // A fresh ScriptedPrompts per round scripts that round's answer and counts only its calls.
        ScriptedPrompts p;
        p.answer(c.answer);
        source.setPlainText("Begin\nEnd;");
        form->FormShow();
        Type("new ");
        EXPECT_EQ(form->FormCloseQuery(), c.closes);
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(p.calls()[0].caption, "Formula editor");
        EXPECT_EQ(p.calls()[0].text, "Text of the formula was changed. Do you want to save changes ?");
        EXPECT_EQ(p.calls()[0].icon, PromptIcon::Question);
        EXPECT_EQ(p.calls()[0].buttons, PromptButtons::YesNoCancel);
        EXPECT_EQ(source.toPlainText(), c.copied ? "new Begin\nEnd;" : "Begin\nEnd;");
        EXPECT_EQ(form->Memo1->toPlainText(), "new Begin\nEnd;"); // Cancel keeps the edited text
    }
    // "&Save" copies back without asking.
    ScriptedPrompts p;
    source.setPlainText("Begin\nEnd;");
    form->FormShow();
    Type("saved ");
    // SaveClick copies the text and accepts the dialog without asking.
    form->SaveClick();
    EXPECT_TRUE(p.calls().empty());
    EXPECT_EQ(source.toPlainText(), "saved Begin\nEnd;");
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// Every road that closes the window with a changed text asks once: the close box, "&Cancel",
// Esc and the menu's "Close". No closes without copying, Cancel keeps the window open.
TEST_F(FormulaForm_, EveryRoadOutAsksOnce)
{
    // The four ways out are the close box, the Cancel button, Esc sent to the memo, and the Close
    // menu action. Each must ask exactly once; the form stays visible only on Cancel, and the
    // source keeps its text on both answers.
    const std::pair<const char *, std::function<void(TFormulaForm &)>> roads[] = {
        {"close box", [](TFormulaForm &f) { f.close(); }},
        {"Cancel", [](TFormulaForm &f) { f.CancelButton->click(); }},
        {"Esc",
         [](TFormulaForm &f) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(f.Memo1, &esc);
         }},
        {"Close", [](TFormulaForm &f) { f.mnClose->trigger(); }},
    };
    for (const auto &[name, road] : roads) {
        for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::No}) {
            ScriptedPrompts p;
            p.answer(answer);
            source.setPlainText("Begin\nEnd;");
            form->FormShow();
            form->show();
            Type("new ");
            road(*form);
            EXPECT_EQ(p.calls().size(), 1u) << name;
            EXPECT_EQ(form->isVisible(), answer == PromptAnswer::Cancel) << name;
            EXPECT_EQ(source.toPlainText(), "Begin\nEnd;") << name;
            // Hidden again so the next round starts from the same state before show().
            form->hide();
        }
    }
}

// Insert switches between insert and overwrite, and the mode panel follows.
TEST_F(FormulaForm_, InsertSwitchesToOverwrite)
{
    // The helper sends a key press with its text straight to the memo. In overwrite mode, X
    // replaces the B of "Begin"; after switching back, Y is inserted before the e.
    form->Memo1->moveCursor(QTextCursor::Start);
    const auto press = [this](int key, const QString &text = {}) {
        QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(form->Memo1, &k);
    };
    press(Qt::Key_Insert);
    EXPECT_TRUE(form->Memo1->overwriteMode());
    EXPECT_EQ(form->Panels[2]->text(), "Overwrite");
    press(Qt::Key_X, "X");
    EXPECT_EQ(form->Memo1->toPlainText(), "Xegin\nEnd;");
    press(Qt::Key_Insert);
    EXPECT_FALSE(form->Memo1->overwriteMode());
    EXPECT_EQ(form->Panels[2]->text(), "Insert");
    press(Qt::Key_Y, "Y");
    EXPECT_EQ(form->Memo1->toPlainText(), "XYegin\nEnd;");
}

// Tabs stop at columns 3 and 5 and then every 2; the margin line stands after column 37; a
// first use opens 200 x 200 however wide the status bar is.
TEST_F(FormulaForm_, TabStopsMarginAndFirstSize)
{
    // A tab after 0, 4, 6 and 8 characters is expected to reach columns 3, 5, 7 and 9. The cursor
    // is put just before each line's last letter, which starts at the tab stop. The check is in
    // character widths within one pixel, which holds because the font is fixed pitch.
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(200, 200));
    TFormulaMemo *memo = form->Memo1;
    memo->setPlainText("\tA\nabcd\tB\nabcdef\tC\nabcdefgh\tD");
    const qreal cw = QFontMetricsF(memo->font()).horizontalAdvance(QLatin1Char(' '));
    EXPECT_DOUBLE_EQ(QFontMetricsF(memo->font()).horizontalAdvance(QLatin1Char('m')), cw); // fixed pitch
    // The x of the document's first position is the origin that the columns are measured from.
    const qreal left = memo->cursorRect(QTextCursor(memo->document())).left();
    const int columns[] = {3, 5, 7, 9};
    for (int line = 0; line < 4; ++line) {
        QTextCursor c(memo->document()->findBlockByNumber(line));
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::Left);
        EXPECT_NEAR(memo->cursorRect(c).left() - left, columns[line] * cw, 1.0) << line;
    }
    // The margin line is expected near kRightMargin character widths from that origin, within two
    // pixels.
    EXPECT_NEAR(memo->RightMarginX() - left, TFormulaMemo::kRightMargin * cw, 2.0);
    form->hide();
}

// Which modifier Num Lock sets, from the server's maps: found under any of its keycodes and
// symbols; a keycode outside the keyboard map (a damaged reply) is skipped.
TEST(LockKeys, NumLockModifierFromTheServersMaps)
{
    // The keysym table has 2 entries for each of 4 keycodes starting at 8, so keycode 10 owns
    // entries 4 and 5, and keycode 11 owns entries 6 and 7. A keycode found in modifier row i
    // gives mask 1 << i: row 4 gives 0x10 and row 1 gives 0x02. Keycode 200 lies past 8 + 4 and
    // yields 0.
    const int minKeycode = 8, count = 4, perKeycode = 2;
    const unsigned keysyms[count * perKeycode] = {0x61, 0x41, 0xffe1, 0, 0xff7f, 0xffb7, 0xffe5, 0};
    unsigned char modifiers[8 * 2] = {};
    modifiers[1 * 2] = 11;     // Lock: keycode 11 (Caps Lock)
    modifiers[4 * 2 + 1] = 10; // Mod2: keycode 10 (Num_Lock)
    EXPECT_EQ(ModifierMaskOfKeysym(0xff7f, modifiers, 2, keysyms, perKeycode, minKeycode, count), 0x10u);
    EXPECT_EQ(ModifierMaskOfKeysym(0xffe5, modifiers, 2, keysyms, perKeycode, minKeycode, count), 0x02u);
    modifiers[4 * 2 + 1] = 200;
    EXPECT_EQ(ModifierMaskOfKeysym(0xff7f, modifiers, 2, keysyms, perKeycode, minKeycode, count), 0u);
}

// With the third argument true, the quaternion words are coloured in the three keyword colours.
// With false, they get no colour at all.
TEST(FormulaHighlighter, QuaternionWordsInTheEditorWindowOnly)
{
    for (const char *token : {"QPixel", "qpixel", "MakeQuat"}) {
        QColor c;
        EXPECT_TRUE(FormulaTokenColour(token, c, true)) << token;
        EXPECT_EQ(c, QColor(255, 0, 0)) << token;
        EXPECT_FALSE(FormulaTokenColour(token, c, false)) << token;
    }
    QColor c;
    EXPECT_TRUE(FormulaTokenColour("TQuat", c, true));
    EXPECT_EQ(c, QColor(0, 0, 255));
    EXPECT_TRUE(FormulaTokenColour("QMul", c, true));
    EXPECT_EQ(c, QColor(128, 0, 0));
}

// EditorClick opens the editor as a dialog. The scripted handler checks that it starts with the
// page's text, edits it, saves and returns Accepted. The page's memo then holds the edited text.
// ProfileFolder is pointed at the temporary profile for the test and cleared at its end.
TEST_F(UserFormulaPages, NewEditWindowSavesIntoThePage)
{
    ProfileFolder = dir.path() + "/profile/";
    ShowPage(1);
    page->SetLines({"old"});
    prompts.dialog([](QDialog &dialog) {
        auto &f = dynamic_cast<TFormulaForm &>(dialog);
        EXPECT_EQ(f.Memo1->toPlainText(), "old");
        f.Memo1->setPlainText("edited");
        f.SaveClick();
        return int(QDialog::Accepted);
    });
    page->EditorClick();
    EXPECT_EQ(page->Memo2->toPlainText(), "edited");
    ProfileFolder.clear();
}

} // namespace

namespace {

// Copies three bytes per pixel of the stored image. The size_t cast makes the multiplication
// happen in size_t.
std::vector<uint8_t> BitsOf(const TCustomFractal &doc)
{
    return std::vector<uint8_t>(doc.Bits, doc.Bits + size_t(doc.StoredWidth()) * doc.StoredHeight() * 3);
}

// The preview as the dialog paints it: true when it shows one colour only (no picture).
bool PreviewIsBlank(TSelectForm *dlg)
{
    // Grabs the painted box and compares every pixel with the top-left one; the first difference
    // means a picture is shown.
    const QImage shown = dlg->PaintBox1->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != shown.pixel(0, 0))
                return false;
    return true;
}

// A spot whose user formula the user refused, opened in the dialog after the classic
// Mandelbrot set: the user formula page shows no picture rather than the Mandelbrot set's,
// until a formula renders again.
TEST_F(UserFormulaPages, ARefusedUserFormulaShowsNoPictureOfAnotherFormula)
{
    // The compiler lists are saved and cleared, and the approved texts are forgotten, so the
    // refusal question is asked again. CompileFormula is replaced by a counter that reports 0 each
    // time, so any compile attempt shows up.
    const QStringList savedUnits = FormulaCompilerUnits, savedPrograms = FormulaCompilerPrograms;
    FormulaCompilerUnits.clear(); // a compiler that is there
    FormulaCompilerPrograms.clear();
    ForgetApprovedUserFormulaTexts();
    int compiles = 0;
    FormulaLibraryLink().CompileFormula = [&](const QStringList &) { return ++compiles, 0; };

    ShowPage(0);
    ASSERT_EQ(d->GetNumber(), 0);
    ASSERT_FALSE(PreviewIsBlank(dlg)) << "the Mandelbrot set";

    // The window's document: the spot's formula, refused when it first rendered.
    TMandelFractal spot(nullptr);
    // A 16 x 16 document with no parent. Its first render of formula 3000 asks the user formula
    // question once, and the scripted answer refuses it.
    spot.SetSize(16, 16);
    spot.SetFormulaText({QStringLiteral("z:=z*z*z+c")}, TBaseFractal::TFormulaTextOrigin::Outside);
    prompts.answer(PromptAnswer::No);
    spot.SetView(3000, -2, 2, 4);
    ASSERT_EQ(Messages(), std::vector<QString>{UserFormulaQuestion()});

    // F6: the dialog over that document.
    d->Assign(spot);
    dlg->FormShow();
    WaitForRender(d);
    EXPECT_EQ(dlg->TabbedNotebook1->currentIndex(), 1);
    EXPECT_EQ(d->GetNumber(), 3000);
    EXPECT_EQ(compiles, 0);
    EXPECT_EQ(Messages().size(), 1u); // refused once: not asked again
    EXPECT_TRUE(PreviewIsBlank(dlg));
    // Entering the page again renders nothing and shows nothing.
    dlg->TabbedNotebook1Change();
    EXPECT_TRUE(PreviewIsBlank(dlg));

    // A formula that renders shows its picture again.
    dlg->TabbedNotebook1->setCurrentIndex(0);
    dlg->TabbedNotebook1Change();
    WaitForRender(d);
    EXPECT_FALSE(PreviewIsBlank(dlg));

    // Restores the library link, the compiler lists and the approved texts that this test changed.
    FormulaLibraryLink() = TFormulaLibraryLink{};
    FormulaCompilerUnits = savedUnits;
    FormulaCompilerPrograms = savedPrograms;
    ForgetApprovedUserFormulaTexts();
}

// The one test with the real compiler: the template's Mandelbrot line compiled from the page
// renders what the built-in Mandelbrot formula renders.
TEST_F(UserFormulaPages, CompiledTemplateRendersTheMandelbrotSet)
{
    // Compiles the template from page 1 with the real libraries under MV_BIN_DIR. The image must
    // not be a single colour, and the built-in formula 0 on the same view must give identical
    // bytes.
    const QStringList savedUnits = FormulaCompilerUnits;
    FormulaCompilerUnits.clear(); // the units lie in the program folder, not beside the test
    ForgetApprovedUserFormulaTexts();
    StartFormulaLibraries(QStringLiteral(MV_BIN_DIR));
    ShowPage(1);
    page->ClearClick();
    page->CompileClick();
    WaitForRender(d);
    EXPECT_GT(d->LibKey, 0);
    EXPECT_EQ(d->GetNumber(), 3000);
    const std::vector<uint8_t> compiled = BitsOf(*d);
    ASSERT_FALSE(compiled.empty());
    // Differing lowest and highest bytes show the image has more than one value.
    EXPECT_NE(*std::min_element(compiled.begin(), compiled.end()), *std::max_element(compiled.begin(), compiled.end()));
    d->SetView(0, -2, 2, 4);
    WaitForRender(d);
    EXPECT_EQ(BitsOf(*d), compiled);
    d->Stop();
    // The dialog is freed before the libraries are stopped. dlg and d are cleared so TearDown
    // skips stopping the freed preview.
    FreeSelectionDialog();
    dlg = nullptr;
    d = nullptr;
    StopFormulaLibraries();
    FormulaCompilerUnits = savedUnits;
    ForgetApprovedUserFormulaTexts();
}

} // namespace

// The quaternion help window is titled, stays on top and is read-only. Its text holds the listed
// headings, names and the sample bailout line.
TEST(QuaternionHelp, ReadOnlyOnTopWithItsSections)
{
    THelpForm f;
    EXPECT_EQ(f.windowTitle(), "Quaternion functions");
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.RichEdit1->isReadOnly());
    const QString text = f.RichEdit1->toPlainText();
    for (const char *name : {"Formula Compiler (quaternions) quick help", "TQuat", "QPixel", "qA1", "iter_number",
                             "QSqrt3", "QModule", "If QModule(Q) > BailOut Then EndLoop:=True;"})
        EXPECT_TRUE(text.contains(name)) << name;
}
