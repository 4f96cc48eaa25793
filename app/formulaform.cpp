/*
 * A larger editor for a formula. TFormulaMemo is a fixed-pitch text edit with its own tab stops, a
 * margin line and lock-key tracking. TFormulaForm wraps it with Save and Cancel buttons, a context
 * menu, a six-panel status bar and remembered bounds. The constructor copies the source editor's
 * text in through FormShow, and RefreshStatus runs on every cursor, text, modification and mode
 * change. SaveClick copies the text back, stores the bounds and closes; every other close goes
 * through reject, which asks FormCloseQuery first and stores the bounds only when the close goes
 * ahead.
 */
#include "app/formulaform.h"

#include "app/formulahighlighter.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "engine/prompts.h"
#include "platform/inifile.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const char *const kSection = "CoordForm";
// ProfileFolder and the file name are joined with no separator added in between.
QString IniPath() { return ProfileFolder + QStringLiteral("fractal.ini"); }
} // namespace

// ---- the editor ------------------------------------------------------------------------------------

TFormulaMemo::TFormulaMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Stops at columns 3 and 5, then on at the distance of the last two.
    const qreal cw = CharWidth();
    QTextOption option = document()->defaultTextOption();
    QList<QTextOption::Tab> tabs;
    // Each stop lies at column times one space's width: with cw = 8 the stops fall at 24, 40, 56
    // px and so on, up to column 511.
    for (int column = 3; column <= 512; column += 2)
        tabs.append(QTextOption::Tab(column * cw, QTextOption::LeftTab));
    option.setTabs(tabs);
    option.setTabStopDistance(2 * cw);
    document()->setDefaultTextOption(option);
}

// A space's advance stands for every character, which holds for the fixed-pitch font the
// constructor sets.
qreal TFormulaMemo::CharWidth() const { return QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')); }

int TFormulaMemo::RightMarginX() const
{
    // Scroll offset plus document margin plus 37 space widths: offset 0, margin 4 and cw 7 give 4
    // + 259 = 263.
    return qRound(contentOffset().x() + document()->documentMargin() + kRightMargin * CharWidth());
}

void TFormulaMemo::RefreshLockKeys()
{
    TLockKeys keys;
    const bool known = ReadLockKeys(keys);
    // Emits only on a real change, including a change in whether the keys can be read at all, so
    // repeated key events cause no extra status refreshes.
    if (known == lockKnown_ && keys.NumLock == lock_.NumLock && keys.CapsLock == lock_.CapsLock)
        return;
    lockKnown_ = known;
    lock_ = keys;
    emit ModeChanged();
}

void TFormulaMemo::keyPressEvent(QKeyEvent *e)
{
    // The keypad modifier is masked off so the numpad's Insert also toggles the mode; with any
    // other modifier the key goes to the base class.
    if (e->key() == Qt::Key_Insert && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        emit ModeChanged();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
    // Checked on both press and release; RefreshLockKeys emits only when something changed, so the
    // second check costs nothing when the first already saw the change.
    if (e->key() == Qt::Key_CapsLock || e->key() == Qt::Key_NumLock)
        RefreshLockKeys();
}

void TFormulaMemo::keyReleaseEvent(QKeyEvent *e)
{
    QPlainTextEdit::keyReleaseEvent(e);
    if (e->key() == Qt::Key_CapsLock || e->key() == Qt::Key_NumLock)
        RefreshLockKeys();
}

void TFormulaMemo::focusInEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusInEvent(e);
    RefreshLockKeys(); // the keys may have changed while another window had the keyboard
}

void TFormulaMemo::paintEvent(QPaintEvent *e)
{
    {
        // Under the text: the text stays readable where a line runs past the margin.
        QPainter painter(viewport());
        painter.setPen(QColor(224, 224, 224));
        const int x = RightMarginX();
        // Only the vertical span of the repainted rectangle is drawn, at the margin's x.
        painter.drawLine(x, e->rect().top(), x, e->rect().bottom());
    }
    QPlainTextEdit::paintEvent(e);
}

// ---- the window ------------------------------------------------------------------------------------

QString FormulaSaveQuestion() { return QStringLiteral("Text of the formula was changed. Do you want to save changes ?"); }

// The constructor is private, so this is the only way to build the window; it has no parent.
TFormulaForm *TFormulaForm::CreateForEditor(QPlainTextEdit *source) { return new TFormulaForm(source); }

TFormulaForm::TFormulaForm(QPlainTextEdit *source) : QDialog(nullptr), source_(source)
{
    setWindowTitle(QStringLiteral("Formula editor"));
    setSizeGripEnabled(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The window may be smaller than its status bar and buttons want (200 x 200 at first):
    // what does not fit is cut off at the right.
    lay->setSizeConstraint(QLayout::SetNoConstraint);
    Memo1 = new TFormulaMemo(this);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // True: quaternion words are coloured on top of the complex ones.
    Highlighter = new TFormulaHighlighter(Memo1->document(), true);
    lay->addWidget(Memo1, 1);

    auto *strip = new QHBoxLayout();
    strip->addStretch(1);
    SaveButton = new QPushButton(QStringLiteral("&Save"), this);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    // Neither button becomes an automatic default, so Enter is not turned into a click on Save or
    // Cancel.
    SaveButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    strip->addWidget(SaveButton);
    strip->addWidget(CancelButton);
    lay->addLayout(strip);
    connect(SaveButton, &QPushButton::clicked, this, &TFormulaForm::SaveClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFormulaForm::reject);

    EditorPopup = new QMenu(this);
    mnSave = EditorPopup->addAction(QStringLiteral("Save"));
    mnSave->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    mnClose = EditorPopup->addAction(QStringLiteral("Close"));
    // Only mnSave is added to the window as well, so Ctrl+S works anywhere in it; Esc closes
    // through QDialog's own handling, and both roads end in reject.
    mnClose->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(mnSave);
    connect(mnSave, &QAction::triggered, this, &TFormulaForm::SaveClick);
    connect(mnClose, &QAction::triggered, this, &TFormulaForm::reject);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { EditorPopup->popup(Memo1->mapToGlobal(p)); });

    EditStatus = new QStatusBar(this);
    EditStatus->setSizeGripEnabled(false);
    // Minimum widths for the panels; only the last one, the counts, gets stretch 1 and takes the
    // rest of the bar.
    static const int widths[6] = {71, 63, 63, 33, 33, 50};
    static const char *const hints[6] = {"Cursor coordinates", "The text was modified or not",
                                         "Text input mode: insert or overwrite", "NumLock status",
                                         "CapsLock status", "Count of lines and symbols in text"};
    for (int i = 0; i < 6; ++i) {
        Panels[i] = new QLabel(this);
        Panels[i]->setMinimumWidth(widths[i]);
        Panels[i]->setToolTip(QString::fromLatin1(hints[i]));
        EditStatus->addWidget(Panels[i], i == 5 ? 1 : 0);
    }
    lay->addWidget(EditStatus);
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &TFormulaForm::RefreshStatus);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFormulaForm::RefreshStatus);
    connect(Memo1, &QPlainTextEdit::modificationChanged, this, &TFormulaForm::RefreshStatus);
    connect(Memo1, &TFormulaMemo::ModeChanged, this, &TFormulaForm::RefreshStatus);

    // Missing keys give the place (0, 0) and a size of 200 x 200; a stored width of 50 is raised
    // to 100.
    const IniFile ini(IniPath());
    // A damaged size still gives a window that can be seen and grasped.
    RestorePlace(this, QPoint(ini.readInteger(kSection, "Left", 0), ini.readInteger(kSection, "Top", 0)),
                 QSize(std::clamp(ini.readInteger(kSection, "Width", 200), 100, 16384),
                       std::clamp(ini.readInteger(kSection, "Height", 200), 100, 16384)));
    // Fills the editor before the first show; showEvent afterwards only moves the focus.
    FormShow();
}

void TFormulaForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The focus is set again once the window is visible.
    Memo1->setFocus();
}

void TFormulaForm::FormShow()
{
    Memo1->setPlainText(source_ ? source_->toPlainText() : QString());
    // Cleared after loading, so the loaded text counts as unchanged and a close without edits asks
    // nothing.
    Memo1->document()->setModified(false);
    Memo1->RefreshLockKeys();
    RefreshStatus();
    Memo1->setFocus();
}

void TFormulaForm::RefreshStatus()
{
    const QTextCursor c = Memo1->textCursor();
    // Column, then line, each counted from 1 and padded to 5 places: the start of the second line
    // shows "    1:    2".
    Panels[0]->setText(QString::asprintf("%5d:%5d", c.positionInBlock() + 1, c.blockNumber() + 1));
    Panels[1]->setText(Memo1->document()->isModified() ? QStringLiteral("Modified") : QString());
    Panels[2]->setText(Memo1->overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
    // A lock key's name while it is on; empty while it is off or cannot be read.
    const bool known = Memo1->LockKeysKnown();
    Panels[3]->setText(known && Memo1->LockKeys().NumLock ? QStringLiteral("NUM") : QString());
    Panels[4]->setText(known && Memo1->LockKeys().CapsLock ? QStringLiteral("CAPS") : QString());
    // The length counts each line break as one symbol.
    Panels[5]->setText(QString::asprintf("Lines:%5d  Symbols:%5d", Memo1->document()->blockCount(),
                                         int(Memo1->toPlainText().size())));
}

void TFormulaForm::SaveClick()
{
    // If the source editor is gone, QPointer gives null; the text is then dropped, but the window
    // still closes.
    if (source_)
        source_->setPlainText(Memo1->toPlainText());
    Memo1->document()->setModified(false);
    StoreBounds();
    // QDialog::accept is called directly, so reject's save question is skipped.
    QDialog::accept();
}

bool TFormulaForm::FormCloseQuery()
{
    if (!Memo1->document()->isModified())
        return true;
    // Cancel, or any other answer that is neither Yes nor No, keeps the window open.
    switch (prompts().message(QStringLiteral("Formula editor"), FormulaSaveQuestion(), PromptIcon::Question,
                              PromptButtons::YesNoCancel)) {
    case PromptAnswer::Yes:
        if (source_)
            source_->setPlainText(Memo1->toPlainText());
        // Yes copies the text back as SaveClick does; reject then stores the bounds and closes.
        Memo1->document()->setModified(false);
        return true;
    case PromptAnswer::No:
        return true;
    default:
        return false;
    }
}

void TFormulaForm::reject()
{
    // The close box also ends here, so this check guards every close that does not save.
    if (!FormCloseQuery())
        return;
    StoreBounds();
    QDialog::reject();
}

void TFormulaForm::StoreBounds()
{
    // With no profile folder, nothing is written.
    if (ProfileFolder.isEmpty())
        return;
    try {
        IniFile ini(IniPath());
        const QPoint place = StoredPlace(this);
        ini.writeInteger(kSection, "Left", place.x());
        ini.writeInteger(kSection, "Top", place.y());
        ini.writeInteger(kSection, "Width", width());
        ini.writeInteger(kSection, "Height", height());
        // All four values are set first and then written in one updateFile call.
        ini.updateFile();
    } catch (const std::exception &) {
        // The bounds are a convenience: a settings file that cannot be written keeps the old ones.
    }
}
