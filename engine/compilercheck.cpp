/*
 * Decides whether the user-formula compiler is installed: every listed unit must be a file in the
 * program folder, and every listed program must be found on the executable search path.
 * CheckFormulaCompiler stops at the first missing entry, shows the notice and ends the caller's
 * work by throwing SilentAbort. The lists and the notice are mutable globals, so the GUI or a test
 * can change what is checked and how the lack is shown.
 */
#include "engine/compilercheck.h"

#include "engine/globals.h"
#include "engine/prompts.h"

#include <QFileInfo>
#include <QStandardPaths>

QStringList FormulaCompilerUnits = {QStringLiteral("complex.pas"), QStringLiteral("complexq.pas")};
QStringList FormulaCompilerPrograms = {QStringLiteral("fpc")};

QString MissingFormulaCompilerFile(const QString &programFolder)
{
    QString folder = programFolder;
    // The slash is added only when missing, so "dir" and "dir/" both lead to "dir/complex.pas".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    for (const QString &unit : FormulaCompilerUnits)
        if (!QFileInfo(folder + unit).isFile())
            return unit;
    // findExecutable searches the system PATH; an empty result means the program is absent.
    for (const QString &program : FormulaCompilerPrograms)
        if (QStandardPaths::findExecutable(program).isEmpty())
            return program;
    return QString();
}

QStringList CompilerMissingLines()
{
    return {QString(),
            QStringLiteral("Unable to compile the formula: Formula Compiler not found !"),
            QString(),
            QStringLiteral("Please, check for those files:"),
            FormulaCompilerUnits.join(QStringLiteral(", ")) + QStringLiteral(" in Morvelle's folder,"),
            FormulaCompilerPrograms.join(QStringLiteral(", ")) +
                QStringLiteral(" (the Free Pascal compiler) on the search path"),
            QStringLiteral("One or more files not found !!!"),
            QString(),
            QStringLiteral("To get a Formula Compiler package, please, visit to:"),
            QStringLiteral("https://www.freepascal.org/download.html"),
            QString(),
            QStringLiteral("Install it (Debian: fp-compiler) and keep the units in Morvelle's folder."),
            QString()};
}

std::function<void()> CompilerMissingNotice = [] {
    ShowError(CompilerMissingLines().join(QLatin1Char('\n')), QStringLiteral("Morvelle 2.02 "));
};

void CheckFormulaCompiler()
{
    CheckFormulaCompiler(ProgramFolder());
}

void CheckFormulaCompiler(const QString &programFolder)
{
    if (MissingFormulaCompilerFile(programFolder).isEmpty())
        return;
    // The notice may be empty; the abort is thrown either way, so a caller never goes on to
    // compile after a failed check.
    if (CompilerMissingNotice)
        CompilerMissingNotice();
    throw SilentAbort();
}
