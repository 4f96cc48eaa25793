#pragma once
// The formula-library manager: turns the text of a user formula (formula 3000, or the
// quaternion formula 4800) into a shared library with the Free Pascal compiler, loads it and
// keeps the loaded libraries in a reference-counted list keyed by a tick count. Documents hold
// the key and the library's entry `Formula`; the last Release unloads the library and deletes
// its files.
//
// Every compile happens in a private folder of this process (mode 0700, below the temporary
// folder) under a name no earlier compile used; the target is deleted before the compiler
// starts, so a failed compile can never load an older library. The compiler runs as a child
// process with an argument list, and the wait for it can be cancelled and has a time limit.
//
// GUI thread only (compiles ask and report through prompts()). Render threads only call the
// entries of loaded libraries; documents stop their renders before they release a key.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QProcess;

// The export of a compiled formula-4800 library. A quaternion is four 32-bit floats (r, i, j,
// k); Q, C and qA1..qA4 may be changed by the formula, P1, P2 and QPixel are read only.
using TQuatUserFormulaFunc = float (*)(float *Q, float *C, const float *P1, const float *P2, float *qA1,
                                       float *qA2, float *qA3, float *qA4, const float *QPixel,
                                       int32_t MaxIter, int32_t BailOut, int32_t Fn1, int32_t Fn2);

// One compiled library.
struct TLibRecord
{
    int32_t Key = 0;      // tick count (ms) when loaded, made unique and positive; 0 = none
    int32_t RefCount = 0; // documents using the library; 1 after the compile
    void *Module = nullptr;
    QString DprName;      // generated source (deleted right after the compile)
    QString DllName;      // the compiled library
    void *Entry = nullptr; // export "Formula" (null when the library lacks it)
};

// ---- seams -------------------------------------------------------------------------------

// How a compile ended.
struct TCompileOutcome
{
    enum Status { Finished, FailedToStart, Cancelled, TimedOut, Crashed } status = Finished;
    int exitCode = 0;
    QString output;    // what the compiler printed (standard output and error)
    QString errorText; // the system's text when the process could not start / crashed
};

// Starts the compiler and waits for it.
class ICompileRunner
{
public:
    virtual ~ICompileRunner() = default;
    virtual TCompileOutcome run(const QString &program, const QStringList &arguments,
                                const QString &workingFolder) = 0;
};

// The wait for a running compile. The GUI installs a progress window with a Cancel button;
// the default waits without a window. Returns false when the user cancelled (the caller then
// kills the process). Must return by timeoutMs at the latest (true with the process running
// means the time ran out).
class ICompileWait
{
public:
    virtual ~ICompileWait() = default;
    virtual bool wait(QProcess &process, int timeoutMs) = 0;
};
ICompileWait &CompileWait();
// Installs w (not owned); nullptr goes back to the plain wait. Returns the previous one.
ICompileWait *SetCompileWait(ICompileWait *w);

// The real runner: QProcess with an argument list, never a shell, then CompileWait().
class TProcessCompileRunner : public ICompileRunner
{
public:
    explicit TProcessCompileRunner(int timeoutMs = 120000) : timeoutMs_(timeoutMs) {}
    TCompileOutcome run(const QString &program, const QStringList &arguments,
                        const QString &workingFolder) override;

private:
    int timeoutMs_;
};

// Loads and frees libraries.
class ILibraryLoader
{
public:
    virtual ~ILibraryLoader() = default;
    // The module, or null with error set to the system's text.
    virtual void *load(const QString &path, QString &error) = 0;
    virtual void *symbol(void *module, const char *name) = 0;
    virtual void unload(void *module) = 0;
};

// dlopen(RTLD_NOW | RTLD_LOCAL). The floating-point environment and the SIGFPE handler are
// kept as they were before the library's start-up code ran.
class TDlLoader : public ILibraryLoader
{
public:
    void *load(const QString &path, QString &error) override;
    void *symbol(void *module, const char *name) override;
    void unload(void *module) override;
};

// ---- generated sources -------------------------------------------------------------------

// The library sources around the user's lines (each user line gets two blanks in front; a
// line holding line breaks counts as several lines).
QStringList FormulaSource(const QStringList &userLines);
QStringList QuatFormulaSource(const QStringList &userLines);
// The source line of the first user line (1-based): compiler messages map back with it.
constexpr int kFormulaFirstUserLine = 18;
constexpr int kQuatFormulaFirstUserLine = 13;

