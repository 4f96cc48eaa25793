#pragma once
// TDragForm: the parameter plane. A small always-on-top tool window, black, 200 x 200, showing
// a piece of the complex plane with a grid; five small squares stand for the Julia seed and
// P1..P4 of the document being edited. Dragging a square tells the owner dialog (so its edits
// follow) and sets the value in the document, which renders again. Dragging the black area
// moves the plane at half the pointer's speed; the right-button menu sets the scale and
// centres the plane. There is one plane at a time (ParameterPlane); it frees itself on close
// and posts UM_DRAG_CLOSED to its owner.
#include "app/selecthelpers.h"
#include "kernels/formulaparams.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QMenu;
class TBaseFractal;

// (kind, re, im): kind 0..3 stands for P1..P4, 4 for the Julia seed.
using TPlaneChange = std::function<void(int kind, long double re, long double im)>;

class TDragForm : public QWidget
{
    Q_OBJECT
public:
    // Stores the three and builds the plane; the caller keeps it in ParameterPlane and shows
    // it. A plane opened from a modal dialog is a tool window of that dialog (parent), else it
    // could take no input while the dialog runs.
    static TDragForm *CreateForFractal(TBaseFractal *document, TPlaneChange change, qintptr ownerWindow,
                                       QWidget *parent = nullptr);
    ~TDragForm() override;

    TBaseFractal *Document = nullptr; // not owned
    TPlaneChange ChangeCallback;
    qintptr OwnerWindow = 0;
    float PlaneOffsetX = 0, PlaneOffsetY = 0;
    float PlaneScale = 0.02f;
    std::array<TComplex, 5> PlaneValues{}; // Julia seed, P1..P4
    std::array<QFrame *, 5> Squares{};     // Panel1..Panel5
    QMenu *PopupMenu = nullptr;
    std::array<QAction *, 5> ScaleItems{}; // mnScale1..mnScale5
    QAction *mnCenter = nullptr;

    TPlaneMapping Mapping() const;
    // Re-reads the values from the document and places the squares (UM_DRAG_REFRESH).
    void Refresh();
    // A scale item (tag 50, 20, 10, 5 or 1) and "Move to center".
    void SetScaleTag(int tag);
    void MoveToCenter();

    // Square dragging, in plane client coordinates (index 0..4 = Panel1..Panel5).
    void SquarePress(int index, QPoint global);
    void SquareMove(int index, QPoint global);
    void SquareRelease(int index);
    // Moves a square to (left, top) as a drag would (clamped into the area) and applies it.
    void DragSquareTo(int index, int left, int top);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    explicit TDragForm(QWidget *parent);
    // The dialog the plane belongs to is minimized: the plane is hidden then.
    bool DialogDown() const;
    // Shows the plane restored (never iconic).
    void ShowBesideDialog();
    void PlaceSquares();
    void ApplySquare(int index);

    qintptr handle_ = 0;
    int draggedSquare_ = -1;
    QPoint squareDragPos_;
    bool axesDragging_ = false;
    QPoint axesLast_;
    QMetaObject::Connection appState_;
};

// The one plane, or nullptr.
extern QPointer<TDragForm> ParameterPlane;
