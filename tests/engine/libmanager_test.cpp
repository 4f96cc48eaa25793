// The formula-library manager with a fake compiler and a fake loader: text checks, generated
// sources, reference counting, unloading and every failure road of a compile.
#include <gtest/gtest.h>
#include "tests/support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/compilewindow.h"
#include "engine/libmanager.h"
#include "platform/inifile.h"
#include "engine/prompts.h"

namespace {

// Records every call made by the manager: the program, the arguments, the "-o" target, whether
// that target already existed and the source read from the last argument. It can write a file at
// the target, then returns the scripted outcome.
struct FakeRunner : ICompileRunner
{
    // Copied on each run, with "%SRC%" in its output replaced by the generated source's file name.
    // A scripted compiler message can then name a file whose name changes on every compile.
    TCompileOutcome outcome;
    // When false, nothing appears at the target, so the compile looks as if it produced no
    // library.
    bool produce = true; // write the library file
    QStringList targets;  // -o paths, in order
    // One entry per run, kept in step with targets, so a test can check that the manager never
    // hands the compiler a path that already exists.
    std::vector<bool> targetExistedAtStart;
    QStringList lastArgs;
    QString lastSource;
    QString lastProgram;

    // The third argument is ignored.
    TCompileOutcome run(const QString &program, const QStringList &arguments, const QString &) override
    {
        lastProgram = program;
        lastArgs = arguments;
        QString target;
        // The last argument starting with "-o" wins, and its remainder is the target. With no such
        // argument, the target stays empty and the empty string is recorded.
        for (const QString &a : arguments)
            if (a.startsWith(QLatin1String("-o")))
                target = a.mid(2);
        targets << target;
        targetExistedAtStart.push_back(QFileInfo::exists(target));
        // Takes the source to be the last argument, which the manager keeps last even after adding
        // options.
        QFile src(arguments.last());
        if (src.open(QIODevice::ReadOnly))
            lastSource = QString::fromUtf8(src.readAll());
        // The file is written whatever the outcome says, which is how a compiler that fails but
        // still leaves a file is modelled.
        if (produce) {
            QFile f(target);
            if (f.open(QIODevice::WriteOnly))
                f.write("library");
        }
        // A copy is edited, so the placeholder stays in outcome for the next run.
        TCompileOutcome out = outcome;
        out.output.replace(QStringLiteral("%SRC%"), QFileInfo(arguments.last()).fileName());
        return out;
    }
};

// Its address is what symbol returns for "Formula", so tests compare entries against &gEntry.
int gEntry = 0;
// Read by the destruction test after m.reset() has destroyed the loader, whose own unloaded list
// is then gone.
std::vector<intptr_t> gUnloadLog; // outlives the loader the manager owns

// Load returns handles counting up from 1, so the first library loaded is handle 1, the second 2,
// and so on. Unload logs each handle it is given.
struct FakeLoader : ILibraryLoader
{
    // When non-empty, every load fails: this text goes into the error and null is returned.
    QString failWith;
    bool hasEntry = true;
    int next = 1;
    std::vector<intptr_t> unloaded;

    void *load(const QString &, QString &error) override
    {
        if (!failWith.isEmpty()) {
            error = failWith;
            return nullptr;
        }
        // The number is never dereferenced; it only serves as an identity to compare in the unload
        // logs.
        return reinterpret_cast<void *>(static_cast<intptr_t>(next++));
    }
    // The module is ignored; only the name "Formula" resolves, and only while hasEntry holds.
    void *symbol(void *, const char *name) override
    {
        return hasEntry && QByteArray(name) == "Formula" ? &gEntry : nullptr;
    }
    void unload(void *module) override
    {
        // Logged twice: per loader for tests that keep the manager, and globally for the test that
        // destroys it.
        unloaded.push_back(reinterpret_cast<intptr_t>(module));
        gUnloadLog.push_back(reinterpret_cast<intptr_t>(module));
    }
};

// The fixture keeps raw pointers to runner and loader after their ownership moves into the
// manager. Tests can therefore script and inspect them while m lives. Members initialise in
// declaration order, so both exist before m is built.
class LibManagerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    FakeRunner *runner = new FakeRunner;
    FakeLoader *loader = new FakeLoader;
    ScriptedPrompts prompts;
    // The program folder "/opt/mv" reappears as the "-Fu" unit path in the compiler arguments.
    std::unique_ptr<TLibManager> m{new TLibManager(QStringLiteral("/opt/mv"), dir.path(),
                                                   std::unique_ptr<ICompileRunner>(runner),
                                                   std::unique_ptr<ILibraryLoader>(loader))};
    // A formula that passes the text check; its middle line reaches the generated source indented
    // by two more spaces.
    const QStringList text{QStringLiteral("Begin"), QStringLiteral("  Z:=CAdd(CSqr(Z),C);"),
                           QStringLiteral("  SetResult(x,y,Z);"), QStringLiteral("End;")};

