/*
 * Compiles user formula text into shared libraries and keeps each loaded one under a numeric key
 * with a reference count. FormulaTextProblem first refuses text with forbidden words.
 * FormulaSource or QuatFormulaSource then wraps the lines in a fixed Pascal library template, and
 * compile writes it into a per-process folder, runs fpc through the runner and the current
 * ICompileWait, maps compiler errors back to the user's lines, loads the result through the loader
 * and stores a TLibRecord. StartFormulaLibraries creates the single process-wide manager and
 * points FormulaLibraryLink's callbacks at it. StopFormulaLibraries clears those callbacks before
 * deleting the manager, and folders left by dead processes are removed on start-up.
 */
#include "engine/libmanager.h"

#include "engine/basefractal.h"
#include "engine/globals.h"
#include "engine/guicall.h"
#include "engine/hourglass.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/startup.h"
#include "kernels/complexfn.h"
#include "kernels/formulaguard.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>

#include <cerrno>
#include <cfenv>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <ftw.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// C-linkage bridge: hands the values pointed to by re and im, with the given code, to
// FuncDisp<long double>; when either pointer is null nothing is done.
extern "C" void MorvelleFuncDisp(int32_t code, long double *re, long double *im)
{
    if (re && im)
        FuncDisp<long double>(code, *re, *im);
}

namespace {

// Symbol looked up in every loaded library; it must match the "Formula name 'Formula'" export line
// that both generated sources end with.
const char *const kEntryName = "Formula";

// Latin-1 is enough because every template line passed here is plain ASCII.
QString Msg(const char *s) { return QString::fromLatin1(s); }

// ---- the plain wait ----------------------------------------------------------------------

class TPlainCompileWait : public ICompileWait
{
public:
    // Blocks for at most timeoutMs and always reports true, so this wait never signals a cancel;
    // run tells a timeout apart from a finished compiler by the process state afterwards.
    bool wait(QProcess &process, int timeoutMs) override
    {
        process.waitForFinished(timeoutMs);
        return true;
    }
};

// Fallback used by CompileWait whenever no other wait has been installed.
TPlainCompileWait gPlainWait;
// Installed by SetCompileWait; null means the plain wait is used.
ICompileWait *gWait = nullptr;

// ---- source text -------------------------------------------------------------------------

QStringList SplitUserLines(const QStringList &lines)
{
    // Turns each entry into one or more physical lines, so a single entry holding several lines
    // counts as several; for example "a\r\nb\rc" gives "a", "b", "c". That count is what compile
    // passes as userLineCount for error mapping.
    QStringList out;
    for (const QString &line : lines) {
        QString l = line;
        // CRLF must be replaced before a lone CR, otherwise "\r\n" would become "\n\n" and add an
        // empty line that shifts every later line number.
        l.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        l.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        out += l.split(QLatin1Char('\n'));
    }
    return out;
}

// Prefixes each physical line with two spaces to place it inside CalcPixel; MapCompilerErrors
// subtracts these two columns again.
QStringList Indented(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : SplitUserLines(lines))
        out << QStringLiteral("  ") + l;
    return out;
}

// The text with comments and quoted literals blanked out (line structure kept).
QString CodeOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Code is ordinary text, Line is a // comment up to the newline, Brace a { } comment, Paren a
    // (* *) comment and Quote a '...' literal. Newlines are always kept so the line count matches
    // the input, but a // comment shrinks to one space.
    enum { Code, Line, Brace, Paren, Quote } state = Code;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (state) {
        case Code:
            // Everything after // up to the newline is dropped; the newline itself is written in
            // the Line state.
            if (ch == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = Line;
                out += QLatin1Char(' ');
            } else if (ch == QLatin1Char('{')) {
                state = Brace;
                out += QLatin1Char(' ');
            } else if (ch == QLatin1Char('(') && next == QLatin1Char('*')) {
                state = Paren;
                out += QLatin1Char(' ');
                // Skips the '*' so that "(*)" does not close itself: its ')' is then read inside
                // the comment.
                ++i;
            } else if (ch == QLatin1Char('\'')) {
                state = Quote;
                out += QLatin1Char(' ');
            } else {
                out += ch;
            }
            break;
        case Line:
            if (ch == QLatin1Char('\n')) {
                state = Code;
                out += ch;
            }
            break;
        case Brace:
            // Brace comments do not nest: the first '}' ends the comment.
            if (ch == QLatin1Char('}'))
                state = Code;
            out += ch == QLatin1Char('\n') ? ch : QLatin1Char(' ');
            break;
        case Paren:
            if (ch == QLatin1Char('*') && next == QLatin1Char(')')) {
                state = Code;
                // Skips the ')' of "*)"; the two characters leave only one space.
                ++i;
            }
            out += ch == QLatin1Char('\n') ? ch : QLatin1Char(' ');
            break;
        case Quote:
            // A literal also ends at a newline. A doubled quote closes and reopens the literal, so
            // 'it''s' is blanked completely: the quotes switch Quote, Code, Quote, Code and each
            // writes a space.
            if (ch == QLatin1Char('\'') || ch == QLatin1Char('\n'))
                state = Code;
            out += ch == QLatin1Char('\n') ? ch : QLatin1Char(' ');
            break;
        }
    }
    return out;
}

