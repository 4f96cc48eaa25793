#pragma once
// TAttractorLightForm: the light position pad. A small borderless window, always on top, on
// which the user drags up to four light markers (5 x 5 pixels) over a 201 x 201 pad whose axes
// run from -10 to 10 in the lights' X and Y (Y up). Releasing a marker posts the light's new X
// and Y, in hundredths, to the owner's window handle (UM_LIGHT1_MOVED .. UM_LIGHT4_MOVED). The
// pad knows no document: its owner fills in the marker positions before showing it, calls
// PlaceMarkers after changing them while it is shown, and applies the posted positions itself.
//
// Every pad follows the application's activation on its own (it hides while another program
// is active and comes back with the application), so closing one pad never detaches another.
// Where the last pad stood is remembered until the program ends; the next pad opens there.
#include "engine/messages.h"

#include <QPoint>
#include <QWidget>
#include <array>

class QFrame;

// The pad's messages to its owner: wParam the light's X, lParam its Y, both in hundredths.
enum TLightPadMessage : int {
    UM_LIGHT1_MOVED = 2995,
    UM_LIGHT2_MOVED = 2996,
    UM_LIGHT3_MOVED = 2997,
    UM_LIGHT4_MOVED = 2998,
};

class TAttractorLightForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPadSize = 201;
    static constexpr int kMarkerSize = 5;

    // A pad at the remembered place. parent: the modal dialog that opens it (its pad then takes
    // input while the dialog runs), or nullptr.
    explicit TAttractorLightForm(QWidget *parent = nullptr);
    // Remembers the pad's place for the next pad.
    ~TAttractorLightForm() override;

    // ---- what the owner sets before showing the pad ----------------------------------------------
    TWindowHandle Receiver = 0; // the window that gets UM_LIGHTn_MOVED
    struct TMarker
    {
        float X = 0, Y = 0; // light coordinates
        bool Visible = false;
    };
    std::array<TMarker, 4> Markers{};

    // The markers 1..4 (hand cursor, coloured, with their hints).
    std::array<QFrame *, 4> Panels{};

    // Clamps each marker's X and Y to -10..10 (stored back), places it and shows or hides it.
    void PlaceMarkers();

    // ---- coordinates ------------------------------------------------------------------------------
    // The top-left pixel of a marker for the light position (x, y) (already within -10..10).
    static QPoint MarkerPosition(float x, float y);
    // The light position of a marker at (left, top).
    static float MarkerX(int left) { return (left - 98) / 10.0f; }
    static float MarkerY(int top) { return (99 - top) / 10.0f; }
    // The message values of a marker at (left, top): X and Y in hundredths.
    static qintptr MessageX(int left) { return 10 * qintptr(left) - 980; }
    static qintptr MessageY(int top) { return 990 - 10 * qintptr(top); }

    // Where the next pad opens (the place of the last pad destroyed; (0, 0) at start).
    static QPoint RememberedPosition();
    static void SetRememberedPosition(QPoint position);

    // ---- the markers' mouse handling (global = screen coordinates) ----------------------------------
    void MarkerMouseDown(int marker, Qt::MouseButton button, QPoint global);
    void MarkerMouseMove(int marker, QPoint global);
    void MarkerMouseUp(int marker);
    bool Dragging() const { return dragging_; }

    // The application became active or inactive: the pad shows itself again or hides.
    void ApplicationStateChanged(Qt::ApplicationState state);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int MarkerIndex(QObject *object) const;

    bool dragging_ = false;
    QPoint last_;            // the last pointer position of a marker drag (screen)
    bool movingPad_ = false; // the background is being dragged: the whole pad moves
    QPoint padGrab_;         // the pointer's offset inside the pad while it moves
    bool hiddenByDeactivation_ = false;
};
