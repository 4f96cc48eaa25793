// The "Formula editor" tab of the quaternion dialog: keyword colours, the skeleton and
// defaultQ.frm, the compile-window switch in make.pif, the help window, and (with the real
// compiler) compiling into the preview as formula 4800 or falling back to 4000.
#include "engine/compilewindow.h"
#include "app/formulahighlighter.h"
#include "tests/support/scriptedprompts.h"
#include "app/mainsettings.h"
#include "app/quathelpform.h"
#include "engine/basefractal.h"
#include "engine/globals.h"
#include "engine/compilercheck.h"
#include "engine/libmanager.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "engine/threadmanager.h"
#include "kinds/quatform.h"
#include "kinds/selectquat.h"
#include "kinds/userquatpage.h"
#include "engine/compilewindow.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"
#include "tests/testpaths.h"

#include <QComboBox>
#include <QDir>
#include <QTabBar>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each case gives a token, whether FormulaTokenColour should report it coloured when its third
// argument is true, and the colour expected. The colour is compared only for coloured tokens. The
// last check pins the skeleton at exactly 15 lines.
TEST(QuatFormulaWords, TheEditorColoursTheQuaternionWords)
{
    struct Case
    {
        const char *token;
        bool coloured;
        QColor colour;
    };
    // "qsqr" in lower case is coloured, so case does not matter for it. "qmod" is a prefix of
    // "QModule" once case is ignored, yet it stays uncoloured, so only a whole word gets a colour.
    const Case cases[] = {{"QModule", true, QColor(128, 0, 0)}, {"qsqr", true, QColor(128, 0, 0)},
                          {"CADD", true, QColor(128, 0, 0)},    {"EndLoop", true, QColor(255, 0, 0)},
                          {"MakeQuat", true, QColor(255, 0, 0)}, {"QPixel", true, QColor(255, 0, 0)},
                          {"TQuat", true, QColor(0, 0, 255)},   {"TComplex", true, QColor(0, 0, 255)},
                          {"Q", false, QColor()},               {"qmod", false, QColor()}};
    for (const Case &c : cases) {
        QColor colour;
        EXPECT_EQ(FormulaTokenColour(QString::fromLatin1(c.token), colour, true), c.coloured) << c.token;
        if (c.coloured) {
            EXPECT_EQ(colour, c.colour) << c.token;
        }
    }
    EXPECT_EQ(QuatSkeletonText().size(), 15);
}

// The fixture gives a quaternion window with a 16x16 default image and its select dialog already
// shown, with the preview rendered once. The editor page points at temporary profile and program
// folders, so each defaultQ.frm and make.pif lookup stays inside the test directory.
class UserQuatPage : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        DefaultImageWidth = DefaultImageHeight = 16;
        FractalFormOptions().AutoRecovery = false;
        QDir().mkpath(dir.path() + "/profile");
        QDir().mkpath(dir.path() + "/program");
        form = NewWindow<T_QuatForm>();
        doc = form->Document();
        doc->Block.StepBig = 20;
        doc->Block.MaxIter = 4;
        dialog = TSelectQForm::CreateForFractal(doc, form);
        page = dialog->UserPage;
        page->ProfileDir = dir.path() + "/profile";
        page->ProgramDir = dir.path() + "/program";
        preview = dialog->Preview();
        // FormShow starts a preview render, and the wait lets every test begin with that render
        // finished.
        dialog->FormShow();
        WaitForRender(preview);
    }
    // The preview is stopped before the dialog goes. CompilingWithTheRealCompiler resets the
    // dialog and nulls preview itself, so here the null check skips the stop.
    void TearDown() override
    {
        if (preview)
            preview->Stop();
        dialog.reset();
        FractalWindowTest::TearDown();
    }
    QString ProfileFile() const { return dir.path() + "/profile/defaultQ.frm"; }
    QString ProgramFile() const { return dir.path() + "/program/defaultQ.frm"; }
    void Write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Searches every prompt recorded so far, not just the latest, for the given text.
    bool Said(const QString &part) const
    {
        return std::any_of(prompts.calls().begin(), prompts.calls().end(),
                           [&](const ScriptedPrompts::Call &c) { return c.text.contains(part); });
    }

    TRecordingHost host;
    QPointer<T_QuatForm> form;
    TQuatFractal *doc = nullptr;
    std::unique_ptr<TSelectQForm> dialog;
    TUserQuatPage *page = nullptr;
    TQuatFractal *preview = nullptr;
};

} // namespace