// An empty path is ignored and a failed removal is not reported.
void RemoveFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

// The folder (inside the private compile folder) whose `as` is a link to the program folder's
// mvasm; empty when mvasm is not there or the link cannot be made, and the compiler then uses
// its internal assembler.
QString AssemblerToolsFolder(const QString &programFolder, const QString &compileFolder)
{
    // The helper must be an executable named mvasm in the program folder; without a compile folder
    // or without the helper, the compiler's internal assembler is used.
    const QString helper = QDir(programFolder).absoluteFilePath(QStringLiteral("mvasm"));
    if (compileFolder.isEmpty() || !QFileInfo(helper).isExecutable())
        return {};
    const QString tools = QDir(compileFolder).absoluteFilePath(QStringLiteral("tools"));
    if (!QDir().mkpath(tools))
        return {};
    const QString link = QDir(tools).absoluteFilePath(QStringLiteral("as"));
    // An existing link is reused only when it already points at the helper's absolute path;
    // anything else named "as" (including a plain file, whose link target is empty) is removed and
    // the link is made again.
    if (QFileInfo(link).symLinkTarget() != QFileInfo(helper).absoluteFilePath()) {
        QFile::remove(link);
        if (!QFile::link(helper, link))
            return {};
    }
    return tools;
}

// ---- the process-wide manager ------------------------------------------------------------

TLibManager *gManager = nullptr;

} // namespace

// ---- wait and runner ---------------------------------------------------------------------

ICompileWait &CompileWait() { return gWait ? *gWait : static_cast<ICompileWait &>(gPlainWait); }

// Returns the wait that was installed before, so a caller can restore it; passing nullptr goes
// back to the plain wait.
ICompileWait *SetCompileWait(ICompileWait *w)
{
    ICompileWait *previous = gWait;
    gWait = w;
    return previous;
}

// Starts the compiler, waits through CompileWait, and sorts the result into FailedToStart,
// Cancelled, TimedOut, Crashed or a normal finish with its exit code. The output is read in every
// case after a successful start.
TCompileOutcome TProcessCompileRunner::run(const QString &program, const QStringList &arguments,
                                           const QString &workingFolder)
{
    TCompileOutcome out;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    // Merged channels give MapCompilerErrors the compiler's messages and errors as one stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // A compiler that has not started within 30 s counts as failed to start, with Qt's error text.
    if (!process.waitForStarted(30000)) {
        out.status = TCompileOutcome::FailedToStart;
        out.errorText = process.errorString();
        return out;
    }
    const bool waited = CompileWait().wait(process, timeoutMs_);
    // A false result from the wait means the user cancelled; true with the process still running
    // means the time limit passed.
    if (!waited || process.state() != QProcess::NotRunning) {
        process.kill();
        // After the kill, a wait of up to 10 s lets the process end so its remaining output can
        // still be read below.
        process.waitForFinished(10000);
        out.status = waited ? TCompileOutcome::TimedOut : TCompileOutcome::Cancelled;
        // The limit is rounded up to whole seconds: 90500 ms reads "91 s".
        out.errorText = waited ? QStringLiteral("the compiler did not finish within the time limit of %1 s.").arg((timeoutMs_ + 999) / 1000)
                               : QString();
        out.output = QString::fromLocal8Bit(process.readAll());
        return out;
    }
    out.output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() == QProcess::CrashExit) {
        out.status = TCompileOutcome::Crashed;
        out.errorText = process.errorString();
        return out;
    }
    // The exit code is set only on a normal exit; compile treats any non-zero code as a failed
    // compile.
    out.exitCode = process.exitCode();
    return out;
}

