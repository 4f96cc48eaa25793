/*
 * Provides the quaternion formula editor page: a monospace editor with highlighting, two toolbars
 * and one context menu, whose commands all run through RunGuarded. Compile hands the editor's
 * lines to the preview fractal that the owning TSelectQForm supplies. Clear fills the editor from
 * the skeleton file or from QuatSkeletonText, and the save command writes the editor back as that
 * file. Profile() and Program() resolve the folders for these files and for the compile-window
 * setting, preferring the ProfileDir and ProgramDir overrides when they are set. The help window
 * is created on first use as a child of the form and freed by CloseHelp; HScroll drives both the
 * wrap mode and the menu check.
 */
#include "kinds/userquatpage.h"

#include "app/formulaform.h"
#include "app/formulahighlighter.h"
#include "app/pictograms.h"
#include "app/profilefolder.h"
#include "engine/compilewindow.h"
#include "app/quathelpform.h"
#include "app/userformulapage.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "kinds/dialoghelpers.h"
#include "kinds/selectquat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One name serves both directions: Clear reads this file and "Save as default skeleton" writes it.
const QString kSkeletonFile = QStringLiteral("defaultQ.frm");

// Lines are separated by CRLF, and the text passes through DialogHint before it becomes the
// editor's tooltip.
const char *const kEditorHint =
    "Variables and their synonyms:\r\n  Q: TQuat;\r\n  C: TQuat;\r\n  qA1, qA2, qA3, qA4: TQuat;    // -free for "
    "using variables initialized to zero    \r\n                                                  //  before first "
    "iteration for every pixel\r\n  \r\nConstants and their synonyms:\r\n  P1, P2: TQuat;                        // "
    "-parameters P1 and P2\r\n  QPixel: TQuat;                        // -complex value of the current pixel\r\n  "
    "Fn1, Fn2: Integer;                   // -functions for function selector, \r\n                                 "
    "                //         for example: FuncDisp(Fn1, Q);\r\n  iter_number: Integer;              // -number "
    "of the current iteration\r\n  \r\n--------------------------------------------------------------------------"
    "\r\nNote: use right mouse button for more options.";
// Tooltip of SB5, likewise passed through DialogHint.
const char *const kSwitchHint =
    "Control the compilation window:\r\n   \u00ABchecked\u00BB     - after compilation window will be closed\r\n   "
    "\u00ABunchecked\u00BB - window will not closed automatically\r\n                            and you can check "
    "compiler errors \r\n                            and warnings";

} // namespace

// Used by Clear when the skeleton file cannot be read; each empty QString becomes a blank line
// once SetLines joins the list with '\n'.
QStringList QuatSkeletonText()
{
    return {QStringLiteral("  // -declaration of the local temporary variables"),
            QStringLiteral("  var T0,T1,T2,T3,T4,T5 : TQuat;"),
            QStringLiteral("Begin"),
            QStringLiteral("  // -initialization code (first iteration)"),
            QStringLiteral("  If iter_number=1 Then begin "),
            QStringLiteral("  end;"),
            QString(),
            QStringLiteral("  // write your formula here  "),
            QStringLiteral("  Q:=QAdd(QSqr(Q),C);  // mandelbrot"),
            QString(),
            QStringLiteral("  // bailout test (do not delete!)"),
            QStringLiteral("  // default is: QMudule(Q)>4"),
            QStringLiteral("  If QModule(Q) > BailOut Then "),
            QStringLiteral("     EndLoop:=True;"),
            QStringLiteral("End;")};
}

