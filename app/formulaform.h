#pragma once
// TFormulaForm: "Formula editor", a larger, resizable editor on a copy of a formula editor's
// text. Saving writes the copy back into the source editor; closing with unsaved changes asks
// first. Its bounds are kept in [CoordForm] of fractal.ini in the profile folder.
#include <QDialog>
#include <QPointer>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TFormulaHighlighter;

class TFormulaForm : public QDialog
{
    Q_OBJECT
public:
    // The window on source (not owned). The caller shows it modally and frees it.
    static TFormulaForm *CreateForEditor(QPlainTextEdit *source);

    QPlainTextEdit *Memo1 = nullptr;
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

    void reject() override; // Esc, "&Cancel", "Close"

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    explicit TFormulaForm(QPlainTextEdit *source);
    void StoreBounds();
    QPointer<QPlainTextEdit> source_;
};

// The question asked when the window closes with unsaved changes.
QString FormulaSaveQuestion();
