#pragma once
// T_QuatForm: the window of quaternion fractals (".fr4" spots, "New quaternion", the quaternion
// recovery file and "Open as new" of the quaternion dialog). The document is a TQuatFractal: a
// lit 3D slice of a 4D Julia set seen by a camera at distance W (the view width). On top of the
// fractal window base the window adds:
// - camera moves (UM_ZOOM, Home / End, the wheel), rotation by the arrow keys and the main
//   window's 3D rotation bar, panning by a plain left drag (images below 640 x 640);
// - its render commands, progress with an estimate of the whole duration, the command states
//   of its kind and the recovery file "recovery_4d";
// - the quaternion selection dialog (TSelectQForm) on UM_SELECT_FRACTAL and the rotation clip
//   on UM_QUAT_ROTATION.
#include "app/customfractalform.h"
#include "app/dragpan.h"

#include <QPoint>

class TQuatFractal;
class TSelectQForm;

class T_QuatForm : public TCustomFractalForm
{
    Q_OBJECT
public:
    explicit T_QuatForm(QWidget *parent = nullptr);

    static TFractalFormClass Class();
    TQuatFractal *Document() const;

    // ---- camera and view --------------------------------------------------------------------
    // The camera step of the modifiers: 0.5 with Ctrl, else 0.1 with Shift, else 0.25.
    static long double CameraStep(Qt::KeyboardModifiers mods);
    // The rotation step of the keys: 5 with Ctrl, else 1 with Shift, else 2.5 degrees.
    static float RotationStep(Qt::KeyboardModifiers mods);
    // UM_ZOOM: 1 forward, 2 backward, 3 the default view, 4 the last image size. The modifiers
    // held at the moment of the command choose the camera step.
    void ZoomCommand(int command, Qt::KeyboardModifiers mods);
    // A key of the window (arrows, Home, End, Esc while dragging); true when it was used.
    bool KeyDown(int key, Qt::KeyboardModifiers mods);
    // The wheel over the panel at (x, y); true when the camera moved.
    bool Wheel(int delta, Qt::KeyboardModifiers mods, int x, int y);
    // Panning by a left drag on the panel.
    void PanelMouseDown(Qt::MouseButton button, int x, int y);
    void PanelMouseMove(int x, int y);
    void PanelMouseUp(int x, int y);
    bool Dragging() const { return Drag.Dragging(); }
    QPoint DragOffset() const { return Drag.Shift(); }

    // The drag of the panel: the preview from 2 pixels, a pan from 3, images below 640 x 640.
    TDragPan Drag{TDragPanRules{2, 3, 644}};

    // ---- the dialogs --------------------------------------------------------------------------
    // The selection dialog for the document: on OK the document becomes the dialog's preview
    // (one undo step); on Cancel the document stays and the recovery file describes it again.
    void SelectFractal();
    // The dialog shown now (while SelectFractal runs), else nullptr.
    static TSelectQForm *ActiveSelectDialog();

    // ---- overrides of the base ----------------------------------------------------------------
    void ResizeImage(int width, int height) override;
    void UpdateCommandStates() override;
    void EnableCommands() override;
    void FormActivate() override;
    std::span<const TKindCommandState> KindCommandStates() const override;
    // The quaternion window's enable table.
    static std::span<const TKindCommandState> CommandStates();

protected:
    void FormCreate() override;
    void CreateDocument() override;
    bool PaintBoxWndProc(QEvent *event) override;
    void PaintImage(QPainter &painter) override;
    bool HandleMessage(UmEvent &message) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void RenderCommand(qintptr command, qintptr param);
};

// Attaches T_QuatForm to the quaternion kind (window class, icons, spot filter and the 3D
// rotation bar). Called at start-up; calling it again is harmless.
void RegisterQuatForm();