// ---- loader ------------------------------------------------------------------------------

void *TDlLoader::load(const QString &path, QString &error)
{
    // The library's start-up code must not change how this process handles faults.
    fenv_t env;
    // The floating-point environment and the handlers of the four fault signals are saved before
    // dlopen and put back afterwards, whether or not the load succeeded.
    std::fegetenv(&env);
    const int guarded[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};
    struct sigaction saved[4];
    for (int i = 0; i < 4; ++i)
        sigaction(guarded[i], nullptr, &saved[i]);
    // Clears any earlier error so that the dlerror call after a failed dlopen reports this load.
    dlerror();
    // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here rather than
    // during a render. RTLD_LOCAL keeps each library's symbols private, so the many loaded
    // libraries that all export Formula do not clash.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        error = e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown error");
    }
    for (int i = 0; i < 4; ++i)
        sigaction(guarded[i], &saved[i], nullptr);
    std::fesetenv(&env);
    return h;
}

// A null module gives null without calling dlsym.
void *TDlLoader::symbol(void *module, const char *name) { return module ? dlsym(module, name) : nullptr; }

// A null module is ignored.
void TDlLoader::unload(void *module)
{
    if (module)
        dlclose(module);
}

// ---- generated sources -------------------------------------------------------------------

QStringList FormulaSource(const QStringList &userLines)
{
    QStringList s;
    s << Msg("Library proba;")
      << Msg("  Uses ShareMem,Math,Complex;")
      << Msg("Function Formula(var   x,y,cr,ci: Extended;")
      << Msg("                 const p1r,p1i,p2r,p2i,p3r,p3i,p4r,p4i: Extended;")
      << Msg("                 var   cA1,cA2,cA3,cA4: TComplex;")
      << Msg("                 const CPixel : TComplex;")
      << Msg("                 const Julia  : Boolean;")
      << Msg("                 const FMethod: Boolean;")
      << Msg("                 const pDim   : Pointer;")
      << Msg("                 const MaxIter: Integer;")
      << Msg("                 const BailOut: Single;")
      << Msg("                 var   cDim   : Integer;")
      << Msg("                 const Fn1,Fn2: Integer ): Integer; export; stdcall;")
      << Msg("  var EndLoop: Boolean;")
      << Msg("      Z,C,P1,P2,P3,P4: TComplex;  // -global variables moved here Jul 23, 2002")
      << Msg("  // ---------------------------------------------------------------")
      << Msg("  procedure CalcPixel(const iter_number: Integer);");
    s << Indented(userLines);
    s << Msg("  // ---------------------------------------------------------------")
      << Msg("  // -when TDim declaration placed here - it is not accessible from the user formula")
      << Msg("  Type TDim = array[0..10000000] of TComplex;")
      << Msg("  Const BigTol: Single = 1E16;")
      << Msg("  var  dx,dy: Extended;")
      << Msg("Begin")
      << Msg("  Z :=MakeComplex(x,y);       // -moved here")
      << Msg("  C :=MakeComplex(cr,ci);     //  Jul 23, 2002")
      << Msg("  P1:=MakeComplex(p1r,p1i);   //  idea by Jorvath")
      << Msg("  P2:=MakeComplex(p2r,p2i);   ")
      << Msg("  P3:=MakeComplex(p3r,p3i);   ")
      << Msg("  P4:=MakeComplex(p4r,p4i);   ")
      << QString()
      << Msg("  dx:=1E12; dy:=0; EndLoop:=False;")
      << Msg("  For Result:=1 to MaxIter do   begin")
      << Msg("      // no \"Abs\" function to check for the \"NAN\" value !")
      << Msg("      If (x> BigTol) or (y> BigTol) or")
      << Msg("         (x<-BigTol) or (y<-BigTol) Then Exit;")
      << Msg("      TDim(pDim^)[Result].real:=x;")
      << Msg("      TDim(pDim^)[Result].imag:=y;")
      << Msg("      cDim:=Result;")
      << QString()
      << Msg("      // -user-defined bailout test")
      << Msg("      If EndLoop Then Exit;")
      << QString()
      << Msg("      // -default bailout test")
      << Msg("      If FMethod Then begin")
      << Msg("         If  (x-dx)*(x-dx)+(y-dy)*(y-dy)<1E-24 Then Exit;")
      << Msg("         dx:=x; dy:=y;")
      << Msg("      end")
      << Msg("         Else If Abs(x*x+y*y)>BailOut Then Exit;")
      << QString()
      << Msg("      // -call the calculation procedure")
      << Msg("      CalcPixel(Result);")
      << Msg("  end;")
      << Msg("  Result:=0;    // infinity area !!!")
      << Msg("End;")
      << QString()
      << Msg("exports")
      // The Linux form of the export line: no index.
      << Msg("Formula name 'Formula';")
      << Msg("BEGIN")
      << Msg("END.");
    return s;
}

