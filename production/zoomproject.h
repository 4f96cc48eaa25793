#pragma once
// The node list of a zoom animation and its project files (".fra"): a spot file of the
// document followed by [FrameCount] Count and one [Frame<n>] section per node with X_Coord,
// Y_Coord, W_Coord and Frames. The list rules (at most kMaxZoomNodes nodes, the middle node,
// the speed column, the spline advice, which commands are enabled) are plain functions here so
// the editor window (TSpotsForm) stays a thin view over them.
#include "production/frameloops.h"

#include <QString>
#include <stdexcept>
#include <vector>

class IniFile;
class TCustomFractal;

// One key node: the view (left edge, top edge, width) and the frames to the next node.
using TNode = TZoomNode;

// Frames of a node added from the current view.
constexpr int32_t kNewNodeFrames = 10;

class TZoomProject
{
public:
    std::vector<TNode> Nodes;
    bool Modified = false;

    int Count() const { return static_cast<int>(Nodes.size()); }
    bool Full() const { return Count() >= kMaxZoomNodes; }

    // Each command returns the row to select afterwards, or -1 when it was refused (a full
    // list, no valid selection) or nothing is left to select. A command that changes the
    // list sets Modified.
    int Add(const TNode &node);
    int Insert(int selected, const TNode &node);
    // A node halfway between the selected node and the next; the interval's frames are split
    // (the new node gets the smaller half).
    int InsertMiddle(int selected);
    int Delete(int selected);
    bool SetFrames(int index, int32_t frames);

    // Sum of Frames over every node but the last.
    int32_t TotalFrames() const;
    // The status bar's spline recommendation (empty with fewer than two nodes).
    QString SplineAdvice() const;
};

// The change of the width per frame of the interval a -> b in percent of the larger width,
// shown with at most 15 characters; empty when the interval has no frames or a width is not
// above 0 (no meaningful speed).
QString ZoomSpeedText(const TNode &a, const TNode &b);
// A coordinate of the list: fixed notation with 18 decimals, cut to 15 characters.
QString ZoomValueText(long double v);

// Which commands of the editor are enabled.
struct TZoomCommandStates
{
    bool Add = false, Insert = false, Middle = false, Delete = false, Frames = false, Start = false,
         Draw = false, Save = false;
};
// selected: the selected row, -1 when none.
TZoomCommandStates ZoomCommandStates(int count, int selected);

// The node part of a project: [FrameCount] and [Frame1] .. [Frame<Count>].
void WriteZoomNodes(IniFile &ini, const std::vector<TNode> &nodes);

// The nodes of a project, read completely before the caller replaces anything. A coordinate
// that is not a number throws std::runtime_error with the message for the user. Only the first
// kMaxZoomNodes nodes are read (a node without its section has the default values); when
// the count asks for more, notice gets the message for the user: what the count says and
// how many nodes the file holds. Otherwise notice is empty.
std::vector<TNode> ReadZoomNodes(const IniFile &ini, QString *notice = nullptr);

// Writes a whole project into file: the document's spot file, then the nodes. The file is
// written fresh (sections of an earlier project at that name do not survive) and only replaced
// once the new one is complete; throws std::runtime_error on failure.
void SaveZoomProject(const QString &file, TCustomFractal &document, const std::vector<TNode> &nodes);

// The name the open dialog's choice stands for: its extension replaced by ".fra", or ".fra"
// appended when it has none.
QString ZoomProjectFileName(const QString &chosen);
