#pragma once
// IFS definition files (".ifs"): plain text holding several named IFS formulas. Each formula is
// a header line "name {" followed by one line per affine map with seven numbers
// (A B C D E F p) and a line with "}". Names that contain "(3D)" carry 13 numbers per map (a
// 3 x 3 matrix row by row, the translation x y z and the probability); they are projected onto
// the x-y plane.
//
// The reader is a pure function from the file's bytes to its blocks, so the IFS window and
// the IFS morph animation share it. It never fails: damaged text gives fewer or emptier blocks.
// Rules (docs/ifs-window.md):
// - lines end with CR, LF or CR LF; a trailing 0x1A (end-of-file mark) is ignored;
// - ";" starts a comment to the end of the line; a line whose text before ";" holds "{" is a
//   header, its name the text before the first "{" with blanks and control characters trimmed;
// - in a block, empty lines and lines beginning with "*" or "/" are skipped; a "}" ends the
//   block after the numbers before it on the same line are read; a new header or the end of
//   the file also ends it (the maps read so far stay);
// - a map line holds up to 7 (13) numbers separated by blanks or tabs; when a line holds fewer,
//   its last number fills the remaining fields; a text that is no number, "nan" and "inf"
//   read as 0; numbers are read with "." whatever the locale;
// - maps beyond the hundredth of a block are ignored.
#include "engine/ifsfractal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TIFSBlock
{
    QString Name;                    // as written, trimmed (may be empty or repeat another's)
    std::vector<TIFSTransform> Maps; // at most kMaxIFSMaps; Reserved fields 0
    bool Is3D = false;               // the name holds "(3D)": the maps were projected
    bool Closed = false;             // ended by "}" (false: by the file's end or another header)
};

// The blocks of an IFS definition file, one per header line, in file order.
std::vector<TIFSBlock> ParseIFSFile(const QByteArray &bytes);

// The names of the blocks, in order (the picker's items).
QStringList IFSBlockNames(const std::vector<TIFSBlock> &blocks);

// One number of a map line: an optional sign, digits with an optional "." fraction (the digits
// before it may be missing), an optional exponent. Anything else, and values that are not
// finite, give 0.
double IFSNumber(const QByteArray &token);

// Writes the block into the document: the map count, maps 1..count (A..p; the leading
// reserved field and the slots beyond the count are kept), the name and the view left -6,
// top 6, width 12. The home view, iterations, colours and flags stay. No calculation.
void ApplyIFSBlock(TIFSFractal &document, const TIFSBlock &block);