// ToolButton2 (clear) reads the profile copy of defaultQ.frm first, then the program copy, and
// otherwise uses the built-in skeleton. Each step adds the next file up, showing it takes over.
// CRLF endings are dropped and leading spaces kept.
TEST_F(UserQuatPage, ClearTakesDefaultQFrmFromTheProfileThenTheProgramFolderElseTheSkeleton)
{
    page->SetLines({"old"});
    page->ToolButton2Click();
    EXPECT_EQ(page->Lines(), QuatSkeletonText());
    Write(ProgramFile(), "  Q:=QSqr(Q);\r\n  EndLoop:=True;\r\n");
    page->ToolButton2Click();
    EXPECT_EQ(page->Lines(), QStringList({"  Q:=QSqr(Q);", "  EndLoop:=True;"}));
    Write(ProfileFile(), "profile\n");
    page->ToolButton2Click();
    EXPECT_EQ(page->Lines(), QStringList({"profile"}));
}

TEST_F(UserQuatPage, SavedSkeletonComesBackExactlyAndAFailedWriteIsReported)
{
    // Trailing spaces and an empty line are included to show the save and reload round trip keeps
    // lines byte for byte. The file goes to the profile folder only.
    const QStringList text = {"  var A : TQuat;", "Begin", "", "  Q:=QAdd(Q,C);  ", "End;"};
    page->SetLines(text);
    page->mnSaveSkelClick();
    EXPECT_TRUE(Said("Current code saved to \"defaultQ.frm\" file !"));
    EXPECT_TRUE(QFile::exists(ProfileFile()));
    EXPECT_FALSE(QFile::exists(ProgramFile()));
    page->SetLines({"x"});
    page->ToolButton2Click();
    EXPECT_EQ(page->Lines(), text);

    // The profile folder cannot hold the file: a message, not a crash, and no success text.
    page->ProfileDir = dir.path() + "/profile/defaultQ.frm/inner";
    // defaultQ.frm now exists as a file, so a folder below it cannot be made and the write must
    // fail. The check expects exactly one new prompt.
    const size_t before = prompts.calls().size();
    page->mnSaveSkelClick();
    ASSERT_EQ(prompts.calls().size(), before + 1);
    EXPECT_TRUE(prompts.calls().back().text.startsWith("Could not write "));
}

TEST_F(UserQuatPage, TheCompileWindowSwitchIsTheEscapeTimePagesSetting)
{
    // Without make.pif: the profile's key, down (closes by itself) while none is stored.
    page->ReadCompileWindowSwitch();
    EXPECT_TRUE(page->SB5->isEnabled());
    EXPECT_TRUE(page->SB5->isChecked());
    page->SB5->click();
    EXPECT_FALSE(page->SB5->isChecked());
    // After unchecking, ReadCompileWindow reports the window does not close by itself. Re-reading
    // keeps the switch up, so the choice was stored without make.pif.
    EXPECT_FALSE(ReadCompileWindow(page->ProgramDir, page->ProfileDir).ClosesByItself);
    page->ReadCompileWindowSwitch();
    EXPECT_FALSE(page->SB5->isChecked());

    // With the package's make.pif: its byte 99, bit 0x10 down, written as the other page does.
    QByteArray pif(120, '\x07');
    // Filler bytes of 0x07 are used, and byte 99 is set to 0x13, which has the 0x10 bit set, so
    // the switch reads as checked.
    pif[99] = '\x13';
    Write(dir.path() + "/program/make.pif", pif);
    page->ReadCompileWindowSwitch();
    EXPECT_TRUE(page->SB5->isChecked());
    auto readByte = [&] {
        QFile f(dir.path() + "/program/make.pif");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().at(99);
    };
    page->SB5->click();
    EXPECT_FALSE(page->SB5->isChecked());
    // The expected values show byte 99 is written as the 0x10 bit alone: 0x00 when unchecked, 0x10
    // when checked. The 0x03 low bits of the original 0x13 do not come back.
    EXPECT_EQ(readByte(), '\x00');
    page->SB5->click();
    EXPECT_EQ(readByte(), '\x10');
    EXPECT_TRUE(ReadCompileWindow(page->ProgramDir, page->ProfileDir).ClosesByItself);
}