QStringList QuatFormulaSource(const QStringList &userLines)
{
    QStringList s;
    s << Msg("Library proba;")
      << Msg("  Uses ShareMem,Math,ComplexQ;")
      << Msg("Function Formula(var   Q, C   : TQuat;")
      << Msg("                 const P1, P2 : TQuat;")
      << Msg("                 var   qA1,qA2,qA3,qA4: TQuat;")
      << Msg("                 const QPixel : TQuat;")
      << Msg("                 const MaxIter: Integer;")
      << Msg("                 const BailOut: Integer;")
      << Msg("                 const Fn1,Fn2: Integer ): Single; export; stdcall;")
      << Msg("  var EndLoop: Boolean;")
      << Msg("  // ---------------------------------------------------------------")
      << Msg("  procedure CalcPixel(const iter_number: Integer);");
    s << Indented(userLines);
    s << Msg("  // ---------------------------------------------------------------")
      << Msg("  Const BigTol: Single = 1E16;")
      << Msg("  var  ii: Integer;")
      << Msg("Begin")
      << Msg("  EndLoop:=False;")
      << Msg("  For ii:=1 to MaxIter do   begin")
      << Msg("      // no \"Abs\" function to check for the \"NAN\" value !")
      << QString()
      << Msg("      // -call the calculation procedure")
      << Msg("      CalcPixel(ii);")
      << QString()
      << Msg("      // -user-defined bailout test")
      << Msg("      If EndLoop Then begin Result:=QModule(Q); Exit; end;")
      << Msg("  end;")
      << Msg("  Result:=0;  // infinity area !!!")
      << Msg("End;")
      << QString()
      << Msg("exports")
      << Msg("Formula name 'Formula';")
      << Msg("BEGIN")
      << Msg("END.");
    return s;
}

QStringList DefaultUserFormulaText()
{
    // Lines are padded with trailing spaces to 30 characters (the commented bailout lines to 31);
    // leftJustified only pads, so a longer line such as the mandelbrot one stays whole.
    const QString blank30(30, QLatin1Char(' '));
    auto pad = [](const char *s, int n) { return QString::fromLatin1(s).leftJustified(n, QLatin1Char(' ')); };
    return {Msg("  // -declaration of the local temporary variables"),
            Msg("  var T0,T1,T2,T3,T4,T5 : TComplex;"),
            pad("Begin", 30),
            pad("  // -\"julia\" flag", 30),
            pad("  If julia Then begin", 30),
            pad("  end;", 30),
            blank30,
            pad("  // -initialization code", 30),
            pad("  //  (first iteration)", 30),
            pad("  If iter_number=1 Then begin", 30),
            pad("  end;", 30),
            blank30,
            pad("  // write your formula here", 30),
            Msg("  Z:=CAdd(CSqr(Z),C);  // mandelbrot"),
            blank30,
            pad("  SetResult(x,y, Z);", 30),
            blank30,
            pad("  // user-defined bailout test:", 31),
            pad("  // uncomment and change next", 31),
            pad("  // lines if you want", 31),
            pad("//If x*x+y*y>4 Then begin", 31),
            pad("//   EndLoop:=True;", 31),
            pad("//end;", 31),
            Msg("End;")};
}

