/*
 * Implements the user-formula page and the free functions that find, read and write default.frm.
 * The constructor builds the editor, two toolbars and a context menu, and wires each command
 * either through RunGuarded or straight to the editor behind an Active() test; it then mirrors the
 * horizontal-scroll flag and reads the stored compile-window setting. The commands use ProfileDir
 * and ProgramDir when they are set, and otherwise the global profile and program folders. Compile
 * hands the editor's lines to the dialog's preview fractal as formula 3000 and sets its view.
 */
#include "app/userformulapage.h"

#include "app/desktopopener.h"
#include "app/formulaform.h"
#include "app/formulahighlighter.h"
#include "app/pictograms.h"
#include "app/profilefolder.h"
#include "app/selectform.h"
#include "converter/converterlink.h"
#include "engine/compilewindow.h"
#include "engine/globals.h"
#include "engine/libmanager.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "platform/numtext.h"
#include "platform/safefile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextStream>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// Joined onto a folder by InFolder; used for both reading and writing the default text.
const char *const kDefaultFile = "default.frm";

QString InFolder(const QString &folder, const char *name)
{
    return QDir(folder).absoluteFilePath(QString::fromLatin1(name));
}

// The converter's executable path in a folder; whether that file exists decides if the parser
// command is enabled and if it runs.
QString ConverterProgram(const QString &programFolder) { return InFolder(programFolder, "MVParser"); }

} // namespace

