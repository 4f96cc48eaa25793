/*
 * Keeps an INI file as a list of sections holding their raw byte lines, so comments, line order
 * and untouched lines come back out unchanged in text(). Section 0 has no header and holds the
 * lines before the first one. Section and key names are matched after Windows-1252 decoding and
 * case folding; the section index points at the first of any duplicates, and each section's key
 * map is built on first lookup. Every write ends in changed(), which rewrites the whole file only
 * when autoFlush_ is set.
 */
#include "platform/inifile.h"

#include "platform/numtext.h"
#include "platform/safefile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252 (0 = unassigned).
const char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The line is split at its first '=': "a=b=c" gives key "a" and value "b=c", and "=x" is rejected
// because its key is empty.
bool keyOfLine(const QByteArray &line, QByteArray &key, QByteArray &value)
{
    int eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

// The line must start with '[' once trimmed and contain a ']'; "[a]junk" names section "a", "[]"
// gives an empty name, and "[a" is not a header.
bool isHeader(const QByteArray &line, QByteArray *name)
{
    QByteArray t = line.trimmed();
    if (t.size() < 2 || t[0] != '[')
        return false;
    int close = t.indexOf(']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool isComment(const QByteArray &line) { return line.trimmed().startsWith(';'); }

// The lookup form of a name as it stands in the file (already trimmed of ASCII blanks).
QString foldBytes(const QByteArray &raw) { return FromWin1252(raw).toCaseFolded(); }

// The lookup form of a name a caller asks for: the same trimming as names read from a file.
QString foldName(const QString &name) { return foldBytes(ToWin1252(name).trimmed()); }

// Bytes for one line of the file: line breaks become blanks, so that a value can never start
// a new key or section.
QByteArray lineBytes(const QString &s)
{
    // Bytes are converted first, so the '\r' and '\n' tested below are the input's own.
    QByteArray b = ToWin1252(s);
    QByteArray out;
    out.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '\r' || c == '\n') {
            // A CRLF pair becomes one blank, not two: "a\r\nb" gives "a b".
            if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
                ++i;
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

// Works per UTF-16 unit, so each half of a surrogate pair finds no table entry and becomes '?'.
QByteArray ToWin1252(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        char16_t c = ch.unicode();
        // ASCII and U+00A0..U+00FF map to the byte of the same value.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(static_cast<char>(c));
            continue;
        }
        // The five bytes without a character were read as U+0081 etc.: they go back unchanged.
        if (c < 0xA0 && kHigh[c - 0x80] == 0) {
            out.append(static_cast<char>(c));
            continue;
        }
        char b = '?';
        // A code point found at index i of kHigh becomes byte 0x80 + i; any other character
        // becomes '?'.
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == c && c != 0) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

// The inverse of ToWin1252: bytes outside 0x80..0x9F, and those whose table entry is 0, keep their
// own value as the code point.
QString FromWin1252(const QByteArray &b)
{
    QString out;
    out.reserve(b.size());
    for (char ch : b) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] != 0)
            out.append(QChar(kHigh[c - 0x80]));
        else
            out.append(QChar(c));
    }
    return out;
}

IniWriteError::IniWriteError(const QString &p)
    : std::runtime_error(UnableToWriteText(p).toStdString()), path(p)
{
}

IniFile::IniFile(const QString &path) : path_(path)
{
    QFile f(path);
    // A file that is missing or unreadable parses as empty text, leaving only the headerless
    // section 0.
    parse(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

IniFile IniFile::fromText(const QByteArray &text)
{
    IniFile f;
    f.memoryOnly_ = true;
    f.parse(text);
    return f;
}

void IniFile::parse(const QByteArray &all)
{
    sections_.clear();
    // Section 0 always exists, which is why writeString can take sections_.back() and eraseSection
    // can start at begin() + 1.
    sections_.emplace_back();
    qsizetype pos = 0;
    const qsizetype n = all.size();
    while (pos < n) {
        qsizetype nl = all.indexOf('\n', pos);
        const bool last = nl < 0;
        if (last)
            nl = n;
        QByteArray l = all.mid(pos, nl - pos);
        // Lines are kept without CR or LF; text() writes each one back followed by "\r\n".
        if (l.endsWith('\r'))
            l.chop(1);
        // A trailing '\n' ends the loop with no extra empty line: "a=1\nb=2\n" and "a=1\nb=2" both
        // give two lines.
        pos = nl + 1;
        QByteArray name;
        if (isHeader(l, &name)) {
            Section s;
            s.hasHeader = true;
            // The raw header line is kept, so text() writes it back with its original spacing.
            s.header = l;
            s.folded = foldBytes(name);
            sections_.push_back(std::move(s));
        } else {
            sections_.back().lines.push_back(std::move(l));
        }
    }
    rebuildSectionIndex();
}

void IniFile::rebuildSectionIndex()
{
    sectionIndex_.clear();
    // Only the first of several headers with the same folded name is indexed, so lookups and
    // writes reach that one.
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].hasHeader && !sectionIndex_.contains(sections_[i].folded))
            sectionIndex_.insert(sections_[i].folded, static_cast<int>(i));
}