QStringList MapCompilerErrors(const QString &output, const QString &sourceFileName, int firstUserLine,
                              int userLineCount, int maxLines)
{
    // Matches located messages such as "file(line,col) Error: text": capture 1 is the file, 2 the
    // line, 3 the optional column, 4 Error or Fatal and 5 the message.
    static const QRegularExpression located(
        QStringLiteral("^(.*)\\((\\d+)(?:,(\\d+))?\\)\\s+(Error|Fatal):\\s*(.*)$"));
    QStringList out;
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        // maxLines limits the number of messages returned, not the number of output lines read.
        if (out.size() >= maxLines)
            break;
        const QString line = raw.trimmed();
        const QRegularExpressionMatch m = located.match(line);
        if (m.hasMatch()) {
            const QString file = QFileInfo(m.captured(1)).fileName();
            const QString what = m.captured(4) + QStringLiteral(": ") + m.captured(5);
            // A message from another file, such as a used unit, keeps its own file name and is not
            // mapped.
            if (file.compare(sourceFileName, Qt::CaseInsensitive) != 0) {
                out << file + QStringLiteral(": ") + what;
                continue;
            }
            const int userLine = m.captured(2).toInt() - firstUserLine + 1;
            if (userLine >= 1 && userLine <= userLineCount) {
                // Removes the two-space indent added by Indented: compiler column 5 becomes column
                // 3. A missing column, or one at 2 or less, becomes column 1.
                int column = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt() - 2;
                if (column < 1)
                    column = 1;
                out << QStringLiteral("Line %1, column %2: %3").arg(userLine).arg(column).arg(what);
            } else {
                // Any located line outside the user's range gets this label instead of a line
                // number.
                out << QStringLiteral("After the formula text: ") + what;
            }
            continue;
        }
        // An unlocated line is kept only when it carries "Error:" or "Fatal:".
        if (!line.contains(QLatin1String("Error:")) && !line.contains(QLatin1String("Fatal:")))
            continue;
        // The compiler's closing lines say nothing new.
        if (line.contains(QLatin1String("Compilation aborted")) ||
            line.contains(QLatin1String("returned an error exitcode")) ||
            line.contains(QLatin1String("There were")))
            continue;
        out << line;
    }
    return out;
}

QString FormulaTextProblem(const QStringList &lines)
{
    // This test looks at the raw text for the substring "asm" in any case, so it also hits
    // comments, literals and longer words that contain those letters.
    for (const QString &line : lines)
        if (line.toLower().contains(QLatin1String("asm")))
            return QStringLiteral("Unsafe content !  Unable to compile with \"ASM\" reserved word.");

    static const QStringList refused = {
        QStringLiteral("string"), QStringLiteral("ansistring"), QStringLiteral("widestring"),
        QStringLiteral("unicodestring"), QStringLiteral("rawbytestring"), QStringLiteral("utf8string"),
        QStringLiteral("variant"), QStringLiteral("olevariant"),
        QStringLiteral("interface"), QStringLiteral("iinterface"), QStringLiteral("iunknown"),
        QStringLiteral("class"), QStringLiteral("tobject"), QStringLiteral("new"), QStringLiteral("dispose"),
        QStringLiteral("getmem"), QStringLiteral("freemem"), QStringLiteral("reallocmem"),
        QStringLiteral("allocmem"), QStringLiteral("setlength"), QStringLiteral("raise"),
        QStringLiteral("write"), QStringLiteral("writeln"), QStringLiteral("read"), QStringLiteral("readln"),
        QStringLiteral("threadvar")};
    // Comments and literals are blanked and the text lower-cased, so a refused word counts only as
    // code. Matching whole words means "reader" is not taken as "read".
    const QString code = CodeOnly(SplitUserLines(lines).join(QLatin1Char('\n'))).toLower();
    static const QRegularExpression word(QStringLiteral("[a-z_][a-z0-9_]*"));
    // "array of" with any whitespace between the words, including a line break, is refused as a
    // dynamic or open array.
    static const QRegularExpression dynArray(QStringLiteral("\\barray\\s+of\\b"));
    QString found;
    for (auto it = word.globalMatch(code); it.hasNext();) {
        const QString w = it.next().captured(0);
        // The first refused word in text order is the one reported.
        if (refused.contains(w)) {
            found = w;
            break;
        }
    }
    if (found.isEmpty() && dynArray.match(code).hasMatch())
        found = QStringLiteral("array of");
    if (found.isEmpty())
        return QString();
    return QStringLiteral("Unsafe content !  Unable to compile with \"%1\": strings, dynamic arrays, classes "
                          "and other heap-managed types and routines cannot be used in a formula.")
        .arg(found);
}

// ---- compile folders of earlier runs ----------------------------------------------------------

namespace {

// A compile folder is named with this prefix and the owning process id, for example
// "formulas-4711".
const QString kCompileFolderPrefix = QStringLiteral("formulas-");

// Failures are ignored and 0 is always returned, so the walk goes on through every entry.
int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    // Bottom-up and without following links (FTW_PHYS | FTW_DEPTH): a link goes, never its target.
    ::remove(path);
    return 0;
}

} // namespace