// The built-in default text of a user formula (the Mandelbrot set written out), used when
// the program folder has no default.frm.
QStringList DefaultUserFormulaText();

// The compiler's error lines, with positions in the generated source turned into positions
// in the user's text ("Line 3, column 7: ..."). At most `maxLines` lines.
QStringList MapCompilerErrors(const QString &output, const QString &sourceFileName, int firstUserLine,
                              int userLineCount, int maxLines = 20);

// Why a text may not be compiled: empty when it may. "asm" anywhere (lower-cased, also inside
// a longer word) is refused; so are heap-managed Pascal types and heap routines (strings,
// dynamic arrays, classes, interfaces, variants, New/GetMem/SetLength ...), which the
// compiler's run-time library does not support on the program's render threads.
QString FormulaTextProblem(const QStringList &lines);

// ---- the manager -------------------------------------------------------------------------

class TLibManager
{
public:
    // programFolder holds the units complex.pas, complexq.pas and sharemem.pas; tempFolder is
    // where the private compile folder is made (an empty tempFolder: the engine's TempFolder at
    // the time of the first compile). runner and loader default to the real ones.
    TLibManager(const QString &programFolder, const QString &tempFolder = QString(),
                std::unique_ptr<ICompileRunner> runner = nullptr,
                std::unique_ptr<ILibraryLoader> loader = nullptr);
    ~TLibManager();
    TLibManager(const TLibManager &) = delete;
    TLibManager &operator=(const TLibManager &) = delete;

    // False (after the message) when the text may not be compiled.
    bool CheckFormulaText(const QStringList &lines) const;
    // Compile a formula-3000 / formula-4800 text; the key of the loaded library, 0 on failure.
    int32_t CompileFormula(const QStringList &lines);
    int32_t CompileQuatFormula(const QStringList &lines);
    // The entry of the key's library, without a new reference; null when unknown.
    void *GetEntry(int32_t key) const;
    // Adds a reference; the entry (null for key 0 or an unknown key).
    void *AddRef(int32_t key);
    // 0 for an unknown key; 1 when references remain; 2 when the library was unloaded.
    int32_t Release(int32_t key);
    // Frees the module, deletes its files and forgets the record.
    void Unload(int32_t key);
    // Whether the last compile ended because the user cancelled it.
    bool LastCompileCancelled() const { return lastCancelled_; }

    const std::vector<std::unique_ptr<TLibRecord>> &Records() const { return records_; }
    // The private compile folder ("" before the first compile).
    QString CompileFolder() const { return compileFolder_; }
    // The compiler and the options it is started with (the source path comes last).
    static QString CompilerProgram();

private:
    int32_t compile(const QStringList &lines, bool quat);
    bool ensureCompileFolder();
    int32_t newKey() const;
    TLibRecord *find(int32_t key) const;

    QString programFolder_;
    QString tempFolder_;
    QString compileFolder_;
    std::unique_ptr<ICompileRunner> runner_;
    std::unique_ptr<ILibraryLoader> loader_;
    std::vector<std::unique_ptr<TLibRecord>> records_;
    uint32_t serial_ = 0;
    bool lastCancelled_ = false;
};

// Removes the private compile folders ("formulas-<process id>") in parent that instances left
// which no longer run: only real folders (no links) of this user, never following a link inside
// them; the folder of this process and of running processes stay. The number removed.
int RemoveStaleCompileFolders(const QString &parent);

// The process-wide manager (null before StartFormulaLibraries and after the stop).
TLibManager *LibManager();
// Creates the manager and binds it into the documents' FormulaLibraryLink() (a compile the
// user cancelled gives the key -1 there; a release from another thread is done later by the
// GUI thread).
void StartFormulaLibraries(const QString &programFolder);
// Unbinds and destroys it: every library unloaded in list order, the compile folder removed.
void StopFormulaLibraries();

// The program's function selector (codes 0..41, 80-bit) for compiled user formulas: the
// Pascal unit Complex calls it for FuncDisp, so user and built-in formulas share one function
// library. Exported from the program (and from every test program) by name.
extern "C" void MorvelleFuncDisp(int32_t code, long double *re, long double *im);
