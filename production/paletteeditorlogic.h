#pragma once
// The arithmetic of the palette editor, apart from its widgets: the size guard, colour
// rotation, the curve and gradient boxes' coordinates, node dragging and insertion, density
// steps, picked positions, wheel notches, quick slot names and which files are palettes.
#include <QDateTime>
#include <QString>

#include <vector>

class TFPal;
struct TFPalNode;

namespace PaletteEditor {

constexpr int kRecolorDelayMs = 20;   // debounce of control changes
constexpr int kRotateDelayMs = 10;    // pause between colour-rotation steps
constexpr int kChangedEvery = 20;     // recolours per recovery write with FastSaving off
constexpr int kMaxRecolorSide = 1024; // escape-time images above this keep no values to recolour
constexpr int kMaxMenuNodes = 120;    // the node menu and the keypad insert stop here
constexpr int kNodeMenuItems = 25;
constexpr int kGradientBoxWidth = 360, kGradientBoxHeight = 48;
constexpr int kCurveBoxWidth = 256, kCurveBoxHeight = 34;
constexpr int kStripWidth = 360, kStripHeight = 37;
constexpr int kQuickSlots = 10;
constexpr int kWheelNotch = 120;

// Nearest integer, a half going to the even neighbour.
int Nearest(long double v);

// Whether a document of this formula number and image size can be recoloured from its kept
// values: orbit (500..999) and IFS (1001) documents always, others up to 1024 x 1024.
bool CanRecolorAtSize(int number, int width, int height);

// One rotation step of a shift bar (-255..255): over 255 wraps by 510, under -255 likewise.
int RotateShift(int shift, int delta);
// One rotation step of the gradient shift slider (0..360).
int RotateGradientShift(int position, int delta);

// Curve boxes: the level for a mouse Y (clamped to 0..height).
int CurveValueFromY(int y, int boxHeight);
// The curve handle (1..21) of palette type 1..3 and channel 0..2 (red, green, blue) within
// reach of (x, y); 0 when none.
int HitCurveHandle(const TFPal &pal, int channel, int x, int y, int boxWidth, int boxHeight);
// The handles of a channel's curve of type 1..3, in table order (left end first).
std::vector<int> CurveHandles(int type, int channel);

// Gradient boxes (48 pixels high): a channel value from a Y inside the box and back.
int NodeValueFromY(int y);
int NodeMarkerY(int value);
int NodeChannel(const TFPalNode &node, int channel);
void SetNodeChannel(TFPalNode &node, int channel, int value);
// The node whose marker in the channel's box is within reach of (x, y): the last such node
// in index order, or -1.
int HitNode(const std::vector<TFPalNode> &nodes, int channel, int x, int y);
// Where a dragged node may go: 0..359, strictly between its neighbours.
int ClampDragX(const std::vector<TFPalNode> &nodes, int index, int x);
// The index to insert after for a new node at x (-1: at the front).
int InsertAfterFor(const std::vector<TFPalNode> &nodes, int x);
// A picked or clicked gradient position reduced into 0..360.
int WrapGradientPosition(long long p);

// The density field after one spin step: empty text is 0, other text that is not a number
// counts as 0; the result is kept within 0.01..99.99.
double DensityStep(const QString &text, double step);
QString DensityText(double value);

// Wheel: steps per whole notch; 4, 8 with Ctrl, 1 with Shift (Shift wins).
int WheelStep(int direction, bool ctrl, bool shift);
// Touchpads send many small deltas: they are summed up and handed out in whole notches.
class TWheelNotches
{
public:
    // Adds a delta; returns the whole notches it completes (signed), keeping the rest.
    int Add(int delta);
    void Reset() { rest_ = 0; }

private:
    int rest_ = 0;
};

// Quick slots.
QString SlotFileName(const QString &folder, int slot);
QString SlotDateCaption(int slot, const QDateTime &when);
// Moves the slot files of an older place into the slot folder, each only when the folder has
// no file of that slot yet (links are left alone).
void MoveOldQuickSlots(const QString &oldFolder, const QString &newFolder);
extern const char *const kEmptySlot;

// Whether a path names a palette or spot file the editor loads from: a regular file whose
// name ends in ".frp", ".frs" or ".fri", in any case.
bool IsPaletteFile(const QString &path);
bool HasPaletteExtension(const QString &fileName);

} // namespace PaletteEditor
