// The prompts seam, the error guard, the hourglass guard and the compiler check.
#include "engine/compilercheck.h"
#include "tests/support/scriptedprompts.h"
#include "engine/fractalsettings.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Prompts, ScriptedAnswersInOrderAndRecordsEveryRequest)
{
    // The script replaces the prompts for as long as it lives; answers are used in the order they
    // were queued.
    ScriptedPrompts script;
    script.answer(PromptAnswer::Yes).answer(PromptAnswer::No).file("/x/a.frs");
    EXPECT_TRUE(AskYesNo("Close ?"));
    // ShowError records a call but takes none of the queued answers.
    ShowError("Broken"); // a plain message needs no answer
    // The second argument replaces the default caption.
    EXPECT_FALSE(AskYesNo("Again ?", "MV"));
    FileRequest req;
    req.caption = "Open palette";
    req.folder = "/p";
    EXPECT_EQ(prompts().openFileName(req), "/x/a.frs");
    EXPECT_TRUE(script.allAnswersUsed());
    EXPECT_EQ(script.unanswered(), 0);
    // Unscripted requests get the cautious answer and are counted.
    EXPECT_FALSE(AskYesNo("Unscripted ?"));
    EXPECT_TRUE(prompts().saveFileName(req).isEmpty());
    EXPECT_EQ(script.unanswered(), 2);

    const auto &c = script.calls();
    // Six calls: two questions, the error, the open dialog, the unscripted question and the save
    // dialog.
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].icon, PromptIcon::Question);
    EXPECT_EQ(c[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(c[0].caption, "Morvelle");
    EXPECT_EQ(c[1].icon, PromptIcon::Error);
    EXPECT_EQ(c[1].text, "Broken");
    EXPECT_EQ(c[2].caption, "MV");
    EXPECT_EQ(c[3].kind, ScriptedPrompts::Call::OpenFile);
    // For an open dialog, the recorded text is the request's folder.
    EXPECT_EQ(c[3].text, "/p");
}

TEST(Prompts, ScriptsNestAndTheHeadlessStandInRefuses)
{
    {
        ScriptedPrompts outer;
        {
            // The inner script takes over while it lives; when it ends, the outer script handles
            // prompts again.
            ScriptedPrompts inner;
            inner.answer(PromptAnswer::Yes);
            EXPECT_TRUE(AskYesNo("inner"));
        }
        outer.answer(PromptAnswer::Yes);
        EXPECT_TRUE(AskYesNo("outer"));
        // Only the outer question reached the outer script.
        EXPECT_EQ(outer.calls().size(), 1u);
    }
    // Nothing installed: No, nothing chosen, dialogs rejected.
    EXPECT_FALSE(AskYesNo("headless"));
    FileRequest req;
    EXPECT_TRUE(prompts().openFileName(req).isEmpty());
}

TEST(Prompts, GuardShowsErrorsOnceAndSwallowsSilentAborts)
{
    ScriptedPrompts script;
    // RunGuarded returns true only when the callable ends without throwing.
    EXPECT_TRUE(RunGuarded([] {}));
    // A SilentAbort ends the call as a failure but shows nothing.
    EXPECT_FALSE(RunGuarded([] { throw SilentAbort(); }));
    EXPECT_TRUE(script.calls().empty());
    // Any other exception is shown once, as an error, with its message as the text.
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("boom"); }));
    ASSERT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(script.calls()[0].text, "boom");
    EXPECT_EQ(script.calls()[0].caption, "Morvelle");
    EXPECT_EQ(script.calls()[0].icon, PromptIcon::Error);
}

TEST(Prompts, SettingsThatCannotBeWrittenAreReported)
{
    ScriptedPrompts script;
    // On Linux this file can be read but not rewritten, so saving settings there fails.
    const QString path = "/proc/version"; // readable, never replaceable
    IniFile ini(path);
    // The failed write surfaces as an exception, which the guard reports.
    EXPECT_FALSE(RunGuarded([&] { FractalSettings().SaveToIni(ini); }));
    ASSERT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(script.calls()[0].text, "Unable to write to " + path);
}

TEST(Hourglass, RestoresTheCursorOnEveryWayOut)
{
    // No override cursor may be left over from earlier tests.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        HourglassGuard outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // The inner guard's end must not remove the outer guard's wait cursor.
            HourglassGuard inner;
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        // Leaving the block by an exception must remove the cursor too.
        HourglassGuard g;
        throw std::runtime_error("x");
    } catch (const std::exception &) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CompilerCheck, MissingFilesShowTheNoticeAndAbortSilently)
{
    // The lists are global; their values are saved here and restored at the end, so later tests
    // see them unchanged.
    const QStringList units = FormulaCompilerUnits, programs = FormulaCompilerPrograms;
    QTemporaryDir dir;
    FormulaCompilerUnits = {"complex.pas", "complexq.pas"};
    // "sh" stands for a program that is always on the search path, so only the units can be
    // missing.
    FormulaCompilerPrograms = {"sh"};

    ScriptedPrompts script;
    // The first missing unit in list order is reported.
    EXPECT_EQ(MissingFormulaCompilerFile(dir.path()), "complex.pas");
    // The check shows a notice once and then throws SilentAbort, so a surrounding guard shows
    // nothing more.
    EXPECT_THROW(CheckFormulaCompiler(dir.path()), SilentAbort);
    ASSERT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(script.calls()[0].caption, "Morvelle 2.02 ");
    EXPECT_TRUE(script.calls()[0].text.contains("Unable to compile the formula: Formula Compiler not found !"));

    for (const char *name : {"complex.pas", "complexq.pas"}) {
        // Empty files are enough: only whether each file exists is checked.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(MissingFormulaCompilerFile(dir.path()).isEmpty());
    EXPECT_NO_THROW(CheckFormulaCompiler(dir.path()));
    FormulaCompilerPrograms = {"no-such-compiler-here"};
    // A program that cannot be found is reported by name.
    EXPECT_EQ(MissingFormulaCompilerFile(dir.path()), "no-such-compiler-here");

    FormulaCompilerUnits = units;
    FormulaCompilerPrograms = programs;
}
