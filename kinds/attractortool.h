#pragma once
// TSelect3DForm ("3D attractors"): the tool window of one attractor window. It edits that
// window's document directly: the colours and positions of the four lights, the background
// colour, the rotation, and the coefficients of the current formula by name. From it the user
// opens the light position pad (kinds/lightpad.h) and the formula information window
// (kinds/attractorinfo.h). Every change but a pad move stores an undo snapshot first
// (UM_PUSH_UNDO to the owner); closing it tells the owner (UM_TOOL_CLOSED 5) and frees it.
#include "app/colorshape.h"
#include "engine/messages.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QToolButton;
class T3dFractal;
class TAttractorInfoForm;
class TAttractorLightForm;
class TCustomFractalForm;
class TSpinButton;
struct T3dFracData;

// A formula type's row: its description resource and its parameter names.
struct TAttractorTypeInfo
{
    const char *Resource; // "AttInfo01" ..
    int First;            // index of its first name in AttractorParamNames()
    int Count;            // number of names
};

// One parameter name: row 1..5 and column 0..14 of the coefficients (column 0 is the row's
// probability, columns 1..14 its coefficients).
struct TAttractorParamName
{
    QString Name;
    int Row;
    int Column;
};

// The thirteen formula types 1..13, in order.
const std::array<TAttractorTypeInfo, 13> &AttractorTypeTable();
// The row of a type, or nullptr for a type without one (type 0 and anything outside 1..13).
const TAttractorTypeInfo *AttractorTypeInfo(int type);
// The 248 parameter names of all types, in table order.
const std::vector<TAttractorParamName> &AttractorParamNames();
// The names of a type; empty for a type without a row.
std::span<const TAttractorParamName> AttractorParamsOfType(int type);
// The coefficient a name addresses.
float &AttractorCoefficient(T3dFracData &data, int row, int column);

class TSelect3DForm : public QWidget
{
    Q_OBJECT
public:
    // A tool window for the attractor window owner (it edits owner's document).
    explicit TSelect3DForm(TCustomFractalForm *owner);
    // Frees the pad and the information window and leaves the always-on-top list.
    ~TSelect3DForm() override;

    QPointer<TCustomFractalForm> Owner;
    QPointer<TAttractorLightForm> LightPad;
    QPointer<TAttractorInfoForm> InfoForm;

    // ---- controls ----------------------------------------------------------------------------
    QTabBar *TabControl1 = nullptr;
    QLabel *Label4 = nullptr;
    TColorShape *Shape3 = nullptr, *Shape4 = nullptr, *Shape5 = nullptr, *Shape6 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit5 = nullptr;
    TSpinButton *SpinButton1 = nullptr, *SpinButton2 = nullptr, *SpinButton7 = nullptr,
                *SpinButton8 = nullptr, *SpinButton9 = nullptr, *SpinButton10 = nullptr;
    QToolButton *ToolButton1 = nullptr; // the light pad
    QToolButton *ToolButton2 = nullptr; // the formula information
    std::array<QToolButton *, 9> RotationButtons{}; // NW, N, NE, W, E, SW, S, SE, default
    QComboBox *ComboBox1 = nullptr;

    T3dFractal *Document() const;

    // ---- operations --------------------------------------------------------------------------
    // Re-reads everything from the document.
    void RefreshFromFractal();
    // The light controls for tab 0..3 (lights 1..4).
    void ShowLight(int tab);
    // Leaving a position edit: the value clamped to -20..20 (below 0.1 in size: 0) and applied.
    void EditExit(QLineEdit *edit);
    // A spin button by its tag (the light code, + 100 for the fine step of 0.1).
    void SpinClick(int tag, bool up);
    // The wheel over the window at a global position; true when a control took the step.
    bool WheelAt(const QPoint &global, int delta);
    // The colour dialog for a shape; on OK the colour is applied by the shape's tag.
    void ShapeMouseDown(TColorShape *shape);
    // A rotation button by its tag (1..8 turn by a step, 50 back to no rotation).
    void RotateButton(int tag, Qt::KeyboardModifiers modifiers);
    // Shows or closes the light pad.
    void LightPadButton();
    // Shows or hides the formula information window.
    void InfoButton();
    // The parameter chosen in ComboBox1 shows its value in Edit5.
    void ParamChosen();
    // Enter in Edit5: the typed value into the chosen parameter. False when nothing changed.
    bool ParamEntered();
    // A pad message for light n (1..4) with X and Y in hundredths.
    void LightMoved(int light, qintptr x, qintptr y);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // The stored place ([AttractForm] Left, Top); written at closing with SaveLastPos on.
    void RestoreSettings();
    void WriteSettings();
    void PushUndo();
    void SyncPad();
    void ShowPosition(int light);
    QLineEdit *EditOfCode(int code) const;
    void SetCode(QWidget *w, int code);
    int CodeOf(const QWidget *w) const;
    bool closed_ = false;
};

// Registers the attractor tool window's factory (TToolWindow::AttractorTool).
void RegisterAttractorTool();
