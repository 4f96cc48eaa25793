// The expression converter: turns an infix expression over complex values
// ("z*z+c") into statements of the user-formula language, one binary
// operation or function call per statement ("Z:=CSqr(Z);", "Z:=CAdd(Z,C);").
#pragma once

#include <QHash>
#include <QSet>
#include <set>
#include <QString>
#include <QStringList>

struct ConvertOptions
{
    bool modifyZ = true;  // results flow into Z; unchecked: Z is copied to T0 first
    bool indent = true;   // two blanks after every line break
};

struct ConvertResult
{
    enum Status { Empty, Ok, Failed };
    Status status = Empty;
    int error = 0;       // "Bad Input" number when Failed (1..7, 8 internal)
    QString text;        // the whole output, every line followed by the line separator
    QStringList lines;   // the same lines without separators
};

// The conversion as one pure function: empty or blank input gives Empty.
ConvertResult ConvertExpression(const QString &input, const ConvertOptions &options);

// The line separator appended after every output line.
QString LineSeparator(bool indent);

// One conversion. The procedures keep the names the converter's window used
// for them; positions in Tokens are 1-based.
class TFormulaParser
{
public:
    explicit TFormulaParser(const ConvertOptions &options);

    ConvertResult Convert(const QString &input);

    static QString AllTrim(const QString &text);
    static bool IsNumeric(const QString &token);

private:
    int ParseInput(const QString &input);   // 0 or the error number
    void ModifyZ();
    int HighestOperaterPos(int StartSearch, int EndSearch) const;
    QString NextAvailableTemp(int MissStart, int MissEnd);
    bool TempAvailable(const QString &TempName, int MissStart, int MissEnd) const;
    bool MayHoldResult(const QString &TempName, int MissStart, int MissEnd) const;
    QString StandardOps(int OperaterPos);
    QString ToComplex(const QString &number);
    static void Swap(QString &a, QString &b);
    bool RemoveArrayValues(int SubScript1, int SubScript2);
    bool OccursOutside(const QString &name, int MissStart, int MissEnd) const;
    void AddLine(const QString &line);

    const QString &Token(int pos) const { return Tokens[pos - 1]; }
    // Every change of the token list goes through these, so that the counts below stay true.
    void SetToken(int pos, const QString &value);
    void CountToken(const QString &token, int delta);
    void RecountTokens();
    static int TempIndexOf(const QString &token); // n of "Tn" (n >= 1), else -1
    int Count() const { return int(Tokens.size()); }

    ConvertOptions Options;
    QString LineSep;
    QStringList Tokens;
    QString OutputText;
    QStringList OutputLines;
    QSet<QString> Temporaries;  // names this conversion has written to
    // How often each name stands in Tokens, and the indices n >= 1 up to TempLimit for which
    // no "Tn" stands there: a free temporary is found without rescanning the list.
    QHash<QString, int> TokenCounts;
    std::set<int> FreeTemps;
    int TempLimit = 0;
    int GroupStart = 0;
    int GroupEnd = 0;
};
