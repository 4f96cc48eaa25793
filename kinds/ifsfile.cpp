#include "kinds/ifsfile.h"

#include "platform/inifile.h"

#include <charconv>
#include <cmath>

namespace {

bool IsBlank(char c)
{
    // Tabs, control characters (the 0x1A end mark among them) and spaces separate numbers.
    return static_cast<unsigned char>(c) <= 0x20;
}

QByteArray TrimBlanks(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// The file's lines: CR LF, CR or LF end a line.
std::vector<QByteArray> SplitLines(const QByteArray &bytes)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.push_back(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back(bytes.mid(start));
    return lines;
}

// The text of a line before its ";" comment.
QByteArray WithoutComment(const QByteArray &line)
{
    const qsizetype semi = line.indexOf(';');
    return semi < 0 ? line : line.left(semi);
}

// The map of a line's numbers (text before any "}" and ";").
TIFSTransform ReadMap(const QByteArray &text, bool is3D)
{
    const int fields = is3D ? 13 : 7;
    double v[13] = {};
    int read = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (read < fields) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        qsizetype e = i;
        while (e < n && !IsBlank(text[e]))
            ++e;
        v[read++] = IFSNumber(text.mid(i, e - i));
        i = e;
    }
    // A short line: its last number fills the fields after it.
    for (int k = read; k < fields && read > 0; ++k)
        v[k] = v[read - 1];
    TIFSTransform t;
    if (is3D) {
        // x' = m11 x + m12 y + tx, y' = m21 x + m22 y + ty; z is dropped.
        t.A = v[0];
        t.B = v[1];
        t.C = v[3];
        t.D = v[4];
        t.E = v[9];
        t.F = v[10];
        t.P = v[12];
    } else {
        t.A = v[0];
        t.B = v[1];
        t.C = v[2];
        t.D = v[3];
        t.E = v[4];
        t.F = v[5];
        t.P = v[6];
    }
    return t;
}

} // namespace

double IFSNumber(const QByteArray &token)
{
    const char *p = token.constData();
    const char *end = p + token.size();
    const char *s = p;
    if (s < end && (*s == '+' || *s == '-'))
        ++s;
    const char *digits = s;
    qsizetype before = 0, after = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        ++s;
        ++before;
    }
    if (s < end && *s == '.') {
        ++s;
        while (s < end && *s >= '0' && *s <= '9') {
            ++s;
            ++after;
        }
    }
    if (before + after == 0)
        return 0;
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char *x = s + 1;
        if (x < end && (*x == '+' || *x == '-'))
            ++x;
        const char *xd = x;
        while (x < end && *x >= '0' && *x <= '9')
            ++x;
        if (x == xd)
            return 0;
        s = x;
    }
    if (s != end)
        return 0;
    // from_chars reads neither a "+" nor "1." with nothing after the point: give it the plain form.
    QByteArray plain(digits, static_cast<qsizetype>(end - digits));
    if (plain.startsWith('.'))
        plain.prepend('0');
    const qsizetype dot = plain.indexOf('.');
    if (dot >= 0 && (dot + 1 == plain.size() || !(plain[dot + 1] >= '0' && plain[dot + 1] <= '9')))
        plain.insert(dot + 1, '0');
    double v = 0;
    const auto r = std::from_chars(plain.constData(), plain.constData() + plain.size(), v,
                                   std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return *p == '-' ? -v : v;
}

std::vector<TIFSBlock> ParseIFSFile(const QByteArray &bytes)
{
    std::vector<TIFSBlock> blocks;
    TIFSBlock *open = nullptr; // the block whose body is being read
    for (const QByteArray &raw : SplitLines(bytes)) {
        const QByteArray code = WithoutComment(raw);
        const qsizetype brace = code.indexOf('{');
        if (brace >= 0) {
            // A header; it also ends a block that had no "}".
            TIFSBlock b;
            b.Name = FromWin1252(TrimBlanks(code.left(brace)));
            b.Is3D = b.Name.contains(QLatin1String("(3D)"));
            blocks.push_back(std::move(b));
            open = &blocks.back();
            // Numbers after the "{" of the header are not read.
            continue;
        }
        if (!open)
            continue;
        const qsizetype close = code.indexOf('}');
        const QByteArray numbers = TrimBlanks(close >= 0 ? code.left(close) : code);
        if (!numbers.isEmpty() && numbers[0] != '*' && numbers[0] != '/' &&
            open->Maps.size() < static_cast<size_t>(kMaxIFSMaps))
            open->Maps.push_back(ReadMap(numbers, open->Is3D));
        if (close >= 0) {
            open->Closed = true;
            open = nullptr;
        }
    }
    return blocks;
}

QStringList IFSBlockNames(const std::vector<TIFSBlock> &blocks)
{
    QStringList names;
    for (const TIFSBlock &b : blocks)
        names << b.Name;
    return names;
}

void ApplyIFSBlock(TIFSFractal &document, const TIFSBlock &block)
{
    document.Stop();
    const int count = static_cast<int>(std::min(block.Maps.size(), static_cast<size_t>(kMaxIFSMaps)));
    for (int i = 0; i < count; ++i) {
        TIFSTransform &m = document.Maps[i];
        const TIFSTransform &s = block.Maps[static_cast<size_t>(i)];
        m.A = s.A;
        m.B = s.B;
        m.C = s.C;
        m.D = s.D;
        m.E = s.E;
        m.F = s.F;
        m.P = s.P;
    }
    document.Count = count;
    document.Name = block.Name;
    document.ViewX = -6;
    document.ViewY = 6;
    document.ViewW = 12;
}
