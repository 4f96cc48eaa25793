#pragma once
// The check that the user-formula compiler is installed, made before every compile.
#include <QString>
#include <QStringList>

#include <functional>

// What the compile needs: units beside the program (in the program folder) and programs on
// the search path. Checked in this order, stopping at the first missing one.
extern QStringList FormulaCompilerUnits;    // "complex.pas", "complexq.pas"
extern QStringList FormulaCompilerPrograms; // "fpc"

// The first missing entry (a unit name or a program name), or empty when all are there.
QString MissingFormulaCompilerFile(const QString &programFolder);

// The lines of the compiler-missing dialog.
QStringList CompilerMissingLines();

// Shows the compiler-missing notice. The GUI installs the dialog; the default shows the
// lines in an error box through prompts().
extern std::function<void()> CompilerMissingNotice;

// When something is missing: shows the notice, then throws SilentAbort, which ends the
// caller's operation without a further message.
void CheckFormulaCompiler();
void CheckFormulaCompiler(const QString &programFolder);