// A second click must return the same help window rather than open another. The QPointer going
// null after FormClose shows the window was destroyed with the dialog.
TEST_F(UserQuatPage, TheHelpWindowOpensOnceAndClosesWithTheDialog)
{
    page->ToolButton6Click();
    QPointer<THelpForm> help = page->HelpWindow();
    ASSERT_FALSE(help.isNull());
    EXPECT_EQ(help->windowTitle(), "Quaternion functions");
    page->ToolButton6Click();
    EXPECT_EQ(page->HelpWindow(), help.data());
    dialog->FormClose();
    EXPECT_TRUE(help.isNull());
}

// A document on formula 4800 makes FormShow switch to tab 1 and load the document's formula text
// into the editor. The number is put back to 4000 at the end.
TEST_F(UserQuatPage, ShowingADocumentWithFormula4800OpensTheEditorTab)
{
    preview->Stop();
    doc->SetFormulaText({"  Q:=QSqr(Q);"});
    doc->Block.Number = 4800;
    dialog->FormShow();
    preview->Stop();
    EXPECT_EQ(dialog->TabControl2->currentIndex(), 1);
    EXPECT_EQ(page->Lines(), QStringList({"  Q:=QSqr(Q);"}));
    EXPECT_TRUE(dialog->ComboBox3->isVisibleTo(dialog.get()));
    doc->Block.Number = 4000;
}

// The real compiler: the skeleton renders as formula 4800; a syntax error falls back to 4000
// with the compiler's message; the window gets the compiled text on OK.
TEST_F(UserQuatPage, CompilingWithTheRealCompiler)
{
    // The global unit list and the approved texts are cleared, and libraries are started from the
    // build's bin folder. The end of the test undoes all three, so later tests see the same
    // globals.
    const QStringList savedUnits = FormulaCompilerUnits;
    FormulaCompilerUnits.clear(); // the units lie in the program folder, not beside the test
    ForgetApprovedUserFormulaTexts();
    StartFormulaLibraries(QStringLiteral(MV_BIN_DIR));

    // First clear, which loads the skeleton, then compile with ToolButton1. The preview must
    // render as 4800 with a nonzero LibKey.
    page->ToolButton2Click();
    page->ToolButton1Click();
    WaitForRender(preview);
    EXPECT_EQ(preview->GetNumber(), 4800);
    EXPECT_GT(preview->LibKey, 0);
    EXPECT_EQ(preview->ViewW, 6);
    // The buffer holds StoredWidth × StoredHeight × 3 bytes, for example 768 bytes at 16x16. A
    // minimum different from the maximum shows the compiled formula drew something other than one
    // flat value.
    const std::vector<uint8_t> bits(preview->Bits, preview->Bits + size_t(preview->StoredWidth()) * preview->StoredHeight() * 3);
    EXPECT_NE(*std::min_element(bits.begin(), bits.end()), *std::max_element(bits.begin(), bits.end()));

    // The editor changed after the compile: OK gives the window the compiled text.
    const QStringList compiled = preview->FormulaText;
    // The editor changes after the compile, yet Assign copies the preview's FormulaText. So the
    // window gets the compiled lines, not "changed".
    page->SetLines({"changed"});
    dialog->FormClose();
    doc->Assign(*preview);
    doc->Stop();
    EXPECT_EQ(doc->FormulaText, compiled);
    EXPECT_EQ(doc->GetNumber(), 4800);
    // The document goes back to 4000 with no text, so reopening the dialog starts from a built-in
    // formula.
    doc->SetNumber(4000);
    doc->SetFormulaText({});

    // A syntax error: the compiler's message, and the preview falls back to formula 4000.
    dialog->FormShow();
    // The stray "+;" makes the compile fail. The preview falls back to 4000 with LibKey 0, and the
    // message is matched loosely across three wordings.
    page->SetLines({"Begin", "  Q:=QSqr(Q) +;", "End;"});
    page->ToolButton1Click();
    WaitForRender(preview);
    EXPECT_EQ(preview->GetNumber(), 4000);
    EXPECT_EQ(preview->LibKey, 0);
    EXPECT_TRUE(Said("not compiled") || Said("Error") || Said("error"));

    // Renders stop before the dialog and libraries go away, and preview is nulled so TearDown does
    // not touch it.
    preview->Stop();
    doc->Stop();
    dialog.reset();
    preview = nullptr;
    StopFormulaLibraries();
    FormulaCompilerUnits = savedUnits;
    ForgetApprovedUserFormulaTexts();
}
