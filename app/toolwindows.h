#pragma once
// Entry points into the animation, batch and settings windows that the fractal windows call.
// Those windows live in a folder built on top of this one, so they register themselves here
// at start-up; a tool that is not registered is a programming error.
#include <QWidget>
#include <functional>

class TCustomFractal;
class TCustomFractalForm;

// The program-wide default image size of a new fractal window ([PaintBox] Width and Height,
// 300 x 300 unless changed in the preferences).
void GetDefaultImageSize(int &width, int &height);

// Tool windows a fractal window owns. The numbers are what a tool sends with UM_TOOL_CLOSED
// when it closes.
enum class TToolWindow : int {
    Textures = 1,      // texture toolkit
    PaletteEditor = 2, // palette editor
    ZoomAnimation = 3, // zoom-animation editor
    IFSMorph = 4,      // IFS morph animation
    AttractorTool = 5, // attractor tool window
};

// Creates a tool window for the owner's document without showing it. The tool frees itself
// when closed (Qt::WA_DeleteOnClose) and then sends UM_TOOL_CLOSED with its number to the
// owner; it never frees the owner's document.
using TToolWindowFactory = std::function<QWidget *(TCustomFractalForm *owner, TCustomFractal *document)>;

// Registers (or, with an empty factory, removes) the factory of a tool.
void RegisterToolWindow(TToolWindow tool, TToolWindowFactory factory);
// The registered factory; empty when the tool is not there.
const TToolWindowFactory &ToolWindowFactory(TToolWindow tool);
// Creates the tool through its factory; none registered throws std::logic_error.
QWidget *CreateToolWindow(TToolWindow tool, TCustomFractalForm *owner, TCustomFractal *document);
