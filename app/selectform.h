#pragma once
// TSelectForm: "Select fractal:", the modal dialog in which the user chooses the formula of an
// escape-time window and sets its parameters, functions, view, iteration limit, bailout,
// rotation, colouring filter and orbit transform, while a small preview renders the result.
//
// The dialog edits a preview document of its own, never the window's: the window copies its
// document into Preview, runs the dialog (Execute) and on OK copies the preview back. There is
// one dialog for the run (SelectForm), created on first use and kept; each showing starts at
// FormShow, which also takes the stream that "Reset" returns to.
//
// The pages: "Implemented" (the catalogue tree of the built-in formulas), "User formula" (the
// formula editor) and the plug-in formula list. Number edits commit on leaving them; the spin
// buttons step them; the wheel over the preview zooms and over a number control steps it.
#include "app/selecthelpers.h"

#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMandelFractal;
class TPaintPanel;
class TPluginPage;
class TUserFormulaPage;
class TSpinButton;

class TSelectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectForm(QWidget *parent = nullptr);
    ~TSelectForm() override;

    // ---- fields --------------------------------------------------------------------------
    std::unique_ptr<TMandelFractal> Preview; // nullptr when it could not be made
    QByteArray ResetStream;                  // the preview as it was at showing
    bool PreviewDragging = false;
    int DragStartX = 0, DragStartY = 0;

    // One numeric parameter: its edit, coarse (0.1) and fine (0.01) buttons and control code.
    struct TParamControl
    {
        QLineEdit *Edit = nullptr;
        TSpinButton *Coarse = nullptr;
        TSpinButton *Fine = nullptr;
        int Code = 0;
    };
    // In the dialog's order: Julia seed re, im (6, 7), P1 re, im (2, 3), P2 (4, 5), P3 (30, 31),
    // P4 (65, 66). Edit2, Edit3, Edit4..Edit7, Edit22, Edit23, Edit8, Edit9.
    std::array<TParamControl, 10> ParamControls;

    // ---- controls ------------------------------------------------------------------------
    QTabWidget *TabbedNotebook1 = nullptr;
    QTreeWidget *FrmTree = nullptr;
    QLineEdit *Edit1 = nullptr;            // the formula's text
    QPlainTextEdit *FormulaEditor = nullptr; // "User formula" page
    QListWidget *PluginList = nullptr;     // plug-in formulas page
    TUserFormulaPage *UserPage = nullptr;  // the page around FormulaEditor
    TPluginPage *PluginPage = nullptr;     // the page around PluginList
    QMenu *TreePopup = nullptr;
    QAction *tbTreeState = nullptr, *tbExpandAll = nullptr;
    QGroupBox *ParamGroup = nullptr;       // " Parameters: "
    QWidget *JuliaRow = nullptr;
    std::array<QWidget *, 4> ParamRows{};  // P1..P4
    QLabel *FunctionsLabel = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr; // Fn1, Fn2
    QCheckBox *CheckBox1 = nullptr;        // "View as &Julia"
    QCheckBox *CheckBox2 = nullptr;        // "I&nverted"
    QCheckBox *CheckBox8 = nullptr;        // "N-set &method"
    QLineEdit *Edit28 = nullptr, *Edit29 = nullptr, *Edit30 = nullptr; // X, Y, W
    QCheckBox *CheckBox5 = nullptr;        // " const: "
    QSpinBox *SpinEdit1 = nullptr;         // "Max &iterations:"
    QLineEdit *Edit31 = nullptr;           // "&Bailout:"
    TSpinButton *SpinButton42 = nullptr;
    QLineEdit *Edit10 = nullptr;           // "&Rotation,°:"
    TSpinButton *SpinButton11 = nullptr, *SpinButton14 = nullptr; // 10 and 1 degrees
    QComboBox *ComboBox3 = nullptr;        // "&Filter:"
    QLineEdit *Edit13 = nullptr;           // "Filter limit:"
    QLabel *Label10 = nullptr;
    TSpinButton *SpinButton12 = nullptr, *SpinButton13 = nullptr; // 0.01 and 0.001
    QCheckBox *CheckBox3 = nullptr;        // "Fi&lter only"
    QCheckBox *CheckBox9 = nullptr;        // "No inside"
    QCheckBox *CheckBox7 = nullptr;        // "No outside"
    QLabel *Label5 = nullptr;
    QComboBox *ComboBox4 = nullptr;        // "&Transform.:"
    QToolButton *ToolButton4 = nullptr;    // filter configuration
    QFrame *Panel1 = nullptr;              // the preview's frame
    TPaintPanel *PaintBox1 = nullptr;      // the preview
    QPushButton *Button4 = nullptr, *Button5 = nullptr; // zoom in, out
    QCheckBox *CheckBox4 = nullptr;        // small preview
    QToolButton *SpeedButton1 = nullptr;   // parameter plane
    QPushButton *Button1 = nullptr, *Button2 = nullptr; // "&Select", "&Cancel"
    QPushButton *BitBtn1 = nullptr;        // "Open as new"
    QPushButton *ResetBtn = nullptr;

    // ---- operations ------------------------------------------------------------------------
    // Fills every control from the preview and renders it (each showing, and after Reset).
    void FormShow();
    // What every end of the dialog does: stop the preview, keep the tree state, the preview
    // size and the position, close the parameter plane.
    void FormCloseQuery();
    // FormShow, the modal run (through the prompts' dialog runner), FormCloseQuery; true on OK.
    bool Execute();
    void UpdateParameterPanel();
    // The parameter plane's callback: kind 0..3 P1..P4, 4 the Julia seed.
    void SetParamEdits(int kind, long double re, long double im);

    // Handlers, callable as the user's actions.
    void FrmTreeChange();      // for the current node, now
    void FlushTreeChange();    // runs a pending (50 ms) tree change now
    void TabbedNotebook1Change();
    void ParamEditExit(int index);
    void ParamSpin(int index, bool up, bool fine);
    // False (the pink edit and "Error in numeric !") when the text does not convert.
    bool CoordEditExit(QLineEdit *edit);
    void MaxIterChange(int value);
    void BailoutChange();
    void BailoutStep(bool up);
    void RotationChange();
    void RotationExit();
    void RotationStep(int tag, bool up);
    void ComboBox3Change();
    void FilterLimitExit();
    void FilterLimitStep(long double step);
    void FilterConfigClick();
    void PreviewSizeClick();
    void ZoomClick(int tag);
    void PreviewMouseDown(int x, int y);
    void PreviewMouseMove(int x, int y);
    void PreviewMouseUp(int x, int y);
    // The wheel at a screen position; true when the dialog took it.
    bool MouseWheel(QPoint global, int delta, Qt::KeyboardModifiers mods);
    void ResetClick();
    // The new window, or nullptr.
    QWidget *OpenAsNewClick();
    void SpeedButton1Click(bool down);
    void SelectClick();

    qintptr Handle() const { return handle_; }
    QPoint DragOffset() const { return dragOffset_; }

