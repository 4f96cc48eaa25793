#pragma once
// The surface a document's image is shown on, as the engine sees it. The GUI's paint panel
// implements it; the engine never touches a widget. All calls come from the GUI thread only:
// render threads reach the window through posted events to the document's NotifyWindow.
#include <QRect>

class IPaintPanel
{
public:
    virtual ~IPaintPanel() = default;

    // The panel's client size in pixels; a new document on a panel takes this image size.
    virtual int PanelWidth() const = 0;
    virtual int PanelHeight() const = 0;

    // Asks the panel to show the given image area again (a null rectangle: the whole image).
    // The panel's own paint handler then draws the document's buffer with
    // TCustomFractal::DrawToDC (never TCustomFractal::Paint, which would ask again).
    virtual void InvalidateImage(const QRect &area = QRect()) = 0;
};
