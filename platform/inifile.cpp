#include "platform/inifile.h"

#include "platform/numtext.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252 (0 = unassigned).
const char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

bool keyOfLine(const QByteArray &line, QByteArray &key, QByteArray &value)
{
    int eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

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

bool sameName(const QByteArray &a, const QString &b)
{
    return FromWin1252(a).compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray ToWin1252(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        char16_t c = ch.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(static_cast<char>(c));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == c && c != 0) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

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
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(p).toStdString()), path(p)
{
}

IniFile::IniFile(const QString &path) : path_(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray all = f.readAll();
    for (QByteArray &l : all.split('\n')) {
        if (l.endsWith('\r'))
            l.chop(1);
        lines_.push_back(l);
    }
    if (!lines_.empty() && lines_.back().isEmpty())
        lines_.pop_back();
}

IniFile IniFile::fromText(const QByteArray &text)
{
    IniFile f;
    f.memoryOnly_ = true;
    for (QByteArray &l : text.split('\n')) {
        if (l.endsWith('\r'))
            l.chop(1);
        f.lines_.push_back(l);
    }
    if (!f.lines_.empty() && f.lines_.back().isEmpty())
        f.lines_.pop_back();
    return f;
}

int IniFile::findSection(const QString &section) const
{
    QByteArray name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (isHeader(lines_[i], &name) && sameName(name, section))
            return static_cast<int>(i);
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines_.size() && !isHeader(lines_[i], nullptr))
        ++i;
    return static_cast<int>(i);
}

int IniFile::findKey(int header, const QString &key) const
{
    int end = sectionEnd(header);
    QByteArray k, v;
    for (int i = header + 1; i < end; ++i) {
        const QByteArray &l = lines_[static_cast<size_t>(i)];
        QByteArray t = l.trimmed();
        if (t.startsWith(';'))
            continue;
        if (keyOfLine(l, k, v) && sameName(k, key))
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    int h = findSection(section);
    if (h < 0)
        return def;
    int i = findKey(h, key);
    if (i < 0)
        return def;
    QByteArray k, v;
    keyOfLine(lines_[static_cast<size_t>(i)], k, v);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return FromWin1252(v);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v = def;
    return TextToInt(readString(section, key, QString()), v) ? v : def;
}

long double IniFile::readFloat(const QString &section, const QString &key, long double def) const
{
    QString s = readString(section, key, QString());
    long double v;
    return TextToFloat(s, v) ? v : def;
}

long double IniFile::readFloatStrict(const QString &section, const QString &key, long double def) const
{
    const QString text = readString(section, key, QString());
    if (text.trimmed().isEmpty())
        return def;
    long double v;
    if (!TextToFloat(text, v))
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return v;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QByteArray line = ToWin1252(key.trimmed()) + '=' + ToWin1252(value);
    int h = findSection(section);
    if (h < 0) {
        if (!lines_.empty() && !lines_.back().trimmed().isEmpty())
            lines_.push_back(QByteArray());
        lines_.push_back('[' + ToWin1252(section.trimmed()) + ']');
        lines_.push_back(line);
    } else {
        int i = findKey(h, key);
        if (i >= 0) {
            lines_[static_cast<size_t>(i)] = line;
        } else {
            int end = sectionEnd(h);
            int at = end;
            while (at > h + 1 && lines_[static_cast<size_t>(at - 1)].trimmed().isEmpty())
                --at;
            lines_.insert(lines_.begin() + at, line);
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
    writeString(section, key, FloatToText(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    int h = findSection(section);
    return h >= 0 && findKey(h, key) >= 0;
}

QStringList IniFile::readSections() const
{
    QStringList out;
    QByteArray name;
    for (const QByteArray &l : lines_)
        if (isHeader(l, &name))
            out << FromWin1252(name);
    return out;
}

QStringList IniFile::sectionLines(const QString &section, bool withValues) const
{
    QStringList out;
    int h = findSection(section);
    if (h < 0)
        return out;
    int end = sectionEnd(h);
    QByteArray k, v;
    for (int i = h + 1; i < end; ++i) {
        const QByteArray &l = lines_[static_cast<size_t>(i)];
        if (l.trimmed().startsWith(';') || !keyOfLine(l, k, v))
            continue;
        out << (withValues ? FromWin1252(k) + '=' + FromWin1252(v) : FromWin1252(k));
    }
    return out;
}

QStringList IniFile::readSection(const QString &section) const { return sectionLines(section, false); }

QStringList IniFile::readSectionValues(const QString &section) const { return sectionLines(section, true); }

void IniFile::eraseSection(const QString &section)
{
    bool any = false;
    for (int h; (h = findSection(section)) >= 0;) {
        lines_.erase(lines_.begin() + h, lines_.begin() + sectionEnd(h));
        any = true;
    }
    if (any)
        changed();
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    int h = findSection(section);
    if (h < 0)
        return;
    int i = findKey(h, key);
    if (i < 0)
        return;
    lines_.erase(lines_.begin() + i);
    changed();
}

QByteArray IniFile::text() const
{
    QByteArray out;
    for (const QByteArray &l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void IniFile::changed()
{
    if (autoFlush_)
        updateFile();
}

void IniFile::updateFile()
{
    if (memoryOnly_)
        return;
    QFileInfo fi(path_);
    if (fi.exists() && !fi.isWritable())
        throw IniWriteError(path_);
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw IniWriteError(path_);
    QByteArray t = text();
    if (f.write(t) != t.size() || !f.commit())
        throw IniWriteError(path_);
}