protected:
    bool event(QEvent *e) override;
    // Minimizing the dialog minimizes the whole program; restoring it restores it.
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class TPluginPage;
    friend class TUserFormulaPage;
    void BuildTree();
    void FillFilterList();
    void SetFilterControls(int filterIndexInTable);
    void RefreshCoordEdits();
    void RefreshParamEdits();
    void SendDragRefresh();
    void PaintPreview(QPainter &painter);
    void CommitFocusedEdit();
    long double ParamValue(int code) const;
    int ParamIndexOfEdit(QObject *o) const;

    QTimer treeTimer_;
    qintptr handle_ = 0;
    QPoint dragOffset_;
    bool dragStopped_ = false;
    bool coordErrorShowing_ = false;
    // The formula whose render the preview's picture holds, -1 for none. A picture of another
    // formula (a user formula that was refused or did not build, or what an earlier showing
    // rendered) is not shown: the preview stays black until this formula renders. A user
    // formula that fails to build keeps the picture of its own last build.
    int pictureFormula_ = -1;
};

// The one dialog, or nullptr before its first use.
extern TSelectForm *SelectForm;
// Creates the dialog on first use (freed when the application quits).
TSelectForm *SelectionDialog();
void FreeSelectionDialog();

// Hooks the dialog into the escape-time window's select command. Called at start-up.
void RegisterSelectionDialog();
