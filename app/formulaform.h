#pragma once
// TFormulaForm: "Formula editor", a larger, resizable editor on a copy of a formula editor's
// text. Saving writes the copy back into the source editor; closing with unsaved changes asks
// first. Its bounds are kept in [CoordForm] of fractal.ini in the profile folder.
#include "app/lockkeys.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class TFormulaHighlighter;

// The text editor of the window: a fixed-pitch font, tab stops at columns 3 and 5 and then every
// 2 columns, a light grey line at the right margin (column 37), the Insert key switching between
// insert and overwrite, and the state of the lock keys for the status bar.
class TFormulaMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kRightMargin = 37;

    explicit TFormulaMemo(QWidget *parent = nullptr);

    // The margin line's x in the viewport.
    int RightMarginX() const;
    // False while the lock keys cannot be read on this platform.
    bool LockKeysKnown() const { return lockKnown_; }
    const TLockKeys &LockKeys() const { return lock_; }
    void RefreshLockKeys();

signals:
    // The input mode or a lock key changed.
    void ModeChanged();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    qreal CharWidth() const;
    TLockKeys lock_;
    bool lockKnown_ = false;
};

class TFormulaForm : public QDialog
{
    Q_OBJECT
public:
    // The window on source (not owned). The caller shows it modally and frees it.
    static TFormulaForm *CreateForEditor(QPlainTextEdit *source);

    TFormulaMemo *Memo1 = nullptr;
    TFormulaHighlighter *Highlighter = nullptr;
    QPushButton *SaveButton = nullptr, *CancelButton = nullptr;
    QMenu *EditorPopup = nullptr;
    QAction *mnSave = nullptr, *mnClose = nullptr;
    QStatusBar *EditStatus = nullptr;
    std::array<QLabel *, 6> Panels{};

    // The source editor's text into Memo1, the modified mark cleared, the status refreshed.
    void FormShow();
    void RefreshStatus();
    // "&Save": the text into the source editor, the mark cleared, the window closed.
    void SaveClick();
    // Before any closing: false when the user cancels the save question.
    bool FormCloseQuery();

    // Every road that closes the window without saving comes here: Esc, "&Cancel", "Close" and
    // the title bar's close box (through the dialog's close event), so the question is asked
    // once per closing.
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    explicit TFormulaForm(QPlainTextEdit *source);
    void StoreBounds();
    QPointer<QPlainTextEdit> source_;
};

// The question asked when the window closes with unsaved changes.
QString FormulaSaveQuestion();