// Removes compile folders left by processes that have ended and returns how many were removed. An
// empty parent removes nothing.
int RemoveStaleCompileFolders(const QString &parent)
{
    if (parent.isEmpty())
        return 0;
    // Accepts 1 to 10 digits without a leading zero, so "formulas-0" and "formulas-007" are never
    // touched.
    static const QRegularExpression own(QStringLiteral("^formulas-([1-9][0-9]{0,9})$"));
    int removed = 0;
    const QDir dir(parent);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = own.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        // Ids that do not fit a pid_t, and this process's own folder, are skipped.
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == getpid())
            continue;
        // Only a real folder of this user; a link of that name is left alone.
        const QByteArray path = QFile::encodeName(dir.absoluteFilePath(name));
        struct stat st;
        // lstat does not follow links, so only a real directory owned by the effective user
        // qualifies.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // The instance still runs (or the number now belongs to a process of another user).
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        // FTW_MOUNT keeps the walk on one file system. A folder is counted only when the walk
        // succeeded and it no longer exists.
        if (::nftw(path.constData(), RemoveEntry, 16, FTW_PHYS | FTW_DEPTH | FTW_MOUNT) == 0 &&
            !QFileInfo::exists(QFile::decodeName(path)))
            ++removed;
    }
    return removed;
}

// ---- the manager -------------------------------------------------------------------------

TLibManager::TLibManager(const QString &programFolder, const QString &tempFolder,
                         std::unique_ptr<ICompileRunner> runner, std::unique_ptr<ILibraryLoader> loader)
    : programFolder_(programFolder), tempFolder_(tempFolder), runner_(std::move(runner)),
      loader_(std::move(loader))
{
    // Without injected objects the manager runs the real compiler as a process and loads with
    // dlopen.
    if (!runner_)
        runner_ = std::make_unique<TProcessCompileRunner>();
    if (!loader_)
        loader_ = std::make_unique<TDlLoader>();
}

TLibManager::~TLibManager()
{
    // Unload erases the record it is given, so taking the front each time empties the list.
    while (!records_.empty())
        Unload(records_.front()->Key);
    // The whole per-process compile folder goes with the manager.
    if (!compileFolder_.isEmpty())
        QDir(compileFolder_).removeRecursively();
}

// A bare program name, which QProcess looks up through PATH.
QString TLibManager::CompilerProgram() { return QStringLiteral("fpc"); }

// Shows the first problem found and returns false; true when the text passes.
bool TLibManager::CheckFormulaText(const QStringList &lines) const
{
    const QString problem = FormulaTextProblem(lines);
    if (problem.isEmpty())
        return true;
    ShowError(problem);
    return false;
}

// Returns the new library's key, or 0 when nothing was loaded.
int32_t TLibManager::CompileFormula(const QStringList &lines) { return compile(lines, false); }

int32_t TLibManager::CompileQuatFormula(const QStringList &lines) { return compile(lines, true); }

// Reuses the folder while it still exists. Otherwise a parent is chosen in the order: the
// constructor's temp folder, the global TempFolder, PrivateTempFolder(); stale folders are cleared
// there before this process's own folder is made.
bool TLibManager::ensureCompileFolder()
{
    if (!compileFolder_.isEmpty() && QFileInfo(compileFolder_).isDir())
        return true;
    QString parent = tempFolder_;
    if (parent.isEmpty())
        parent = TempFolder;
    if (parent.isEmpty())
        parent = PrivateTempFolder();
    if (parent.isEmpty())
        return false;
    RemoveStaleCompileFolders(parent);
    const QString folder = PrivateTempFolderIn(parent, kCompileFolderPrefix + QString::number(static_cast<qint64>(getpid())));
    if (folder.isEmpty())
        return false;
    compileFolder_ = QDir(folder).absolutePath();
    // "units" receives the compiler's unit output through -FU; a failure here is not checked.
    QDir(compileFolder_).mkdir(QStringLiteral("units"));
    return true;
}

