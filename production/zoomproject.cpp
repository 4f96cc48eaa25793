/*
 * Keeps the node list of a zoom animation and moves it to and from project files. TZoomProject's
 * commands edit Nodes, set Modified and return the row to select, while ZoomCommandStates works
 * out from the node count and the selection which of those commands the editor offers.
 * WriteZoomNodes and ReadZoomNodes map the list onto [FrameCount] Count and one section per node
 * numbered from 1, and SaveZoomProject puts the nodes into a file that also holds the document's
 * spot data.
 */
#include "production/zoomproject.h"

#include "engine/customfractal.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QString kFrameCount = QStringLiteral("FrameCount");

// Node indexes start at 0 and section numbers at 1, so index 0 is [Frame1].
QString FrameSection(int i) { return QStringLiteral("Frame") + QString::number(i + 1); }

// The node sections [Frame1] .. [Frame<count>] the file holds.
int FrameSectionCount(const IniFile &ini, int count)
{
    // A set, so a number met twice, for instance as "Frame3" and "FRAME3", counts once.
    QSet<int> found;
    for (const QString &name : ini.readSections()) {
        if (!name.startsWith(QLatin1String("Frame"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int i = QStringView(name).mid(5).toInt(&ok);
        // Rebuilding the name and comparing it rejects spellings that toInt still accepts:
        // "Frame03" gives 3 but differs from "Frame3", so it is not counted. Numbers above count
        // are ignored too.
        if (ok && i >= 1 && i <= count && FrameSection(i - 1).compare(name, Qt::CaseInsensitive) == 0)
            found.insert(i);
    }
    return static_cast<int>(found.size());
}

// Reads a coordinate kept as text. A missing key yields def, and text that TextToFloat cannot
// parse throws with the user message for it.
long double ReadCoord(const IniFile &ini, const QString &section, const QString &key, const QString &def)
{
    const QString text = ini.readString(section, key, def);
    long double v = 0;
    if (!TextToFloat(text, v))
        throw std::runtime_error(NotAFloatMessage(text).toStdString());
    return v;
}

} // namespace

// ---- the node list -----------------------------------------------------------------------------

int TZoomProject::Add(const TNode &node)
{
    if (Full())
        return -1;
    Nodes.push_back(node);
    Modified = true;
    return Count() - 1;
}

int TZoomProject::Insert(int selected, const TNode &node)
{
    // The new node goes before the selected one, which moves down a row, and the returned row is
    // the new node.
    if (Full() || selected < 0 || selected >= Count())
        return -1;
    Nodes.insert(Nodes.begin() + selected, node);
    Modified = true;
    return selected;
}

int TZoomProject::InsertMiddle(int selected)
{
    // The selected node needs a successor, so the last row is refused as well.
    if (Full() || selected < 0 || selected + 1 >= Count())
        return -1;
    // A reference, because the selected node gives up part of its frames to the new one.
    TNode &a = Nodes[static_cast<size_t>(selected)];
    const TNode &b = Nodes[static_cast<size_t>(selected) + 1];
    TNode middle;
    middle.X = a.X + (b.X - a.X) * 0.5L;
    middle.Y = a.Y + (b.Y - a.Y) * 0.5L;
    middle.W = a.W + (b.W - a.W) * 0.5L;
    // Integer halving: 11 frames become 5 for the new node and 6 kept by the selected one, still
    // 11 in all. The selection stays on the first node of the split interval.
    middle.Frames = a.Frames / 2;
    a.Frames -= middle.Frames;
    Nodes.insert(Nodes.begin() + selected + 1, middle);
    Modified = true;
    return selected;
}

int TZoomProject::Delete(int selected)
{
    if (selected < 0 || selected >= Count())
        return -1;
    Nodes.erase(Nodes.begin() + selected);
    Modified = true;
    // The row that took the deleted node's place, or the new last row. With three nodes, deleting
    // row 2 selects row 1, and deleting the only node gives Count() - 1 = -1.
    return std::min(selected, Count() - 1);
}

bool TZoomProject::SetFrames(int index, int32_t frames)
{
    if (index < 0 || index >= Count())
        return false;
    Nodes[static_cast<size_t>(index)].Frames = frames;
    Modified = true;
    return true;
}

int32_t TZoomProject::TotalFrames() const
{
    // The last node starts no interval, so its Frames are left out. The sum is kept in 64 bits so
    // many large intervals cannot overflow, then clamped into 0..INT32_MAX.
    int64_t total = 0;
    for (int i = 0; i + 1 < Count(); ++i)
        total += Nodes[static_cast<size_t>(i)].Frames;
    return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

QString TZoomProject::SplineAdvice() const
{
    if (Count() < 2)
        return QString();
    // Two nodes with the same width mean no zoom between them.
    if (Count() == 2)
        return Nodes[0].W == Nodes[1].W ? QString::fromUtf8("«Linear spline» recommended")
                                        : QString::fromUtf8("«Square spline» recommended");
    return QString::fromUtf8("«Cube spline» recommended");
}

QString ZoomValueText(long double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.18Lf", v);
    // For example, -2.2 prints as "-2.200000000000000000" and is cut to "-2.200000000000".
    return QString::fromLatin1(buf).left(15);
}

QString ZoomSpeedText(const TNode &a, const TNode &b)
{
    if (a.Frames <= 0 || !(a.W > 0) || !(b.W > 0))
        return QString();
    // Widths 2.8 and 1.4 over 10 frames give 1.4 / 2.8 * 100 / 10 = 5, shown as "5.0000000000000".
    const long double speed = std::fabs(b.W - a.W) / std::max(a.W, b.W) * 100 / a.Frames;
    // Infinite widths pass the guard above but make a NaN here.
    if (!std::isfinite(speed))
        return QString();
    return ZoomValueText(speed);
}

TZoomCommandStates ZoomCommandStates(int count, int selected)
{
    const bool sel = selected >= 0 && selected < count;
    // Frames and Middle need a node after the selected one. With count 3 and selection 2 they are
    // off, while Delete and Draw stay on.
    const bool notLast = sel && selected < count - 1;
    const bool room = count < kMaxZoomNodes;
    TZoomCommandStates s;
    s.Add = room;
    s.Insert = room && sel;
    s.Middle = room && notLast;
    s.Delete = count > 0 && sel;
    s.Frames = count > 1 && notLast;
    s.Start = count > 1;
    s.Draw = count > 0 && sel;
    s.Save = count > 0;
    return s;
}

// ---- project files ------------------------------------------------------------------------------

void WriteZoomNodes(IniFile &ini, const std::vector<TNode> &nodes)
{
    // ReadZoomNodes takes its node count from this key.
    ini.writeInteger(kFrameCount, QStringLiteral("Count"), static_cast<int>(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const QString s = FrameSection(static_cast<int>(i));
        ini.writeString(s, QStringLiteral("X_Coord"), FloatToText(nodes[i].X));
        ini.writeString(s, QStringLiteral("Y_Coord"), FloatToText(nodes[i].Y));
        ini.writeString(s, QStringLiteral("W_Coord"), FloatToText(nodes[i].W));
        ini.writeInteger(s, QStringLiteral("Frames"), nodes[i].Frames);
    }
}

std::vector<TNode> ReadZoomNodes(const IniFile &ini, QString *notice)
{
    // A missing key gives 0 nodes, and a negative count is clamped to none as well.
    const int count = ini.readInteger(kFrameCount, QStringLiteral("Count"), 0);
    const int n = std::clamp(count, 0, kMaxZoomNodes);
    if (notice) {
        notice->clear();
        if (count > kMaxZoomNodes) {
            // Only the sections numbered 1..count are counted. This tells a file that really holds
            // more nodes than allowed apart from one whose count merely claims more.
            const int found = FrameSectionCount(ini, count);
            if (found > kMaxZoomNodes)
                *notice = QStringLiteral("The project holds more than %1 nodes: only the first %1 were loaded.")
                              .arg(kMaxZoomNodes);
            else
                *notice = QStringLiteral("The project's node count is %1, but it holds %2 nodes: %3 nodes were "
                                         "loaded, the missing ones with default values.")
                              .arg(count)
                              .arg(found)
                              .arg(kMaxZoomNodes);
        }
    }
    // A missing section leaves its node with the defaults below. There is no notice for it unless
    // count exceeds kMaxZoomNodes.
    std::vector<TNode> nodes;
    nodes.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QString s = FrameSection(i);
        TNode node;
        node.X = ReadCoord(ini, s, QStringLiteral("X_Coord"), QStringLiteral("-2.2"));
        node.Y = ReadCoord(ini, s, QStringLiteral("Y_Coord"), QStringLiteral("1.4"));
        node.W = ReadCoord(ini, s, QStringLiteral("W_Coord"), QStringLiteral("2.8"));
        // A negative interval means nothing; it is read as an interval without frames.
        node.Frames = std::max(0, ini.readInteger(s, QStringLiteral("Frames"), kNewNodeFrames));
        nodes.push_back(node);
    }
    return nodes;
}

void SaveZoomProject(const QString &file, TCustomFractal &document, const std::vector<TNode> &nodes)
{
    // The new project is built beside the old one and replaces it only when complete.
    SaveSpotReplacing(file, document, [&nodes](IniFile &ini) { WriteZoomNodes(ini, nodes); });
}

QString ZoomProjectFileName(const QString &chosen)
{
    const int slash = std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    // A dot counts only when it follows the last slash or backslash: "/x/p.frs" gives "/x/p.fra",
    // and "/a.b/name" gives "/a.b/name.fra".
    const int dot = chosen.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return chosen.left(dot) + QStringLiteral(".fra");
    return chosen + QStringLiteral(".fra");
}
