#pragma once
// Ini files with the profile semantics the system's files were written with:
// - section and key names match without regard to case; the first match wins;
// - a write replaces the key's line where it stands, or adds the key at the end of its
//   section (the section at the end of the file), keeping every other line and the order;
// - missing keys give the caller's default; values are trimmed and one pair of surrounding
//   quotes is removed on reading; booleans are "0"/"1";
// - text is Windows-1252 bytes on disk; a byte without a Windows-1252 character survives a
//   load and save unchanged;
// - names are trimmed of ASCII blanks only, the same way when a file is read and when a name
//   is looked up (a key ending in a no-break space is found by the name it is listed under);
// - a written value never breaks the line structure: line breaks inside a value, key or
//   section name are written as single blanks;
// - lookups go through a per-section index, so reading or writing a file of n keys costs
//   about n steps, not n squared;
// - every write goes to disk at once (unless batched with setAutoFlush(false) and
//   updateFile()); a failed write throws IniWriteError("Unable to write to <path>") and leaves
//   the file as it was.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString &path);
    QString path;
};

class IniFile
{
public:
    explicit IniFile(const QString &path);
    // An ini text held in memory only (no file behind it); updateFile() does nothing.
    static IniFile fromText(const QByteArray &text);

    const QString &fileName() const { return path_; }

    QString readString(const QString &section, const QString &key, const QString &def) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    long double readFloat(const QString &section, const QString &key, long double def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    // A float key for readers that reject damaged files: the default when the key is missing
    // or empty; a value that is not a number throws std::runtime_error
    // ("'<text>' is not a valid floating point value").
    long double readFloatStrict(const QString &section, const QString &key, long double def) const;
    // The same for a key held in a 32-bit (64-bit) float: a value beyond that type's range is
    // not a valid value either.
    float readSingleStrict(const QString &section, const QString &key, float def) const;
    double readDoubleStrict(const QString &section, const QString &key, double def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // A float key always holds a number that the readers above take back: NaN or an infinity
    // throws std::runtime_error and writes nothing.
    void writeFloat(const QString &section, const QString &key, long double value);
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSections() const;
    QStringList readSection(const QString &section) const;       // key names, in file order
    QStringList readSectionValues(const QString &section) const; // "key=value" lines
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    void setAutoFlush(bool on) { autoFlush_ = on; }
    // Writes the text to disk (atomically); throws IniWriteError on failure.
    void updateFile();
    QByteArray text() const;

private:
    // The lines before the first header form a section without a header.
    struct Section
    {
        bool hasHeader = false;
        QByteArray header;                // the header line as it stands
        QString folded;                   // its name, folded for lookups
        std::vector<QByteArray> lines;    // the lines up to the next header
        mutable QHash<QString, int> keys; // folded key -> first line holding it
        mutable bool keysValid = false;
    };

    IniFile() = default;
    void parse(const QByteArray &all);
    Section *findSection(const QString &section);
    const Section *findSection(const QString &section) const;
    static int findKey(const Section &s, const QString &key); // line index in s or -1
    QStringList sectionLines(const QString &section, bool withValues) const;
    void rebuildSectionIndex();
    void changed();

    QString path_;
    std::vector<Section> sections_;
    QHash<QString, int> sectionIndex_; // folded name -> first section with that name
    bool autoFlush_ = true;
    bool memoryOnly_ = false;
};

// Windows-1252 conversions (unmappable characters become '?').
QByteArray ToWin1252(const QString &s);
QString FromWin1252(const QByteArray &b);