bool ReadFormulaFile(const QString &profileFolder, const QString &programFolder, const QString &fileName,
                     QStringList &lines)
{
    // The profile folder is tried first, so a user's saved copy wins over the program folder's; an
    // empty folder path is skipped instead of resolving against the current directory.
    for (const QString &folder : {profileFolder, programFolder}) {
        if (folder.isEmpty())
            continue;
        QFile f(QDir(folder).absoluteFilePath(fileName));
        // A missing or unreadable file moves on to the next folder; only when neither opens is
        // false returned, and lines is then left untouched.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Decoded in the local 8-bit encoding, the same one SaveDefaultFormula writes, and CRLF is
        // folded to LF so files with either line ending split the same way.
        QString text = QString::fromLocal8Bit(f.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines = text.split(QLatin1Char('\n'));
        // E.g. "a\nb\n" splits to a, b and an empty string; dropping that last empty entry gives
        // two lines, so a save followed by a read gives the same list back.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the last line's line break
        return true;
    }
    return false;
}

QStringList DefaultFormulaLines(const QString &profileFolder, const QString &programFolder)
{
    QStringList lines;
    if (ReadFormulaFile(profileFolder, programFolder, QString::fromLatin1(kDefaultFile), lines))
        return lines;
    // Neither folder had a readable default.frm, so the built-in template is used.
    return DefaultUserFormulaText();
}

bool SaveDefaultFormula(const QString &profileFolder, const QStringList &lines, const QString &fileName)
{
    // Creates the profile folder if needed; its result is ignored, and only the write's result is
    // returned.
    QDir().mkpath(profileFolder);
    QByteArray data;
    for (const QString &l : lines)
        data += l.toLocal8Bit() + '\n';
    return WriteFileWhole(QDir(profileFolder).absoluteFilePath(fileName), data);
}

TUserFormulaPage::TUserFormulaPage(TSelectForm *form) : form_(form)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar2 = new QToolBar(QStringLiteral("Compile control"), this);
    ToolBar2->setWindowTitle(QStringLiteral("Compile control"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setToolTip(QStringLiteral(
        "Names a formula may use: Z, C, x, y, julia, iter_number, Fn1, Fn2, EndLoop, the complex "
        "routines (CAdd, CSqr, ...), MakeComplex, SetResult, FuncDisp, CPixel"));
    Highlighter = new TFormulaHighlighter(Memo2->document());
    lay->addWidget(ToolBar1);
    lay->addWidget(ToolBar2);
    lay->addWidget(Memo2, 1);

    // Command actions call their member slot through RunGuarded; the Active() test, where there is
    // one, sits inside the slot.
    auto make = [this](const QString &caption, const QString &hint, void (TUserFormulaPage::*slot)()) {
        auto *a = new QAction(caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] { RunGuarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    // Edit actions call the editor's own cut, copy or paste directly, and only while this page is
    // the dialog's current tab.
    auto edit = [this](const QString &caption, void (QPlainTextEdit::*op)()) {
        auto *a = new QAction(caption, this);
        a->setToolTip(caption);
        connect(a, &QAction::triggered, this, [this, op] {
            if (Active())
                (Memo2->*op)();
        });
        return a;
    };
    tbCompile = make(QStringLiteral("C&ompile !"), QStringLiteral("Compile current formula"), &TUserFormulaPage::CompileClick);
    tbClear = make(QStringLiteral("Cl&ear and init"), QStringLiteral("Erase current formula and init text in edit box..."),
                   &TUserFormulaPage::ClearClick);
    tbSkeleton = make(QStringLiteral("Save as default pattern"), QStringLiteral("Save as default pattern"),
                      &TUserFormulaPage::SkeletonClick);
    tbParser = make(QStringLiteral("Run MV Parser"), QStringLiteral("Run MV Parser by Jorvath"), &TUserFormulaPage::ParserClick);
    tbEditor = make(QStringLiteral("New edit window"), QStringLiteral("Edit formula in the resizable overlapped window"),
                    &TUserFormulaPage::EditorClick);
    tbHelp = make(QStringLiteral("Help"), QStringLiteral("This button opens the Formulae Compilator Tutorial (html-version)."),
                  &TUserFormulaPage::HelpClick);
    tbCut = edit(QStringLiteral("Cut"), &QPlainTextEdit::cut);
    tbCopy = edit(QStringLiteral("Copy"), &QPlainTextEdit::copy);
    tbPaste = edit(QStringLiteral("Paste"), &QPlainTextEdit::paste);
    tbSelAll = new QAction(QStringLiteral("Select all"), this);
    // Select all does nothing on an empty editor; Delete selection removes through the text
    // cursor, which changes nothing when no text is selected.
    connect(tbSelAll, &QAction::triggered, this, [this] {
        if (Active() && !Memo2->toPlainText().isEmpty())
            Memo2->selectAll();
    });
    tbDelSel = new QAction(QStringLiteral("Delete selection"), this);
    connect(tbDelSel, &QAction::triggered, this, [this] {
        if (Active())
            Memo2->textCursor().removeSelectedText();
    });
    tbHScroll = make(QStringLiteral("Show horizontal scroll bar"), QStringLiteral("Show horizontal scroll bar"),
                     &TUserFormulaPage::HScrollClick);
    tbHScroll->setCheckable(true);
    tbWindow = make(QStringLiteral("Window"), QStringLiteral("Control the compilation window:"), &TUserFormulaPage::WindowClick);
    tbWindow->setCheckable(true);

    // Checked once, at construction, against the global program folder; ProgramDir is not
    // consulted here.
    tbParser->setEnabled(QFileInfo::exists(ConverterProgram(ProgramFolder())));

    const std::pair<QAction *, const char *> pictures[] = {
        {tbCompile, "mv-compile"},     {tbClear, "edit-clear"},       {tbSkeleton, "mv-save-skeleton"},
        {tbParser, "mv-parser"},       {tbWindow, "mv-compile-window"}, {tbEditor, "mv-edit-window"},
        {tbHelp, "help-contents"},     {tbCut, "edit-cut"},           {tbCopy, "edit-copy"},
        {tbPaste, "edit-paste"},       {tbSelAll, "edit-select-all"}, {tbDelSel, "edit-delete"}};
    for (const auto &[action, picture] : pictures)
        action->setIcon(Pictogram(QLatin1String(picture)));
    // Compile and Clear keep their captions beside the pictures; the compile controls show pictures.
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->addAction(tbCompile);
    ToolBar1->addAction(tbClear);
    ToolBar2->addAction(tbParser);
    ToolBar2->addAction(tbWindow);
    ToolBar2->addAction(tbEditor);
    ToolBar2->addAction(tbHelp);

    EditorPopup = new QMenu(this);
    EditorPopup->addActions({tbCompile, tbParser});
    EditorPopup->addSeparator();
    EditorPopup->addActions({tbClear, tbSkeleton, tbEditor});
    EditorPopup->addSeparator();
    EditorPopup->addActions({tbCut, tbCopy, tbPaste});
    EditorPopup->addSeparator();
    EditorPopup->addActions({tbSelAll, tbDelSel});
    EditorPopup->addSeparator();
    EditorPopup->addAction(tbHScroll);
    // A custom context-menu policy replaces the editor's standard menu with EditorPopup, opened at
    // the click point mapped to screen coordinates.
    Memo2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { EditorPopup->popup(Memo2->mapToGlobal(p)); });
    // Brings wrap mode, scroll bar and toggle in line with the initial HScroll value, then sets
    // the Window toggle from the stored setting.
    ApplyHScroll();
    LoadWindowSetting();
}

bool TUserFormulaPage::Active() const
{
    // True only when the dialog and its tab widget exist and this page is the current tab; the
    // commands use it to ignore calls while another page is shown.
    return form_ && form_->TabbedNotebook1 && form_->TabbedNotebook1->currentWidget() == this;
}

// Splits on LF only; an empty editor yields one empty line, not an empty list.
QStringList TUserFormulaPage::Lines() const { return Memo2->toPlainText().split(QLatin1Char('\n')); }

// Joining with LF is the inverse of Lines, so SetLines(Lines()) leaves the text as it was.
void TUserFormulaPage::SetLines(const QStringList &lines) { Memo2->setPlainText(lines.join(QLatin1Char('\n'))); }

void TUserFormulaPage::ApplyHScroll()
{
    // With the scroll bar on, lines do not wrap; with it off, they wrap at the widget's width so
    // no text lies out of sight to the side.
    Memo2->setLineWrapMode(HScroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    Memo2->setHorizontalScrollBarPolicy(HScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QSignalBlocker b(tbHScroll);
    tbHScroll->setChecked(HScroll);
}

void TUserFormulaPage::CompileClick()
{
    // Nothing happens without a preview fractal, or when the editor holds only whitespace.
    if (!Active() || !form_->Preview)
        return;
    if (Memo2->toPlainText().trimmed().isEmpty())
        return;
    TMandelFractal *d = form_->Preview.get();
    // The running preview is stopped first, and only then given the editor's lines as its formula
    // text.
    d->Stop();
    d->SetFormulaText(Lines());
    // With the checkbox on, formula 3000 keeps the preview's present view; otherwise the view is
    // reset to x -2, y 2, width 4 and the three edits are set to match.
    if (form_->CheckBox5->isChecked()) {
        d->SetView(3000, d->ViewX, d->ViewY, d->ViewW);
    } else {
        d->SetView(3000, -2, 2, 4);
        form_->Edit28->setText(FloatToText(-2));
        form_->Edit29->setText(FloatToText(2));
        form_->Edit30->setText(FloatToText(4));
    }
    form_->SendDragRefresh();
}

void TUserFormulaPage::ClearClick()
{
    if (!Active())
        return;
    // ProfileDir and ProgramDir replace the global folders when non-empty; every command below
    // repeats this choice.
    const QString profile = ProfileDir.isEmpty() ? ProfileFolder : ProfileDir;
    const QString program = ProgramDir.isEmpty() ? ProgramFolder() : ProgramDir;
    SetLines(DefaultFormulaLines(profile, program));
    Memo2->setFocus();
}

void TUserFormulaPage::SkeletonClick()
{
    if (!Active())
        return;
    const QString profile = ProfileDir.isEmpty() ? ProfileFolder : ProfileDir;
    // Only the profile folder is written; on failure the message shows the full path of
    // default.frm there.
    if (SaveDefaultFormula(profile, Lines()))
        ShowMessage(QStringLiteral("Current code saved to \"default.frm\" file !"));
    else
        ShowError(QStringLiteral("Could not write ") + InFolder(profile, kDefaultFile) + QStringLiteral(" !"));
}

void TUserFormulaPage::ParserClick()
{
    if (!Active())
        return;
    const QString program = ProgramDir.isEmpty() ? ProgramFolder() : ProgramDir;
    // A converter that is already running is raised instead of starting another; otherwise it
    // starts only if its program exists, and nothing is shown when it does not.
    if (RaiseRunningConverter())
        return;
    if (QFileInfo::exists(ConverterProgram(program)))
        StartOrRaiseConverter(program);
}

void TUserFormulaPage::EditorClick()
{
    if (!Active())
        return;
    // The overlapped editor is built for Memo2, run modally, and freed by the unique_ptr once the
    // modal run returns.
    std::unique_ptr<TFormulaForm> f(TFormulaForm::CreateForEditor(Memo2));
    RunModal(*f);
}

void TUserFormulaPage::HelpClick()
{
    if (!Active())
        return;
    const QString program = ProgramDir.isEmpty() ? ProgramFolder() : ProgramDir;
    // The tutorial path is made absolute before the check, so the message shows its full location.
    const QString path = QFileInfo(InFolder(program, "compiler.htm")).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        ShowMessage(QStringLiteral("File ") + path + QStringLiteral(" does not exist.\nNo help available !"));
        return;
    }
    // The wait cursor covers only the hand-over of the file to the desktop; when no program opens
    // it, the callback shows an error naming the path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenWithDesktop(path, [path] { ShowError(QStringLiteral("No program to open %1 was found.").arg(path)); });
    QApplication::restoreOverrideCursor();
}

void TUserFormulaPage::LoadWindowSetting()
{
    const QString profile = ProfileDir.isEmpty() ? ProfileFolder : ProfileDir;
    const QString program = ProgramDir.isEmpty() ? ProgramFolder() : ProgramDir;
    QSignalBlocker b(tbWindow);
    // The toggle shows whether the stored compile-window setting closes by itself, read from the
    // program and profile folders.
    tbWindow->setChecked(ReadCompileWindow(program, profile).ClosesByItself);
}

void TUserFormulaPage::WindowClick()
{
    // The toggle has already changed its state; a failed write leaves the stored setting.
    const QString profile = ProfileDir.isEmpty() ? ProfileFolder : ProfileDir;
    const QString program = ProgramDir.isEmpty() ? ProgramFolder() : ProgramDir;
    // There is no Active() test here, so the setting is written even while the page is not the
    // current tab.
    WriteCompileWindow(program, profile, tbWindow->isChecked());
}

void TUserFormulaPage::HScrollClick()
{
    // Flips the flag and applies it again to the editor and the toggle, which keeps the two in
    // step with HScroll.
    HScroll = !HScroll;
    ApplyHScroll();
}
