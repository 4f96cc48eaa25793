#pragma once
// The "User formula" page of the formula selection dialog: an editor for the body of formula
// 3000 with the keyword colours, and the commands around it (compile into the preview, the
// default text, the converter, the tutorial, the edit commands and the horizontal scroll bar).
//
// The default text: default.frm in the profile folder, else the one in the program folder,
// else the built-in template. "Save as default pattern" writes the profile folder's file, the
// one place that is writable also in an installed program.
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class TFormulaHighlighter;
class TSelectForm;

// The default text's lines: the first default.frm found (profile folder, then program folder),
// else DefaultUserFormulaText().
QStringList DefaultFormulaLines(const QString &profileFolder, const QString &programFolder);
// The lines of the first fileName found (profile folder, then program folder); false when
// neither folder has a readable one.
bool ReadFormulaFile(const QString &profileFolder, const QString &programFolder, const QString &fileName,
                     QStringList &lines);
// Writes the lines into profileFolder/fileName (replacing it); false when it failed.
bool SaveDefaultFormula(const QString &profileFolder, const QStringList &lines,
                        const QString &fileName = QStringLiteral("default.frm"));

class TUserFormulaPage : public QWidget
{
    Q_OBJECT
public:
    explicit TUserFormulaPage(TSelectForm *form);

    QPlainTextEdit *Memo2 = nullptr;
    TFormulaHighlighter *Highlighter = nullptr;
    QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr;
    QMenu *EditorPopup = nullptr;
    QAction *tbCompile = nullptr, *tbClear = nullptr, *tbSkeleton = nullptr, *tbParser = nullptr,
            *tbEditor = nullptr, *tbHelp = nullptr, *tbCut = nullptr, *tbCopy = nullptr,
            *tbPaste = nullptr, *tbSelAll = nullptr, *tbDelSel = nullptr, *tbHScroll = nullptr,
            *tbWindow = nullptr;

    // The editor's text as lines.
    QStringList Lines() const;
    void SetLines(const QStringList &lines);

    // The commands; each does nothing unless this page is the dialog's active page.
    void CompileClick();
    void ClearClick();
    void SkeletonClick();
    void ParserClick();
    void EditorClick();
    void HelpClick();
    void HScrollClick();
    // "Window": whether user-formula compiles show the compiler's output (engine/compilewindow.h).
    // The toggle is read when the page is made; LoadWindowSetting reads it again.
    void WindowClick();
    void LoadWindowSetting();

    // Where the page looks for default.frm, the converter and the tutorial (tests change them).
    QString ProfileDir;
    QString ProgramDir;

private:
    bool Active() const;
    void ApplyHScroll();
    TSelectForm *form_;
};