// The form is both the Qt parent and the kept reference form_, so the page is deleted with the
// dialog and form_ stays valid for the page's whole life.
TUserQuatPage::TUserQuatPage(TSelectQForm &form) : QWidget(&form), form_(form)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *bars = new QHBoxLayout;
    ToolBar1 = new QToolBar(this);
    ToolBar2 = new QToolBar(this);
    bars->addWidget(ToolBar1);
    bars->addWidget(ToolBar2);
    bars->addStretch();
    lay->addLayout(bars);
    Memo2 = new QPlainTextEdit(this);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo2->setFont(mono);
    // A tab advances by the width of three spaces in the editor's font.
    Memo2->setTabStopDistance(3 * Memo2->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    Memo2->setToolTip(DialogHint(kEditorHint));
    // A custom policy stops Qt's own edit menu; the loop further down connects the request to
    // RxPopupMenu3.
    Memo2->setContextMenuPolicy(Qt::CustomContextMenu);
    Highlighter = new TFormulaHighlighter(Memo2->document(), true);
    // Stretch factor 1 gives the editor all height left under the toolbar row.
    lay->addWidget(Memo2, 1);

    // Compile and Clear keep their captions beside the pictures; the compile controls show pictures.
    auto button = [this](QToolBar *bar, const QString &text, const QString &hint, const char *picture) {
        auto *b = new QToolButton(bar);
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(Pictogram(QLatin1String(picture)));
        b->setToolButtonStyle(bar == ToolBar1 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        bar->addWidget(b);
        return b;
    };
    ToolButton1 = button(ToolBar1, QStringLiteral("C&ompile !"), QStringLiteral("Compile current formula"), "mv-compile");
    ToolButton2 = button(ToolBar1, QStringLiteral("Cl&ear"), QStringLiteral("Erase current formula and init text in edit box..."),
                         "edit-clear");
    ToolButton3 = button(ToolBar2, QStringLiteral("P"), QStringLiteral("Run MV Parser by Jorvath"), "mv-parser");
    // The converter button is disabled and gets no click connection.
    ToolButton3->setEnabled(false);
    SB5 = button(ToolBar2, QStringLiteral("W"), DialogHint(kSwitchHint), "mv-compile-window");
    // Checkable, so a click flips its state before SB5Click stores it; ReadCompileWindowSwitch
    // sets it from the stored setting.
    SB5->setCheckable(true);
    ToolButton5 = button(ToolBar2, QStringLiteral("E"), QStringLiteral("Edit formula in the resizable overlapped window"),
                         "mv-edit-window");
    ToolButton6 = button(ToolBar2, QStringLiteral("?"),
                         QStringLiteral("This button opens the Formulae Compilator Tutorial (html-version)."),
                         "help-contents");
    // Each button handler is wrapped in RunGuarded, the same wrapping the menu items get through
    // the item helper below.
    connect(ToolButton1, &QToolButton::clicked, this, [this] { RunGuarded([&] { ToolButton1Click(); }); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { RunGuarded([&] { ToolButton2Click(); }); });
    connect(SB5, &QToolButton::clicked, this, [this] { RunGuarded([&] { SB5Click(); }); });
    connect(ToolButton5, &QToolButton::clicked, this, [this] { RunGuarded([&] { ToolButton5Click(); }); });
    connect(ToolButton6, &QToolButton::clicked, this, [this] { RunGuarded([&] { ToolButton6Click(); }); });

    RxPopupMenu3 = new QMenu(this);
    // The action is captured by value in the connection, so it outlives this constructor's local
    // lambdas.
    auto item = [this](const QString &text, std::function<void()> action) {
        QAction *a = RxPopupMenu3->addAction(text);
        connect(a, &QAction::triggered, this, [action] { RunGuarded(action); });
        return a;
    };
    mnFC_01 = item(QStringLiteral("Compile"), [this] { ToolButton1Click(); });
    // Its action does nothing, and it stays disabled like ToolButton3.
    mnFC_08 = item(QStringLiteral("Run MV Parser"), [] {});
    mnFC_08->setEnabled(false);
    RxPopupMenu3->addSeparator();
    mnFC_06 = item(QStringLiteral("Clear and init"), [this] { ToolButton2Click(); });
    mnSaveSkel = item(QStringLiteral("Save as default skeleton"), [this] { mnSaveSkelClick(); });
    mnFC_07 = item(QStringLiteral("New edit window"), [this] { ToolButton5Click(); });
    RxPopupMenu3->addSeparator();
    mnCut = item(QStringLiteral("Cut"), [this] { Memo2->cut(); });
    mnCopy = item(QStringLiteral("Copy"), [this] { Memo2->copy(); });
    mnPaste = item(QStringLiteral("Paste"), [this] { Memo2->paste(); });
    RxPopupMenu3->addSeparator();
    mnSelAll = item(QStringLiteral("Select all"), [this] {
        // On an empty editor the command does nothing.
        if (!Memo2->toPlainText().isEmpty())
            Memo2->selectAll();
    });
    // The copied QTextCursor still edits Memo2's document, so the selection is removed from the
    // editor; with no selection nothing changes.
    mnDelSelection = item(QStringLiteral("Delete selected"), [this] { Memo2->textCursor().removeSelectedText(); });
    RxPopupMenu3->addSeparator();
    mnHScroll = item(QStringLiteral("Show horizontal scroll bar"), [this] { mnHScrollClick(); });
    mnHScroll->setCheckable(true);
    // The editor and both toolbars open the same menu; RxPopupMenu3Popup refreshes the enabled and
    // checked states first, and the click point is mapped from that widget's coordinates to the
    // screen.
    for (QWidget *w : {static_cast<QWidget *>(Memo2), static_cast<QWidget *>(ToolBar1), static_cast<QWidget *>(ToolBar2)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &p) {
            RxPopupMenu3Popup();
            RxPopupMenu3->popup(w->mapToGlobal(p));
        });
    }
    // Called last because ApplyHScroll also sets mnHScroll's check, and that action exists only
    // from this point on.
    ApplyHScroll();
}

TUserQuatPage::~TUserQuatPage()
{
    // The help window is a child of the form, not of this page, so the page closes and deletes it
    // itself.
    CloseHelp();
}

QStringList TUserQuatPage::Lines() const
{
    // An empty editor yields one empty string, not an empty list: "" gives [""], and "a\n" gives
    // ["a", ""].
    return Memo2->toPlainText().split(QLatin1Char('\n'));
}

void TUserQuatPage::SetLines(const QStringList &lines)
{
    // The inverse of Lines(): joining ["a", ""] gives "a\n".
    Memo2->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---- commands ----------------------------------------------------------------------------------

void TUserQuatPage::ToolButton1Click()
{
    // Without a preview fractal the command does nothing.
    TQuatFractal *d = form_.Preview();
    if (!d)
        return;
    QStringList lines = Lines();
    // Sends an empty list instead of the single empty line that Lines() returns for an empty
    // editor.
    if (Memo2->toPlainText().isEmpty())
        lines.clear();
    d->SetFormulaText(lines);
    d->SetView(4800, 0, 0, 6.0L);
}

void TUserQuatPage::ToolButton2Click()
{
    // Both folders are resolved once and passed to ReadFormulaFile, which gets to choose between
    // them.
    const QString profile = Profile();
    const QString program = Program();
    QStringList lines;
    // On success the file's text replaces the editor's, and the function returns before the focus
    // is moved.
    if (ReadFormulaFile(profile, program, kSkeletonFile, lines)) {
        SetLines(lines);
        return;
    }
    // Painting is held off while the whole text is replaced and turned back on before the editor
    // takes the focus.
    Memo2->setUpdatesEnabled(false);
    SetLines(QuatSkeletonText());
    Memo2->setUpdatesEnabled(true);
    Memo2->setFocus();
}

void TUserQuatPage::mnSaveSkelClick()
{
    const QString profile = Profile();
    // An empty profile skips the write and reports an error; its path in the message is then
    // resolved by QDir against the current directory.
    if (profile.isEmpty() || !SaveDefaultFormula(profile, Lines(), kSkeletonFile)) {
        ShowError(QStringLiteral("Could not write ") + QDir(profile).absoluteFilePath(kSkeletonFile) +
                  QStringLiteral(" !"));
        return;
    }
    ShowMessage(QStringLiteral("Current code saved to \"defaultQ.frm\" file !"));
}

QString TUserQuatPage::Profile() const
{
    // A non-empty ProfileDir overrides the global ProfileFolder.
    return ProfileDir.isEmpty() ? ProfileFolder : ProfileDir;
}

QString TUserQuatPage::Program() const
{
    // A non-empty ProgramDir overrides ProgramFolder().
    return ProgramDir.isEmpty() ? ProgramFolder() : ProgramDir;
}

void TUserQuatPage::ReadCompileWindowSwitch()
{
    // The escape-time formula page's rule: make.pif's byte when the package's file is there,
    // else the profile's key.
    const QSignalBlocker block(SB5);
    // ClosesByItself true puts the button down; the signal blocker keeps this setChecked from
    // notifying SB5's listeners.
    SB5->setChecked(ReadCompileWindow(Program(), Profile()).ClosesByItself);
}

void TUserQuatPage::SB5Click()
{
    // The button has flipped itself already; a failed write leaves the stored setting.
    WriteCompileWindow(Program(), Profile(), SB5->isChecked());
}

void TUserQuatPage::ToolButton5Click()
{
    // The unique_ptr deletes the form when this function returns.
    std::unique_ptr<TFormulaForm> f(TFormulaForm::CreateForEditor(Memo2));
    RunModal(*f);
}

void TUserQuatPage::ToolButton6Click()
{
    // The help window belongs to the modal dialog, else it could take no input while the
    // dialog runs.
    if (!help_)
        help_ = new THelpForm(&form_);
    // Later clicks reuse the same window; QPointer turns help_ null if the window is deleted
    // elsewhere, and the next click then builds a new one.
    help_->show();
    help_->raise();
}

void TUserQuatPage::CloseHelp()
{
    if (!help_)
        return;
    // help_ is cleared before close() and delete, so HelpWindow() returns null from here on.
    THelpForm *h = help_.data();
    help_ = nullptr;
    h->close();
    delete h;
}

void TUserQuatPage::mnHScrollClick()
{
    // Only flips the flag; ApplyHScroll puts it into effect.
    HScroll = !HScroll;
    ApplyHScroll();
}

void TUserQuatPage::ApplyHScroll()
{
    // When true, lines are not wrapped and the scroll bar appears as needed; otherwise lines wrap
    // at the widget width and there is no horizontal scroll bar.
    Memo2->setLineWrapMode(HScroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    Memo2->setHorizontalScrollBarPolicy(HScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    mnHScroll->setChecked(HScroll);
}

void TUserQuatPage::RxPopupMenu3Popup()
{
    // QApplication::clipboard() is tested for null before its mime data is read.
    const QMimeData *clip = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
    // Paste is enabled only when the clipboard holds text, and Cut, Copy and Delete only when the
    // editor has a selection.
    mnPaste->setEnabled(clip && clip->hasText());
    const bool selection = Memo2->textCursor().hasSelection();
    mnCopy->setEnabled(selection);
    mnCut->setEnabled(selection);
    mnDelSelection->setEnabled(selection);
    // Re-syncs the check with HScroll each time the menu opens.
    mnHScroll->setChecked(HScroll);
}
