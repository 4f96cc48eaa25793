#pragma once
// TSelectOrbit ("Select orbita"): the modal dialog in which the user picks one of the ten orbit
// maps and sets its seed, the parameters P1 and P2, the iteration limit, the inverted-seed and
// quick-drawing flags and the view, watching a live preview. The dialog has a preview document
// of its own (a TOrbitFractal on its preview panel); every showing starts from a copy of the
// calling window's document, and the caller copies the preview back on OK. "Open as new" opens
// the preview as a new orbit window while the dialog stays open.
//
// One dialog serves the whole program run: it is created on first use (Instance) and kept,
// together with its position and preview-size choice (never written to a settings file).
//
// The parameter plane (SpeedButton1) is the one the escape-time dialog uses: its squares move
// the preview's seed and parameters, the dialog's edits follow through the change callback, and
// the plane is told (UM_DRAG_REFRESH) after every change made in the dialog.
#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TOrbitFractal;
class TPaintPanel;
class TCustomFractalForm;

// A pair of small up/down buttons that steps the value edit carrying the same code.
class TOrbitSpinButton : public QWidget
{
    Q_OBJECT
public:
    TOrbitSpinButton(int code, long double step, QWidget *parent);
    int Code;
    long double Step;
    QToolButton *Up = nullptr, *Down = nullptr;
signals:
    void Clicked(int code, long double delta);
};

class TSelectOrbit : public QDialog
{
    Q_OBJECT
public:
    // The program's one dialog, created on first use (freed when the application ends).
    static TSelectOrbit *Instance();
    // Frees the one dialog (tests; the application's end does it too).
    static void FreeInstance();

    explicit TSelectOrbit(QWidget *parent = nullptr);
    ~TSelectOrbit() override;

    // The preview document; nullptr when it could not be created.
    TOrbitFractal *Preview() const { return preview_.get(); }
    // Shows the dialog modally (through the program's dialog runner) after the showing steps;
    // the close steps run whatever the answer. owner: the window the dialog works for ("Open as
    // new" places its new window beside it). True on OK.
    bool Execute(TCustomFractalForm *owner);

    // ---- controls -------------------------------------------------------------------------
    QTabWidget *TabControl1 = nullptr;
    QListWidget *FormulaList = nullptr;
    QLabel *Label9 = nullptr, *Label12 = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr,
              *Edit7 = nullptr;
    TOrbitSpinButton *SpinButton1 = nullptr, *SpinButton2 = nullptr, *SpinButton3 = nullptr,
                     *SpinButton4 = nullptr, *SpinButton5 = nullptr, *SpinButton6 = nullptr;
    TOrbitSpinButton *SpinButton22 = nullptr, *SpinButton23 = nullptr, *SpinButton24 = nullptr,
                     *SpinButton25 = nullptr, *SpinButton26 = nullptr, *SpinButton27 = nullptr;
    QWidget *P1Row = nullptr, *P2Row = nullptr; // the P1 and P2 controls
    QSpinBox *SpinEdit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox4 = nullptr, *CheckBox5 = nullptr;
    QLineEdit *Edit28 = nullptr, *Edit29 = nullptr, *Edit30 = nullptr;
    QFrame *Panel2 = nullptr;
    TPaintPanel *PaintBox1 = nullptr;
    QPushButton *Button4 = nullptr, *Button5 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *Button1 = nullptr, *AsNewBtn = nullptr, *ResetBtn = nullptr, *Button2 = nullptr;

    // ---- handlers (public for the window and the tests) -----------------------------------
    // The showing steps: the preview's state kept for Reset, the controls from the preview, the
    // preview rendered.
    void FormShow();
    // The close steps: the preview's render stopped, the size choice and position remembered.
    void FormCloseQuery();
    // The controls of the selected row's formula (seed enabled, P1/P2 rows shown, coordinates).
    void ShowFormulaControls();
    // Chooses list row `row` (nothing when it is the preview's formula already).
    void FormulaListClick(int row);
    // Leaving a value edit (seed, P1, P2): clamped, shown, passed to the preview.
    void ValueEditExit(QLineEdit *edit);
    // A spin step of delta on the value edit with this code.
    void SpinClick(int code, long double delta);
    void SpinEdit1Change(int value);
    void SpinEdit1Exit();
    void CheckBox1Click();
    void CheckBox2Click();
    // Leaving a coordinate edit; false when its text was refused (the edit keeps the focus).
    bool CoordinateEditExit(QLineEdit *edit);
    // Select: the focused edit's text taken once; closes with OK unless that text was refused.
    void SelectClick();
    // The parameter plane button: down opens the plane for the preview, up closes it.
    void SpeedButton1Click(bool down);
    // The plane's change callback: kind 0 (P1), 1 (P2) or 4 (seed) shown in its edits.
    void SetParamEdits(int kind, long double re, long double im);
    // Zoom buttons: tag 1 in, tag 2 out.
    void ZoomButtonClick(int tag);
    void CheckBox4Click();
    void ResetBtnClick();
    void AsNewBtnClick();
    // Preview dragging (panel coordinates).
    void PreviewMouseDown(QPoint pos);
    void PreviewMouseMove(QPoint pos);
    void PreviewMouseUp(QPoint pos);
    // A wheel turn with the pointer at global position `global`; true when it was used.
    bool MouseWheel(int delta, Qt::KeyboardModifiers mods, QPoint global);

    bool Dragging() const { return dragging_; }
    QPoint DragOffset() const { return dragOffset_; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Minimizing the dialog minimizes the whole application; restoring it restores them.
    void changeEvent(QEvent *event) override;

private:
    void BuildControls();
    void SetPreviewSize(bool small);
    void ShowCoordinates();
    void ShowValue(QLineEdit *edit, long double value);
    QLineEdit *EditOfCode(int code) const;
    void PaintPreview(QPainter &painter);
    // Applies the focused edit; false when a coordinate text was refused.
    bool ApplyFocusedEdit();
    // The preview's shown counts and Julia-seed flag from its formula's row.
    void TakeRowFlags();
    void SendDragRefresh();

    std::unique_ptr<TOrbitFractal> preview_;
    qintptr handle_ = 0;      // receives UM_DRAG_CLOSED from the plane
    QByteArray shownState_;   // the preview as it was when the dialog was shown
    QPointer<TCustomFractalForm> owner_;
    bool dragging_ = false;
    bool dragStopped_ = false; // the drag stopped a running render
    QPoint dragStart_, dragOffset_;
};

// Remembered for the program run: the dialog's left and top (-100, -100: centred) and the
// preview-size choice.
struct TSelectOrbitPlacement
{
    int Left = -100, Top = -100;
    bool SmallPreview = false;
};
TSelectOrbitPlacement &SelectOrbitPlacement();
