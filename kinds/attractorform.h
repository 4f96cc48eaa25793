#pragma once
// T_AttrForm: the window of 3D strange attractors. "New attractor", ".fr3" spots and the
// duplicate command open one. On top of the fractal window base it adds:
// - its document, a T3dFractal made with the program-wide quick-load settings, and the search
//   for an attractor when the window opens and whenever another formula or a new search is
//   asked for;
// - the three-stage status texts of the attractor render;
// - zoom about the view's centre (commands, double clicks, Home/End, wheel), rotation by the
//   arrow keys, panning by dragging the image (app/dragpan.h), and the point-size popup;
// - the states of the attractor commands on the main window, and the attractor tool window
//   (kinds/attractortool.h) and the attractor clip dialogs.
// The window keeps no recovery file.
#include "app/customfractalform.h"
#include "app/dragpan.h"

#include <QPointer>
#include <QSize>

class T3dFractal;
class QSlider;

// One rotation step in radians: 5 degrees with Ctrl, else 1 degree with Shift, else 2.5.
float AttractorRotationStep(Qt::KeyboardModifiers modifiers);

// An attractor view: left edge, top edge and width.
struct TAttrView
{
    long double X = 0, Y = 0, W = 0;
};

// The view (x, y, w) of a width x height image scaled by factor about its centre.
TAttrView ScaleAttractorView(const TAttrView &view, int width, int height, long double factor);
// The default view of a formula type: (-1, 1, 2) for type 1, (-4, 4, 8) for type 8, else
// (-2, 2, 4).
TAttrView DefaultAttractorView(int type);
// A point count grouped by thousands with the program's separator (a no-break space):
// 200000 -> "200 000"; 0 gives "".
QString PointCountText(qint64 count);
// The same text right-aligned for the iteration box of the main window: eleven places, each
// missing digit place two spaces.
QString IterationBoxText(qint64 count);
// The status text of an attractor render stage (0 centring, 1 plot, 2 smoothing, 3 shading);
// elapsedMs and estimateMs are shown in stage 1.
QString AttractorStageText(qintptr stage, double elapsedMs, double estimateMs);

class T_AttrForm : public TCustomFractalForm
{
    Q_OBJECT
public:
    explicit T_AttrForm(QWidget *parent = nullptr);
    ~T_AttrForm() override;

    static TFractalFormClass Class();

    T3dFractal *Document() const;

    // ---- fields ------------------------------------------------------------------------------
    QPointer<QWidget> AttractorTool; // the attractor tool window, while there is one
    TDragPan Drag{TDragPanRules{3, 2, 644}};

    // Searches an attractor of the document's type with the status texts; a failed search
    // says so. True when one was found.
    bool SearchAttractor();
    // The tool window re-reads the document (when there is one and it is shown).
    void RefreshTool();
    // Zooms about the view's centre by factor (push undo, new coordinates); nothing when the
    // new width would be below 0.01.
    void ZoomBy(long double factor);
    // The point-size popup at the global position (it frees itself when closed).
    QWidget *ShowPointSizePopup(const QPoint &global);
    static QWidget *PointSizePopup();
    static QSlider *PointSizeTrackBar();

    // ---- overrides of the base ----------------------------------------------------------------
    void Undo() override;
    void Redo() override;
    void ResizeImage(int width, int height) override;
    void UpdateCommandStates() override;
    void EnableCommands() override;
    void FormActivate() override;
    std::span<const TKindCommandState> KindCommandStates() const override;
    static std::span<const TKindCommandState> CommandStates();

    // The keys of the window (arrows rotate, Home and End zoom, Esc ends a drag); true when used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void FormCreate() override;
    void CreateDocument() override;
    bool PaintBoxWndProc(QEvent *event) override;
    void PaintImage(QPainter &painter) override;
    bool HandleMessage(UmEvent &message) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The keyboard modifiers held now (tests stand in for the keyboard here).
    virtual Qt::KeyboardModifiers KeyModifiers() const;

private:
    void Zoom(int command);
    void DefaultView();
    void RenderCommand(qintptr command);
    void ToggleTool();
    // Frees the tool window, when there is one (the field is cleared first).
    void CloseTool();
    void ShowChangeTexts();
    void Rotate(float a, float b);

    QSize viewSize_; // the image size the view was last rendered at
};

// Registers the attractor window: the window class of ".fr3" spots and "New attractor", its
// 3D rotation, and the attractor tool window. Called at start-up; calling it again is harmless.
void RegisterAttractorForm();
