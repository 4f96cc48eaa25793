#pragma once
// TUserQuatPage: the "Formula editor" tab of the quaternion selection dialog, where the user
// writes a quaternion formula of their own (formula 4800) and compiles it into the dialog's
// preview. It has the editor with the keyword colours of the formula editors (quaternion words
// included), the built-in skeleton and the skeleton file defaultQ.frm, the switch that keeps
// or closes the compiler's window (bit 0x10 of byte 99 of make.pif), the larger editor window,
// the quaternion help window and the edit commands.
//
// defaultQ.frm is read from the profile folder first, then from the program folder, and
// written into the profile folder (the program folder of an installed program is read-only).
#include "app/quathelpform.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class TFormulaHighlighter;
class THelpForm;
class TSelectQForm;

// The built-in skeleton (15 lines).
QStringList QuatSkeletonText();

class TUserQuatPage : public QWidget
{
    Q_OBJECT
public:
    explicit TUserQuatPage(TSelectQForm &form);
    ~TUserQuatPage() override;

    QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr;
    QToolButton *ToolButton1 = nullptr; // "C&ompile !"
    QToolButton *ToolButton2 = nullptr; // "Cl&ear"
    QToolButton *ToolButton3 = nullptr; // the converter (inactive here)
    QToolButton *SB5 = nullptr;         // the compile-window switch
    QToolButton *ToolButton5 = nullptr; // the larger editor window
    QToolButton *ToolButton6 = nullptr; // the help window
    QPlainTextEdit *Memo2 = nullptr;
    TFormulaHighlighter *Highlighter = nullptr;
    QMenu *RxPopupMenu3 = nullptr;
    QAction *mnFC_01 = nullptr, *mnFC_08 = nullptr, *mnFC_06 = nullptr, *mnSaveSkel = nullptr, *mnFC_07 = nullptr,
            *mnCut = nullptr, *mnCopy = nullptr, *mnPaste = nullptr, *mnSelAll = nullptr,
            *mnDelSelection = nullptr, *mnHScroll = nullptr;

    QStringList Lines() const;
    void SetLines(const QStringList &lines);

    // ---- commands ------------------------------------------------------------------------------
    // The editor's lines into the preview as formula 4800 at the view 0, 0, 6; the render
    // compiles them (a failed compile falls back to formula 4000).
    void ToolButton1Click();
    // defaultQ.frm when present (the focus stays), else the built-in skeleton (editor focused).
    void ToolButton2Click();
    // Writes defaultQ.frm; says whether it was written.
    void mnSaveSkelClick();
    // The compile-window switch (down: the window closes by itself), kept as the escape-time
    // formula page keeps its "Window" toggle (engine/compilewindow.h).
    void ReadCompileWindowSwitch();
    void SB5Click();
    void ToolButton5Click();
    void ToolButton6Click();
    void mnHScrollClick();
    void RxPopupMenu3Popup();
    void ApplyHScroll();
    // Closes and frees the help window (the dialog's closing).
    void CloseHelp();
    THelpForm *HelpWindow() const { return help_.data(); }

    // Where the page looks for defaultQ.frm and make.pif (tests change them).
    QString ProfileDir;
    QString ProgramDir;

private:
    QString Profile() const;
    QString Program() const;

    TSelectQForm &form_;
    QPointer<THelpForm> help_;
};