    QStringList messages() const
    {
        QStringList out;
        for (const auto &c : prompts.calls())
            out << c.text;
        return out;
    }
};

// Each line is checked alone, and ok means an empty problem text. "asm" is refused as a substring
// anywhere, so "plasma" fails even inside a comment. The word checks match whole words only and
// skip "//", brace and "(* *)" comments and quoted text. A fixed "array[..] of" passes, while
// "array of", even with two spaces, fails.
TEST(FormulaText, ProblemsAsATable)
{
    struct Case { const char *line; bool ok; };
    const Case cases[] = {
        {"  Z:=CAdd(CSqr(Z),C);", true},
        {"  // plasma formula", false},          // "asm" anywhere, comments included
        {"  ASM mov eax, 1 END;", false},
        {"  var s: string;", false},
        {"  var s: AnsiString;", false},
        {"  var a: array of Integer;", false},
        {"  var a: array  of TComplex;", false},
        {"  var a: array[0..3] of TComplex;", true},
        {"  SetLength(a, 3);", false},
        {"  p := New(PComplex);", false},
        {"  GetMem(p, 32);", false},
        {"  WriteLn(x);", false},
        {"  raise Exception.Create;", false},
        {"  // write a new formula here, a class of its own", true}, // comments do not count
        {"  { string } (* dispose *) x := 1;", true},
        {"  c := 'string';", true},
        {"  var newz, strings2: TComplex;", true},              // whole words only
    };
    for (const Case &c : cases) {
        const QString problem = FormulaTextProblem({QString::fromLatin1(c.line)});
        EXPECT_EQ(problem.isEmpty(), c.ok) << c.line << " -> " << problem.toStdString();
    }
    // The exact text for the "asm" case; the same text is shown in the prompt when a compile is
    // refused.
    EXPECT_EQ(FormulaTextProblem({QStringLiteral("x:=1; // plasma")}),
              QStringLiteral("Unsafe content !  Unable to compile with \"ASM\" reserved word."));
    // A line break inside one line counts as two lines; a comment ends at it.
    EXPECT_FALSE(FormulaTextProblem({QStringLiteral("// note\nvar s: string;")}).isEmpty());
}

TEST_F(LibManagerTest, RefusedTextShowsTheMessageAndDoesNotCompile)
{
    // "Plasma" holds "asm", so the text check refuses the formula and the result is 0.
    EXPECT_EQ(m->CompileFormula({QStringLiteral("  Z:=Plasma(Z);")}), 0);
    // The runner never runs, because the check comes before any compile.
    EXPECT_TRUE(runner->targets.isEmpty());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].caption, QStringLiteral("Morvelle"));
    // One prompt: an error with the program caption.
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompts.calls()[0].text, QStringLiteral("Unsafe content !  Unable to compile with \"ASM\" reserved word."));
}