int32_t TLibManager::compile(const QStringList &lines, bool quat)
{
    // Reset first so LastCompileCancelled describes only this call.
    lastCancelled_ = false;
    if (!CheckFormulaText(lines))
        return 0;
    const QString notCompiled = QStringLiteral(
        "DLL not compiled !  Make compilation window visible and check for errors in the formula code.");
    if (!ensureCompileFolder()) {
        ShowError(QStringLiteral("DLL not compiled, system error: no private temporary folder could be made."));
        return 0;
    }

    // A fresh name for every compile: the time of day and a serial number of this process.
    const QString base = QTime::currentTime().toString(QStringLiteral("hhmmss")) +
                         QStringLiteral("_%1").arg(++serial_);
    const QDir dir(compileFolder_);
    const QString dpr = dir.absoluteFilePath(base + QStringLiteral(".dpr"));
    const QString dll = dir.absoluteFilePath(base + QStringLiteral(".so"));
    const QString units = dir.absoluteFilePath(QStringLiteral("units"));
    // Object files the compiler may leave in either folder; they are removed after every run.
    const QStringList leftovers = {dir.absoluteFilePath(base + QStringLiteral(".o")),
                                   QDir(units).absoluteFilePath(base + QStringLiteral(".o"))};
    // Removes any file of the same name first, so an old file cannot pass the existence check
    // after the compile.
    RemoveFile(dll);

    // Split here only to count lines for error mapping; the source builders split the raw lines
    // themselves.
    const QStringList userLines = SplitUserLines(lines);
    const QStringList source = quat ? QuatFormulaSource(lines) : FormulaSource(lines);
    {
        QString reason;
        // The generated source is written as UTF-8 with a final newline.
        if (!WriteFileWhole(dpr, source.join(QLatin1Char('\n')).toUtf8() + '\n', &reason)) {
            ShowError(QStringLiteral("DLL not compiled, system error: ") + reason);
            return 0;
        }
    }

    QString folder = programFolder_;
    // -O3 measured best for formula libraries (bench/userformula_bench); none of its
    // optimisations changes the Extended arithmetic.
    QStringList args = {QStringLiteral("-Mdelphi"), QStringLiteral("-O3"),
                        QStringLiteral("-Fu") + QDir(folder).absolutePath(), QStringLiteral("-FU") + units};
    // With mvasm beside the program the compiler writes assembly text and assembles it through
    // mvasm (the external assembler, found first in the tools folder), which replaces the
    // string-instruction copies of TComplex values: the formula loop runs about a quarter faster.
    const QString tools = AssemblerToolsFolder(folder, compileFolder_);
    // -Aas selects the external assembler and -FD makes the tools folder the first place to look
    // for it.
    if (!tools.isEmpty())
        args << QStringLiteral("-Aas") << QStringLiteral("-FD") + tools;
    args << QStringLiteral("-o") + dll << dpr;
    TCompileOutcome outcome;
    {
        // The hourglass shows only while the runner is busy.
        const HourglassGuard hourglass;
        outcome = runner_->run(CompilerProgram(), args, compileFolder_);
    }
    // The source and object files go at once, whatever the outcome.
    RemoveFile(dpr);
    for (const QString &f : leftovers)
        RemoveFile(f);

    // Start, timeout and crash errors are shown here and then continue to the failure path below,
    // which adds the "not compiled" message with any mapped errors.
    switch (outcome.status) {
    case TCompileOutcome::Finished:
        break;
    case TCompileOutcome::Cancelled:
        // A cancelled compile removes its output and shows no message.
        RemoveFile(dll);
        lastCancelled_ = true;
        return 0;
    case TCompileOutcome::FailedToStart:
        ShowError(QStringLiteral("Create compile process failed, system error: \r\n") + outcome.errorText);
        break;
    case TCompileOutcome::TimedOut:
    case TCompileOutcome::Crashed:
        ShowError(QStringLiteral("Wait compile process failed, system error: ") + outcome.errorText);
        break;
    }
    // Success needs a normal finish, exit code 0 and an existing library file; anything else
    // removes the file and returns 0.
    if (outcome.status != TCompileOutcome::Finished || outcome.exitCode != 0 || !QFileInfo(dll).isFile()) {
        RemoveFile(dll);
        const QStringList errors =
            MapCompilerErrors(outcome.output, QFileInfo(dpr).fileName(),
                              quat ? kQuatFormulaFirstUserLine : kFormulaFirstUserLine,
                              static_cast<int>(userLines.size()));
        QString text = notCompiled;
        if (!errors.isEmpty())
            text += QStringLiteral("\r\n\r\n") + errors.join(QStringLiteral("\r\n"));
        ShowError(text);
        return 0;
    }

    QString error;
    void *module = loader_->load(dll, error);
    // A library that fails to load is deleted and 0 returned.
    if (!module) {
        ShowError(QStringLiteral("DLL not compiled, system error: ") + error);
        RemoveFile(dll);
        return 0;
    }
    // The record starts with one reference, owned by the caller. Entry is null when the symbol is
    // missing, and GetEntry then returns null for this key.
    auto rec = std::make_unique<TLibRecord>();
    rec->Key = newKey();
    rec->RefCount = 1;
    rec->Module = module;
    rec->DprName = dpr;
    rec->DllName = dll;
    rec->Entry = loader_->symbol(module, kEntryName);
    const int32_t key = rec->Key;
    records_.push_back(std::move(rec));
    return key;
}