const IniFile::Section *IniFile::findSection(const QString &section) const
{
    const auto it = sectionIndex_.constFind(foldName(section));
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[static_cast<size_t>(*it)];
}

IniFile::Section *IniFile::findSection(const QString &section)
{
    // The const lookup is reused; the const_cast is confined to a this that is not const.
    return const_cast<Section *>(static_cast<const IniFile *>(this)->findSection(section));
}

int IniFile::findKey(const Section &s, const QString &key)
{
    // The key map is rebuilt only after deleteKey has marked it stale, and only the first
    // occurrence of a duplicate key is indexed.
    if (!s.keysValid) {
        s.keys.clear();
        QByteArray k, v;
        for (size_t i = 0; i < s.lines.size(); ++i) {
            const QByteArray &l = s.lines[i];
            if (isComment(l) || !keyOfLine(l, k, v))
                continue;
            const QString f = foldBytes(k);
            if (!s.keys.contains(f))
                s.keys.insert(f, static_cast<int>(i));
        }
        s.keysValid = true;
    }
    return s.keys.value(foldName(key), -1);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    const int i = findKey(*s, key);
    if (i < 0)
        return def;
    QByteArray k, v;
    keyOfLine(s->lines[static_cast<size_t>(i)], k, v);
    // One pair of matching quotes is stripped: "\"x\"" and "'x'" give x, while a lone '"' or the
    // mixed pair '"x\'' stays as it is.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return FromWin1252(v);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v = def;
    // def is returned both for a missing key and for text that TextToInt rejects.
    return TextToInt(readString(section, key, QString()), v) ? v : def;
}

long double IniFile::readFloat(const QString &section, const QString &key, long double def) const
{
    QString s = readString(section, key, QString());
    long double v;
    return TextToFloat(s, v) ? v : def;
}

namespace {

[[noreturn]] void ThrowNotAFloat(const QString &text)
{
    throw std::runtime_error(NotAFloatMessage(text).toStdString());
}

} // namespace

long double IniFile::readFloatStrict(const QString &section, const QString &key, long double def) const
{
    const QString text = readString(section, key, QString());
    // Blank or missing text gives def; any other text that is not a float throws.
    if (text.trimmed().isEmpty())
        return def;
    long double v;
    if (!TextToFloat(text, v))
        ThrowNotAFloat(text);
    return v;
}

float IniFile::readSingleStrict(const QString &section, const QString &key, float def) const
{
    float v = def;
    // The message quotes the stored text whenever NarrowToSingle reports failure for the value
    // read.
    if (!NarrowToSingle(readFloatStrict(section, key, def), v))
        ThrowNotAFloat(readString(section, key, QString()));
    return v;
}