TEST(GeneratedSource, Formula3000)
{
    // The user text goes between the CalcPixel header and the fixed body, each line indented by
    // two spaces.
    const QStringList s = FormulaSource({QStringLiteral("Begin"), QStringLiteral("End;")});
    const QString golden = QStringLiteral(R"(Library proba;
  Uses ShareMem,Math,Complex;
Function Formula(var   x,y,cr,ci: Extended;
                 const p1r,p1i,p2r,p2i,p3r,p3i,p4r,p4i: Extended;
                 var   cA1,cA2,cA3,cA4: TComplex;
                 const CPixel : TComplex;
                 const Julia  : Boolean;
                 const FMethod: Boolean;
                 const pDim   : Pointer;
                 const MaxIter: Integer;
                 const BailOut: Single;
                 var   cDim   : Integer;
                 const Fn1,Fn2: Integer ): Integer; export; stdcall;
  var EndLoop: Boolean;
      Z,C,P1,P2,P3,P4: TComplex;  // -global variables moved here Jul 23, 2002
  // ---------------------------------------------------------------
  procedure CalcPixel(const iter_number: Integer);
  Begin
  End;
  // ---------------------------------------------------------------
  // -when TDim declaration placed here - it is not accessible from the user formula
  Type TDim = array[0..10000000] of TComplex;
  Const BigTol: Single = 1E16;
  var  dx,dy: Extended;
Begin
  Z :=MakeComplex(x,y);       // -moved here
  C :=MakeComplex(cr,ci);     //  Jul 23, 2002
  P1:=MakeComplex(p1r,p1i);   //  idea by Jorvath
  P2:=MakeComplex(p2r,p2i);   
  P3:=MakeComplex(p3r,p3i);   
  P4:=MakeComplex(p4r,p4i);   

  dx:=1E12; dy:=0; EndLoop:=False;
  For Result:=1 to MaxIter do   begin
      // no "Abs" function to check for the "NAN" value !
      If (x> BigTol) or (y> BigTol) or
         (x<-BigTol) or (y<-BigTol) Then Exit;
      TDim(pDim^)[Result].real:=x;
      TDim(pDim^)[Result].imag:=y;
      cDim:=Result;

      // -user-defined bailout test
      If EndLoop Then Exit;

      // -default bailout test
      If FMethod Then begin
         If  (x-dx)*(x-dx)+(y-dy)*(y-dy)<1E-24 Then Exit;
         dx:=x; dy:=y;
      end
         Else If Abs(x*x+y*y)>BailOut Then Exit;

      // -call the calculation procedure
      CalcPixel(Result);
  end;
  Result:=0;    // infinity area !!!
End;

exports
Formula name 'Formula';
BEGIN
END.)");
    // Joined with '\n' so the list compares line for line with the raw-string golden.
    EXPECT_EQ(s.join(QLatin1Char('\n')), golden);
    EXPECT_EQ(s.indexOf(QStringLiteral("  Begin")) + 1, kFormulaFirstUserLine);
}

TEST(GeneratedSource, Formula4800)
{
    const QStringList s = QuatFormulaSource({QStringLiteral("Begin"), QStringLiteral("End;")});
    const QString golden = QStringLiteral(R"(Library proba;
  Uses ShareMem,Math,ComplexQ;
Function Formula(var   Q, C   : TQuat;
                 const P1, P2 : TQuat;
                 var   qA1,qA2,qA3,qA4: TQuat;
                 const QPixel : TQuat;
                 const MaxIter: Integer;
                 const BailOut: Integer;
                 const Fn1,Fn2: Integer ): Single; export; stdcall;
  var EndLoop: Boolean;
  // ---------------------------------------------------------------
  procedure CalcPixel(const iter_number: Integer);
  Begin
  End;
  // ---------------------------------------------------------------
  Const BigTol: Single = 1E16;
  var  ii: Integer;
Begin
  EndLoop:=False;
  For ii:=1 to MaxIter do   begin
      // no "Abs" function to check for the "NAN" value !

      // -call the calculation procedure
      CalcPixel(ii);

      // -user-defined bailout test
      If EndLoop Then begin Result:=QModule(Q); Exit; end;
  end;
  Result:=0;  // infinity area !!!
End;

exports
Formula name 'Formula';
BEGIN
END.)");
    EXPECT_EQ(s.join(QLatin1Char('\n')), golden);
    EXPECT_EQ(s.indexOf(QStringLiteral("  Begin")) + 1, kQuatFormulaFirstUserLine);
}

TEST(CompilerErrors, MappedToTheUsersLines)
{
    const QString out = QStringLiteral(
        "Free Pascal Compiler version 3.2.2\n"
        "Compiling /tmp/x/101010_1.dpr\n"
        "/tmp/x/101010_1.dpr(20,7) Error: Identifier not found \"CAd\"\n"
        "/tmp/x/101010_1.dpr(18,3) Warning: something harmless\n"
        "/tmp/x/101010_1.dpr(40,1) Fatal: Syntax error, \";\" expected but \"BEGIN\" found\n"
        "complex.pas(12,5) Error: broken unit\n"
        "Fatal: Compilation aborted\n"
        "Error: /usr/bin/ppcx64 returned an error exitcode\n");
    EXPECT_EQ(MapCompilerErrors(out, QStringLiteral("101010_1.dpr"), kFormulaFirstUserLine, 4),
              (QStringList{QStringLiteral("Line 3, column 5: Error: Identifier not found \"CAd\""),
                           QStringLiteral("After the formula text: Fatal: Syntax error, \";\" expected but \"BEGIN\" found"),
                           QStringLiteral("complex.pas: Error: broken unit")}));
    // Output with nothing parseable maps to no messages.
    EXPECT_TRUE(MapCompilerErrors(QStringLiteral("\x01\x02 garbage (((\n"), QStringLiteral("a.dpr"), 18, 3).isEmpty());
}