int32_t TLibManager::newKey() const
{
    using namespace std::chrono;
    // The key starts from the low 31 bits of the steady clock in milliseconds and is raised past 0
    // and past any key in use, so it is always positive; 0 stays the "no library" value.
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    int32_t key = static_cast<int32_t>(ms & 0x7fffffff);
    for (;;) {
        if (key <= 0)
            key = 1;
        if (!find(key))
            return key;
        ++key;
    }
}

TLibRecord *TLibManager::find(int32_t key) const
{
    // Key 0 never matches a record.
    if (key == 0)
        return nullptr;
    for (const auto &r : records_)
        if (r->Key == key)
            return r.get();
    return nullptr;
}

void *TLibManager::GetEntry(int32_t key) const
{
    const TLibRecord *r = find(key);
    return r ? r->Entry : nullptr;
}

// Takes a further reference and returns the entry in one call; null with no change for key 0 or an
// unknown key.
void *TLibManager::AddRef(int32_t key)
{
    if (key == 0)
        return nullptr;
    TLibRecord *r = find(key);
    if (!r)
        return nullptr;
    ++r->RefCount;
    return r->Entry;
}

// Returns 0 for an unknown key, 1 while references remain and 2 when the last one was released and
// the library was unloaded.
int32_t TLibManager::Release(int32_t key)
{
    TLibRecord *r = find(key);
    if (!r)
        return 0;
    if (--r->RefCount > 0)
        return 1;
    Unload(key);
    return 2;
}

// Closes the library, deletes its source and library files and drops the record; an unknown key
// does nothing.
void TLibManager::Unload(int32_t key)
{
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if ((*it)->Key != key)
            continue;
        loader_->unload((*it)->Module);
        RemoveFile((*it)->DprName);
        RemoveFile((*it)->DllName);
        records_.erase(it);
        return;
    }
}

// ---- process-wide ------------------------------------------------------------------------

TLibManager *LibManager() { return gManager; }

// Calling it again first stops the current manager, so there is only ever one. Every link callback
// checks gManager on each call, so after StopFormulaLibraries they return 0 or null.
void StartFormulaLibraries(const QString &programFolder)
{
    StopFormulaLibraries();
    RemoveStaleCompileFolders(TempFolder.isEmpty() ? PrivateTempFolder() : TempFolder);
    gManager = new TLibManager(programFolder);
    InstallFormulaFaultHandler();
    TFormulaLibraryLink &link = FormulaLibraryLink();
    // A compile the user cancelled comes back as -1 to the documents.
    auto compiled = [](int32_t key) { return key == 0 && gManager && gManager->LastCompileCancelled() ? -1 : key; };
    link.CompileFormula = [compiled](const QStringList &lines) {
        return gManager ? compiled(gManager->CompileFormula(lines)) : 0;
    };
    link.CompileQuatFormula = [compiled](const QStringList &lines) {
        return gManager ? compiled(gManager->CompileQuatFormula(lines)) : 0;
    };
    link.GetEntry = [](int32_t key) { return gManager ? gManager->GetEntry(key) : nullptr; };
    link.AddRef = [](int32_t key) { return gManager ? gManager->AddRef(key) : nullptr; };
    // A document of a worker thread (a batch job) lets go of its library when it is freed
    // there, after its render has stopped: the GUI thread releases it.
    link.Release = [](int32_t key) {
        // A release on a worker thread is posted to the GUI thread; gManager is checked again when
        // the posted call runs, since the manager may have been stopped in between.
        if (OnGuiThread()) {
            if (gManager)
                gManager->Release(key);
        } else {
            PostToGuiThread([key] {
                if (gManager)
                    gManager->Release(key);
            });
        }
    };
}

void StopFormulaLibraries()
{
    // The link is cleared before the manager is deleted, so no callback can reach it while it is
    // being destroyed.
    FormulaLibraryLink() = TFormulaLibraryLink{};
    delete gManager;
    gManager = nullptr;
}