double IniFile::readDoubleStrict(const QString &section, const QString &key, double def) const
{
    double v = def;
    if (!NarrowToDouble(readFloatStrict(section, key, def), v))
        ThrowNotAFloat(readString(section, key, QString()));
    return v;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Every non-zero integer is true; text that is not an integer gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray keyBytes = lineBytes(key).trimmed();
    QByteArray line = keyBytes + '=' + lineBytes(value);
    Section *s = findSection(section);
    if (!s) {
        Section &last = sections_.back();
        // A new section goes after a blank line unless the file already ends with one; a
        // headerless, empty section 0 counts as no text, so a new file starts with the header.
        const bool endsWithText = !last.lines.empty() ? !last.lines.back().trimmed().isEmpty() : last.hasHeader;
        if (endsWithText)
            last.lines.push_back(QByteArray());
        Section n;
        n.hasHeader = true;
        const QByteArray name = lineBytes(section).trimmed();
        n.header = '[' + name + ']';
        n.folded = foldBytes(name);
        n.lines.push_back(line);
        sections_.push_back(std::move(n));
        // A section whose folded name is already indexed stays unindexed, so lookups keep reaching
        // the earlier one.
        if (!sectionIndex_.contains(sections_.back().folded))
            sectionIndex_.insert(sections_.back().folded, static_cast<int>(sections_.size() - 1));
    } else {
        const int i = findKey(*s, key);
        if (i >= 0) {
            // An existing key, including its first duplicate, is replaced in place and keeps its
            // position.
            s->lines[static_cast<size_t>(i)] = line;
        } else {
            // Added after the section's last non-blank line; only blank lines move.
            size_t at = s->lines.size();
            // Trailing blank lines are skipped backwards, so the new key goes right after the last
            // non-blank line and the blank lines move below it.
            while (at > 0 && s->lines[at - 1].trimmed().isEmpty())
                --at;
            s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), line);
            // findKey above has already built the map, so only the new entry is added; an empty
            // key name is not indexed.
            if (!keyBytes.isEmpty())
                s->keys.insert(foldBytes(keyBytes), static_cast<int>(at));
        }
    }
    changed();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString &section, const QString &key, long double value)
{
    // NaN and the infinities throw before anything is written, so the file never gets a value that
    // readFloat cannot read back.
    if (!std::isfinite(value))
        throw std::runtime_error(QStringLiteral("[%1] %2 = %3 is not a number: the file cannot be saved")
                                     .arg(section, key, FloatToText(value))
                                     .toStdString());
    writeString(section, key, FloatToText(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && findKey(*s, key) >= 0;
}

QStringList IniFile::readSections() const
{
    QStringList out;
    QByteArray name;
    // Names are parsed again from the raw headers, in file order and including duplicates.
    for (const Section &s : sections_)
        if (s.hasHeader && isHeader(s.header, &name))
            out << FromWin1252(name);
    return out;
}

QStringList IniFile::sectionLines(const QString &section, bool withValues) const
{
    QStringList out;
    const Section *s = findSection(section);
    if (!s)
        return out;
    QByteArray k, v;
    for (const QByteArray &l : s->lines) {
        // Comment lines and lines without '=' are skipped, and the values keep any quotes that
        // readString would strip.
        if (isComment(l) || !keyOfLine(l, k, v))
            continue;
        out << (withValues ? FromWin1252(k) + '=' + FromWin1252(v) : FromWin1252(k));
    }
    return out;
}

QStringList IniFile::readSection(const QString &section) const { return sectionLines(section, false); }

QStringList IniFile::readSectionValues(const QString &section) const { return sectionLines(section, true); }

void IniFile::eraseSection(const QString &section)
{
    const QString f = foldName(section);
    const size_t before = sections_.size();
    // Removes every section with that name, not only the indexed one; section 0 has no header and
    // is never removed.
    sections_.erase(std::remove_if(sections_.begin() + 1, sections_.end(),
                                   [&](const Section &s) { return s.hasHeader && s.folded == f; }),
                    sections_.end());
    if (sections_.size() != before) {
        // The indexes are rebuilt and the file written only when something was removed.
        rebuildSectionIndex();
        changed();
    }
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const int i = findKey(*s, key);
    if (i < 0)
        return;
    // Only the first occurrence goes; the key map is marked stale because the indexes of the later
    // lines have shifted.
    s->lines.erase(s->lines.begin() + i);
    s->keysValid = false;
    changed();
}

QByteArray IniFile::text() const
{
    QByteArray out;
    for (const Section &s : sections_) {
        if (s.hasHeader) {
            out += s.header;
            out += "\r\n";
        }
        for (const QByteArray &l : s.lines) {
            out += l;
            out += "\r\n";
        }
    }
    return out;
}

void IniFile::changed()
{
    // With autoFlush_ off, nothing reaches the disk until updateFile is called.
    if (autoFlush_)
        updateFile();
}

void IniFile::updateFile()
{
    if (memoryOnly_)
        return;
    QFileInfo fi(path_);
    // An existing file that is read-only throws before any write is tried, and a failed
    // WriteFileWhole throws the same IniWriteError.
    if (fi.exists() && !fi.isWritable())
        throw IniWriteError(path_);
    if (!WriteFileWhole(path_, text()))
        throw IniWriteError(path_);
}