// The assembler step goes through mvasm only when it lies beside the program: a link named
// "as" in the private compile folder, found first by the compiler.
TEST_F(LibManagerTest, AssemblesThroughMvasmWhenItIsBesideTheProgram)
{
    // The fixture's program folder holds no mvasm, so no "-Aas" is passed.
    ASSERT_GT(m->CompileFormula(text), 0);
    EXPECT_FALSE(runner->lastArgs.contains(QStringLiteral("-Aas")));

    QTemporaryDir program;
    // Only the helper's presence and owner-execute permission matter; the runner never runs it.
    const QString helper = QDir(program.path()).absoluteFilePath(QStringLiteral("mvasm"));
    {
        QFile f(helper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto *runner2 = new FakeRunner;
    // A second manager using the same base folder, with its own runner so its arguments can be
    // checked.
    TLibManager withHelper(program.path(), dir.path(), std::unique_ptr<ICompileRunner>(runner2),
                           std::unique_ptr<ILibraryLoader>(new FakeLoader));
    for (int round = 0; round < 2; ++round) { // the second compile finds the link in place
        ASSERT_GT(withHelper.CompileFormula(text), 0);
        ASSERT_TRUE(runner2->lastArgs.contains(QStringLiteral("-Aas")));
        const QString tools = QDir(withHelper.CompileFolder()).absoluteFilePath(QStringLiteral("tools"));
        // "-FD" points the compiler's tool search at the tools folder, where the "as" link is
        // found first.
        EXPECT_TRUE(runner2->lastArgs.contains(QStringLiteral("-FD") + tools));
        // The link points at the helper's absolute path.
        EXPECT_EQ(QFileInfo(QDir(tools).absoluteFilePath(QStringLiteral("as"))).symLinkTarget(), helper);
        // The source stays the last argument, after the options.
        EXPECT_TRUE(runner2->lastArgs.last().endsWith(QStringLiteral(".dpr")));
    }
}

TEST_F(LibManagerTest, CompileLoadsAndCountsReferences)
{
    const int32_t key = m->CompileFormula(text);
    ASSERT_GT(key, 0);
    // A successful compile shows no prompt.
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_EQ(runner->lastProgram, QStringLiteral("fpc"));
    EXPECT_TRUE(runner->lastArgs.contains(QStringLiteral("-Mdelphi")));
    EXPECT_TRUE(runner->lastArgs.contains(QStringLiteral("-Fu/opt/mv")));
    EXPECT_TRUE(runner->lastSource.contains(QStringLiteral("\n    Z:=CAdd(CSqr(Z),C);\n")));
    ASSERT_EQ(m->Records().size(), 1u);
    const TLibRecord &r = *m->Records()[0];
    EXPECT_EQ(r.RefCount, 1);
    EXPECT_EQ(r.Entry, &gEntry);
    EXPECT_FALSE(QFileInfo::exists(r.DprName)); // the source goes right after the compile
    EXPECT_TRUE(QFileInfo::exists(r.DllName));
    // The path is copied because the record goes away on the last release.
    const QString dll = r.DllName;

    // The private compile folder: this user's only.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(m->CompileFolder()).constData(), &st), 0);
    // The folder mode is exactly owner read, write and execute.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(dll).absolutePath() == m->CompileFolder());

    // GetEntry leaves the count alone; AddRef raises it and returns the entry. Key 0 and unknown
    // keys give null.
    EXPECT_EQ(m->GetEntry(key), &gEntry);
    EXPECT_EQ(m->Records()[0]->RefCount, 1);
    EXPECT_EQ(m->AddRef(key), &gEntry);
    EXPECT_EQ(m->Records()[0]->RefCount, 2);
    EXPECT_EQ(m->AddRef(0), nullptr);
    EXPECT_EQ(m->AddRef(key + 1), nullptr);
    EXPECT_EQ(m->GetEntry(key + 1), nullptr);
    // Release returns 0 for an unknown key.
    EXPECT_EQ(m->Release(key + 1), 0);
    // A release returns 1 while references remain.
    EXPECT_EQ(m->Release(key), 1); // the other document still uses it
    EXPECT_TRUE(QFileInfo::exists(dll));
    EXPECT_TRUE(loader->unloaded.empty());
    // The last release returns 2: it unloads handle 1, deletes the library file and removes the
    // record.
    EXPECT_EQ(m->Release(key), 2);
    EXPECT_EQ(loader->unloaded, std::vector<intptr_t>{1});
    EXPECT_FALSE(QFileInfo::exists(dll));
    EXPECT_TRUE(m->Records().empty());
    // The key is now unknown, so the result is 0.
    EXPECT_EQ(m->Release(key), 0);
}

// Two compiles within one second get their own files; the target never exists when the
// compiler starts.
TEST_F(LibManagerTest, EveryCompileHasItsOwnName)
{
    const int32_t a = m->CompileFormula(text);
    const int32_t b = m->CompileFormula(text);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    ASSERT_EQ(runner->targets.size(), 2);
    EXPECT_NE(runner->targets[0], runner->targets[1]);
    // Neither name existed when its compile started, so no compile overwrites an earlier library.
    EXPECT_EQ(runner->targetExistedAtStart, (std::vector<bool>{false, false}));
    EXPECT_NE(m->Records()[0]->DllName, m->Records()[1]->DllName);
}

TEST_F(LibManagerTest, DestructionUnloadsEverythingInListOrder)
{
    // Three loads give handles 1, 2 and 3 in record order.
    m->CompileFormula(text);
    m->CompileQuatFormula(text);
    m->CompileFormula(text);
    const QString folder = m->CompileFolder();
    QStringList files;
    for (const auto &r : m->Records())
        files << r->DllName;
    // Cleared because earlier tests also append to the global log.
    gUnloadLog.clear();
    // Destroying the manager unloads every record, deletes the libraries and the compile folder,
    // and destroys the loader.
    m.reset();
    EXPECT_EQ(gUnloadLog, (std::vector<intptr_t>{1, 2, 3}));
    for (const QString &f : files)
        EXPECT_FALSE(QFileInfo::exists(f));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // These now point at destroyed objects and are cleared so that nothing reads them afterwards.
    loader = nullptr;
    runner = nullptr;
}

// Every case must return key 0, leave no record and leave no file in the compile folder. The
// prompts show which failure happened.
TEST_F(LibManagerTest, FailureRoads)
{
    const QString notCompiled = QStringLiteral(
        "DLL not compiled !  Make compilation window visible and check for errors in the formula code.");
    struct Case
    {
        const char *name;
        TCompileOutcome outcome;
        bool produce;
        QString loadError;
        QStringList expected;
    };
    TCompileOutcome ok;
    TCompileOutcome garbage;
    garbage.output = QStringLiteral("\x7f\x01 %%% (((( \n\n");
    TCompileOutcome errors;
    errors.exitCode = 1;
    errors.output = QStringLiteral("/x/%SRC%(19,3) Error: Identifier not found \"Q\"\n");
    TCompileOutcome noStart;
    noStart.status = TCompileOutcome::FailedToStart;
    noStart.errorText = QStringLiteral("No such file or directory");
    TCompileOutcome timedOut;
    timedOut.status = TCompileOutcome::TimedOut;
    timedOut.errorText = QStringLiteral("the compiler did not finish within 120 seconds.");
    TCompileOutcome cancelled;
    cancelled.status = TCompileOutcome::Cancelled;
    TCompileOutcome failedButWrote; // a non-zero exit leaves nothing to load, even a file
    failedButWrote.exitCode = 1;
    // A start or wait failure shows the system error before the general message. A cancel shows
    // nothing and only sets LastCompileCancelled. A load failure shows one message carrying the
    // loader's error.
    const Case cases[] = {
        {"no output", ok, false, {}, {notCompiled}},
        {"garbage output", garbage, false, {}, {notCompiled}},
        {"errors", errors, false, {}, {notCompiled + QStringLiteral("\r\n\r\nLine 2, column 1: Error: Identifier not found \"Q\"")}},
        {"cannot start", noStart, false, {},
         {QStringLiteral("Create compile process failed, system error: \r\nNo such file or directory"), notCompiled}},
        {"timed out", timedOut, true, {},
         {QStringLiteral("Wait compile process failed, system error: the compiler did not finish within 120 seconds."),
          notCompiled}},
        {"cancelled", cancelled, true, {}, {}},
        {"failed but wrote", failedButWrote, true, {}, {notCompiled}},
        {"load fails", ok, true, QStringLiteral("bad ELF"), {QStringLiteral("DLL not compiled, system error: bad ELF")}},
    };
    for (const Case &c : cases) {
        // A fresh recorder per case, so got holds only this case's prompts.
        ScriptedPrompts p;
        runner->outcome = c.outcome;
        runner->produce = c.produce;
        // An empty text lets loads succeed.
        loader->failWith = c.loadError;
        const int32_t key = m->CompileFormula(text);
        EXPECT_EQ(key, 0) << c.name;
        EXPECT_EQ(m->LastCompileCancelled(), c.outcome.status == TCompileOutcome::Cancelled) << c.name;
        QStringList got;
        for (const auto &call : p.calls())
            got << call.text;
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(m->Records().empty()) << c.name;
        // Nothing is left behind in the compile folder but the unit cache.
        EXPECT_EQ(QDir(m->CompileFolder()).entryList(QDir::Files), QStringList()) << c.name;
    }
}

// Compile folders of instances that no longer run go at start; nothing else does, and no link
// is followed.
TEST(CompileFolders, OnlyThoseOfEndedInstancesAreRemoved)
{
    // Folders are named "formulas-" plus a process number. The two numbers above any pid_max
    // cannot be running, so only those two go. A non-number suffix, another prefix, this process
    // and a live process all stay.
    QTemporaryDir parent, outside;
    const QDir p(parent.path());
    const QString keep = outside.filePath(QStringLiteral("keep.txt"));
    // A file in the outside folder; its survival proves that neither link is followed.
    QFile(keep).open(QIODevice::WriteOnly);
    // A process number that cannot run (above every pid_max), this process and a running one.
    const QString dead = QStringLiteral("formulas-2147483000");
    const QString deadToo = QStringLiteral("formulas-2147483001");
    const QString mine = QStringLiteral("formulas-%1").arg(getpid());
    QProcess running;
    // The sleeping child supplies a process number that is surely running during the sweep.
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    const QString alive = QStringLiteral("formulas-%1").arg(running.processId());
    for (const QString &name : {dead, deadToo, mine, alive, QStringLiteral("formulas-x1"), QStringLiteral("other-2147483000")})
        ASSERT_TRUE(p.mkpath(name + QStringLiteral("/units")));
    QFile(p.filePath(dead + QStringLiteral("/units/a.o"))).open(QIODevice::WriteOnly);
    // A link inside a stale folder goes without its target; a link with the folder name stays.
    ASSERT_TRUE(QFile::link(outside.path(), p.filePath(dead + QStringLiteral("/out"))));
    // A link with the folder-name pattern, kept as it stands.
    ASSERT_TRUE(QFile::link(outside.path(), p.filePath(QStringLiteral("formulas-2147483002"))));

    // The result is the number of folders removed.
    EXPECT_EQ(RemoveStaleCompileFolders(parent.path()), 2);
    running.kill();
    running.waitForFinished();
    QStringList left = p.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    QStringList want = {mine, alive, QStringLiteral("formulas-x1"), QStringLiteral("other-2147483000"),
                        QStringLiteral("formulas-2147483002")};
    want.sort();
    EXPECT_EQ(left, want);
    EXPECT_TRUE(QFile::exists(keep));
    // An empty parent path removes nothing and returns 0.
    EXPECT_EQ(RemoveStaleCompileFolders(QString()), 0);
}

// A library without the export stays loaded with an empty entry.
TEST_F(LibManagerTest, LibraryWithoutEntry)
{
    // The library loads but has no "Formula" symbol.
    loader->hasEntry = false;
    const int32_t key = m->CompileFormula(text);
    ASSERT_GT(key, 0);
    EXPECT_EQ(m->GetEntry(key), nullptr);
    // The record still exists and holds the loaded library.
    EXPECT_EQ(m->Records().size(), 1u);
}

} // namespace

// ---- the "Window" setting of compiles ----------------------------------------------------------

namespace {

// An unreadable file gives an empty array.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates, so writing fewer bytes still replaces the whole file.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(CompileWindowSetting, PifByteRuleWhenThePackageFileIsThere)
{
    QTemporaryDir dir;
    const QString program = dir.path() + "/program/", profile = dir.path() + "/profile/";
    QDir().mkpath(program);
    QDir().mkpath(profile);
    // Byte 99 with other bits set: only bit 4 counts on reading.
    QByteArray pif(200, char(0x5A));
    pif[99] = char(0xEF); // every bit but 16
    WriteAll(program + "make.pif", pif);
    // The file is 200 bytes, long enough to hold byte 99, so InPifFile holds. Bit 16 is clear, so
    // the window does not close by itself.
    TCompileWindowSetting s = ReadCompileWindow(program, profile);
    EXPECT_TRUE(s.InPifFile);
    EXPECT_FALSE(s.ClosesByItself);
    // Bit 16 alone is enough for the window to close by itself.
    pif[99] = char(0x10);
    WriteAll(program + "make.pif", pif);
    EXPECT_TRUE(ReadCompileWindow(program, profile).ClosesByItself);

    // A write puts 0 or 16 over the whole byte and leaves every other byte and the size alone.
    pif[99] = char(0xFF);
    WriteAll(program + "make.pif", pif);
    // Writing false turns 0xFF into 0, not just clearing bit 16.
    ASSERT_TRUE(WriteCompileWindow(program, profile, false));
    QByteArray want = pif;
    want[99] = 0;
    EXPECT_EQ(ReadAll(program + "make.pif"), want);
    ASSERT_TRUE(WriteCompileWindow(program, profile, true));
    want[99] = 16;
    EXPECT_EQ(ReadAll(program + "make.pif"), want);
    EXPECT_FALSE(QFile::exists(profile + "fractal.ini")); // the profile is not touched

    // A read-only package file: the write fails quietly, nothing changes.
    QFile::setPermissions(program + "make.pif", QFileDevice::ReadOwner);
    if (!QFile(program + "make.pif").open(QIODevice::ReadWrite)) { // not when running as root
        // The write reports failure and leaves the file as it was.
        EXPECT_FALSE(WriteCompileWindow(program, profile, false));
        EXPECT_EQ(ReadAll(program + "make.pif"), want);
    }
}

TEST(CompileWindowSetting, ProfileKeyWithoutAUsablePackageFile)
{
    QTemporaryDir dir;
    const QString program = dir.path() + "/program/", profile = dir.path() + "/profile/";
    QDir().mkpath(program);
    // No make.pif and no fractal.ini yet: the window closes by itself.
    EXPECT_TRUE(ReadCompileWindow(program, profile).ClosesByItself);
    // With no usable package file, the setting goes into the profile's ini.
    ASSERT_TRUE(WriteCompileWindow(program, profile, false));
    TCompileWindowSetting s = ReadCompileWindow(program, profile);
    EXPECT_FALSE(s.ClosesByItself);
    EXPECT_FALSE(s.InPifFile);
    // The key sits with the other settings, whose lines stay.
    WriteAll(profile + "fractal.ini", "[Select]\nHScroll=1\nCompileWindow=1\n");
    // The key is rewritten in place within "Select", and the HScroll line keeps its value.
    ASSERT_TRUE(WriteCompileWindow(program, profile, false));
    const IniFile ini(profile + "fractal.ini");
    EXPECT_EQ(ini.readSectionValues("Select"), QStringList({"HScroll=1", "CompileWindow=0"}));

    // A make.pif too short to hold byte 99 is not the package's: never grown, the profile rules.
    const QByteArray shortPif(50, char(0x10));
    WriteAll(program + "make.pif", shortPif);
    EXPECT_FALSE(ReadCompileWindow(program, profile).InPifFile);
    ASSERT_TRUE(WriteCompileWindow(program, profile, true));
    // The short file is left exactly as it was.
    EXPECT_EQ(ReadAll(program + "make.pif"), shortPif);
    // The profile key just written as true now decides the setting.
    EXPECT_TRUE(ReadCompileWindow(program, profile).ClosesByItself);
}
