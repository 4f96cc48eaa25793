/*
 * Converts an infix expression into one statement per operation by collapsing a token list step by
 * step. ParseInput checks the syntax and splits the text into names, numbers, parentheses and
 * operators. RecountTokens then sets up counts that SetToken, CountToken and RemoveArrayValues
 * keep true through every later edit. Convert takes the innermost parenthesised group, or the
 * whole list, and reduces its operators by precedence through StandardOps, writing each result
 * into a name from NextAvailableTemp. A name before a group is folded in as a function call, until
 * one token is left.
 */
#include "converter/formulaparser.h"

#include <algorithm>

namespace {

// The operators with their routines and precedences, highest first.
const QString OpCharacters = QStringLiteral("^*/+-");
const char *const OpRoutines[] = {"CPower", "CMul", "CDiv", "CAdd", "CSub"};
const int OpPrecedences[] = {3, 2, 2, 1, 1};

// The index into OpCharacters also indexes OpRoutines and OpPrecedences; -1 for any token that is
// not a single operator character.
int OperatorIndex(const QString &token)
{
    if (token.size() != 1)
        return -1;
    return int(OpCharacters.indexOf(token[0]));
}

bool IsParenthesis(const QString &token)
{
    return token == QLatin1String("(") || token == QLatin1String(")");
}

// Upper case for the ASCII letters only: any other letter stays as it is and
// is then rejected as a bad character (full Unicode case mapping would turn
// some of them into A..Z).
QString AsciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

QString LineSeparator(bool indent)
{
    // Every line ends in CR LF; with indent the next line starts two blanks in.
    return indent ? QStringLiteral("\r\n  ") : QStringLiteral("\r\n");
}

ConvertResult ConvertExpression(const QString &input, const ConvertOptions &options)
{
    TFormulaParser parser(options);
    return parser.Convert(input);
}

TFormulaParser::TFormulaParser(const ConvertOptions &options)
    : Options(options), LineSep(LineSeparator(options.indent))
{
}

QString TFormulaParser::AllTrim(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

// "12" and "1E5" pass; "E5", "1E" and "12A" fail; a sign or decimal point is never accepted.
bool TFormulaParser::IsNumeric(const QString &token)
{
    // Digits, optionally followed by an exponent: "12", "1E5".
    int i = 0;
    const int n = int(token.size());
    auto digits = [&] {
        const int from = i;
        while (i < n && token[i] >= QLatin1Char('0') && token[i] <= QLatin1Char('9'))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < n && token[i] == QLatin1Char('E')) {
        ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

void TFormulaParser::AddLine(const QString &line)
{
    // Both forms grow together, so text and lines always hold the same statements.
    OutputText += line + LineSep;
    OutputLines << line;
}

ConvertResult TFormulaParser::Convert(const QString &input)
{
    ConvertResult result;
    // Blank input gives status Empty with no text.
    if (AllTrim(input).isEmpty())
        return result;  // nothing to do, not an error

    Tokens.clear();
    OutputText.clear();
    OutputLines.clear();
    Temporaries.clear();

    // The first output line echoes the input as a comment; a parse failure returns with
    // result.text still empty.
    AddLine(QStringLiteral("// ") + input);
    if (const int error = ParseInput(input)) {
        result.status = ConvertResult::Failed;
        result.error = error;
        return result;
    }
    // RecountTokens must run before ModifyZ, whose SetToken calls and choice of temporary rely on
    // the counts.
    RecountTokens();
    ModifyZ();

    auto fail = [&result](int error) {
        result.status = ConvertResult::Failed;
        result.error = error;
        result.text.clear();
        result.lines.clear();
        return result;
    };

    while (Count() > 1) {
        // The innermost group: the first ")" and the nearest "(" before it.
        const int close = int(Tokens.indexOf(QStringLiteral(")"))) + 1;
        // indexOf gives -1 when no ")" remains, so close is 0 and the whole list is one group.
        const bool wholeList = close == 0;
        if (wholeList) {
            GroupStart = 1;
            GroupEnd = Count();
        } else {
            GroupEnd = close;
            GroupStart = close - 1;
            while (GroupStart > 1 && Token(GroupStart) != QLatin1String("("))
                --GroupStart;
            if (Token(GroupStart) != QLatin1String("("))
                return fail(8);
        }

        // Reduce the group's operators, highest precedence first. Removing the
        // operator and its right operand shortens the group by two.
        while (const int p = HighestOperaterPos(GroupStart, GroupEnd)) {
            // For "z*z+c" with modifyZ, the "*" at 2 goes first; Z stands only inside 1..3, so the
            // line is "Z:=CSqr(Z);" and Z + C remains; then "Z:=CAdd(Z,C);" leaves the single
            // token Z.
            const QString t = NextAvailableTemp(p - 1, p + 1);
            const QString s = StandardOps(p);
            AddLine(t + QStringLiteral(":=") + s);
            Temporaries.insert(t);
            SetToken(p - 1, t);
            if (!RemoveArrayValues(p, p + 1))
                return fail(8);
        }
        // Without parentheses names and operators alternate, so the reductions leave one token and
        // the loop ends.
        if (wholeList)
            continue;

        // The group is now "(", v, ")". A name before it makes it a call.
        if (GroupEnd != GroupStart + 2)
            return fail(8);
        if (GroupStart > 1) {
            const QString f = Token(GroupStart - 1);
            // A name before the "(" makes a call; an operator or another "(" means plain grouping.
            if (OperatorIndex(f) < 0 && !IsParenthesis(f)) {
                const QString v = Token(GroupStart + 1);
                if (f == QLatin1String("FN1") || f == QLatin1String("FN2")) {
                    // FuncDisp replaces its argument: work on a copy unless the
                    // argument is a result of ours that nothing else needs.
                    if (!MayHoldResult(v, GroupStart, GroupEnd)) {
                        const QString t = NextAvailableTemp(GroupStart, GroupEnd);
                        const QString value =
                            IsNumeric(v) ? QStringLiteral("MakeComplex(") + v + QStringLiteral(",0)") : v;
                        AddLine(t + QStringLiteral(":=") + value + QStringLiteral(";"));
                        Temporaries.insert(t);
                        SetToken(GroupStart + 1, t);
                    }
                    AddLine(QStringLiteral("FuncDisp(") + f + QStringLiteral(",") + Token(GroupStart + 1) +
                            QStringLiteral(");"));
                } else {
                    // The result goes back into the argument when MayHoldResult allows, else into
                    // a temporary that stands nowhere outside the group.
                    const QString t =
                        MayHoldResult(v, GroupStart, GroupEnd) ? v : NextAvailableTemp(GroupStart, GroupEnd);
                    AddLine(t + QStringLiteral(":=") + f + QStringLiteral("(") + v + QStringLiteral(");"));
                    Temporaries.insert(t);
                    SetToken(GroupStart + 1, t);
                }
                // Pull the function name into the group so the collapse below removes it too.
                GroupStart -= 1;
            }
        }
        // Copied first because SetToken writes into the same list the reference points into; "SIN
        // ( Z )" then becomes the single token Z.
        SetToken(GroupStart, QString(Token(GroupEnd - 1)));
        if (!RemoveArrayValues(GroupStart + 1, GroupEnd))
            return fail(8);
    }

    result.status = ConvertResult::Ok;
    result.text = OutputText;
    result.lines = OutputLines;
    return result;
}

int TFormulaParser::ParseInput(const QString &input)
{
    // Letters are upper-cased before checking, so "z" and "Z" are one name; blanks are dropped, so
    // "s in" reads as SIN.
    const QString text = AllTrim(AsciiUpper(input));
    Tokens.clear();
    QString current;
    // previous is the kind of the last character: "(" or ")", 'v' for a name or number, 'o' for an
    // operator; starting as "(" makes a leading operator or ")" an error.
    QChar previous = QLatin1Char('(');
    int depth = 0;
    auto advance = [&] {
        if (!current.isEmpty()) {
            Tokens << current;
            current.clear();
        }
    };

    // Errors: 1 "(" right after ")", 2 ")" after an operator or "(", 3 a name after ")", 4 an
    // operator after an operator or "(" (so no unary minus), 5 unbalanced parentheses, 6 a
    // trailing operator, 7 any other character.
    for (const QChar c : text) {
        if (c == QLatin1Char('(')) {
            if (previous == QLatin1Char(')'))
                return 1;
            advance();
            Tokens << QStringLiteral("(");
            ++depth;
            previous = QLatin1Char('(');
        } else if (c == QLatin1Char(')')) {
            if (previous == QLatin1Char('o') || previous == QLatin1Char('('))
                return 2;
            advance();
            Tokens << QStringLiteral(")");
            --depth;
            previous = QLatin1Char(')');
            if (depth < 0)
                return 5;
        } else if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            if (previous == QLatin1Char(')'))
                return 3;
            current += c;
            previous = QLatin1Char('v');
        } else if (OpCharacters.contains(c)) {
            if (previous == QLatin1Char('o') || previous == QLatin1Char('('))
                return 4;
            advance();
            Tokens << QString(c);
            previous = QLatin1Char('o');
        } else {
            return 7;
        }
    }
    advance();
    if (depth != 0)
        return 5;
    if (previous == QLatin1Char('o'))
        return 6;
    return 0;
}

void TFormulaParser::ModifyZ()
{
    // Otherwise every Z token is renamed to one temporary, so results never land in Z; the copy
    // line is written only when Z occurs.
    if (Options.modifyZ)
        return;
    // The range (0,0) clamps to nothing, so the name picked stands nowhere in the list.
    const QString t = NextAvailableTemp(0, 0);
    bool any = false;
    for (int i = 1; i <= Count(); ++i)
        if (Token(i) == QLatin1String("Z")) {
            SetToken(i, t);
            any = true;
        }
    if (any) {
        AddLine(t + QStringLiteral(":=Z;"));
        Temporaries.insert(t);
    }
}

int TFormulaParser::HighestOperaterPos(int StartSearch, int EndSearch) const
{
    // 0 means none, as positions start at 1; the strict > keeps the leftmost of equal precedence,
    // so "A-B-C" reduces A-B first and "A^B^C" reduces A^B first.
    int best = 0;
    int bestPrecedence = 0;
    for (int i = StartSearch; i <= EndSearch && i <= Count(); ++i) {
        const int op = OperatorIndex(Token(i));
        if (op >= 0 && OpPrecedences[op] > bestPrecedence) {
            best = i;
            bestPrecedence = OpPrecedences[op];
        }
    }
    return best;
}

bool TFormulaParser::OccursOutside(const QString &name, int MissStart, int MissEnd) const
{
    // Starts from the total count and subtracts the occurrences inside the clamped range, stopping
    // once none are left outside.
    int outside = TokenCounts.value(name, 0);
    for (int i = std::max(MissStart, 1); i <= std::min(MissEnd, Count()) && outside > 0; ++i)
        if (Token(i) == name)
            --outside;
    return outside > 0;
}

// The first of Z (or T0), T1, T2 ... that stands nowhere outside the range.
QString TFormulaParser::NextAvailableTemp(int MissStart, int MissEnd)
{
    const QString first = Options.modifyZ ? QStringLiteral("Z") : QStringLiteral("T0");
    if (!OccursOutside(first, MissStart, MissEnd))
        return first;
    // Otherwise the lowest Tn found nowhere in the list, or TempLimit + 1 when all are taken.
    int best = FreeTemps.empty() ? TempLimit + 1 : *FreeTemps.begin();
    // A name that stands only inside the range is free as well.
    for (int i = std::max(MissStart, 1); i <= std::min(MissEnd, Count()); ++i) {
        const int n = TempIndexOf(Token(i));
        // For "(z+1)*(z+2)" the first "+" cannot use Z, which stands in the second group, and
        // writes "T1:=CAddR(Z,1);"; the second finds Z only in its range, writes "Z:=CAddR(Z,2);",
        // and the last line is "Z:=CMul(T1,Z);".
        if (n >= 1 && n < best && !OccursOutside(Token(i), MissStart, MissEnd))
            best = n;
    }
    return QStringLiteral("T") + QString::number(best);
}

int TFormulaParser::TempIndexOf(const QString &token)
{
    // T0 and leading zeros are refused so each index maps to one name only; the length and
    // 100000000 caps keep n within int.
    if (token.size() < 2 || token.size() > 10 || token[0] != QLatin1Char('T') || token[1] == QLatin1Char('0'))
        return -1;
    int n = 0;
    for (qsizetype i = 1; i < token.size(); ++i) {
        const QChar c = token[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
        if (n > 100000000)
            return -1;
    }
    return n;
}

void TFormulaParser::CountToken(const QString &token, int delta)
{
    // A count that drops to zero is removed, so presence in TokenCounts means the name stands in
    // Tokens.
    int &c = TokenCounts[token];
    const bool wasThere = c > 0;
    c += delta;
    const bool isThere = c > 0;
    if (!isThere)
        TokenCounts.remove(token);
    // Only a name appearing or vanishing changes FreeTemps, and only for T1..TempLimit; higher
    // indices are reached through TempLimit + 1.
    if (wasThere == isThere)
        return;
    const int n = TempIndexOf(token);
    if (n < 1 || n > TempLimit)
        return;
    if (isThere)
        FreeTemps.erase(n);
    else
        FreeTemps.insert(n);
}

void TFormulaParser::SetToken(int pos, const QString &value)
{
    // The old value is uncounted before the write and the new one counted after, keeping
    // TokenCounts and FreeTemps true.
    CountToken(Token(pos), -1);
    Tokens[pos - 1] = value;
    CountToken(value, +1);
}

void TFormulaParser::RecountTokens()
{
    TokenCounts.clear();
    FreeTemps.clear();
    // The list only shrinks from here on, so a free index is never above its length + 1.
    TempLimit = Count() + 1;
    for (int n = 1; n <= TempLimit; ++n)
        FreeTemps.insert(FreeTemps.end(), n);
    for (const QString &t : Tokens)
        CountToken(t, +1);
}

bool TFormulaParser::TempAvailable(const QString &TempName, int MissStart, int MissEnd) const
{
    // With modifyZ off Z is never a target; ModifyZ has renamed its tokens.
    if (TempName == QLatin1String("Z") && !Options.modifyZ)
        return false;
    return !OccursOutside(TempName, MissStart, MissEnd);
}

// A function's result may replace its argument only when the argument is Z or
// a temporary this conversion wrote, and nothing else still needs it: C, the
// parameters, the user's own variables and number literals are never written.
bool TFormulaParser::MayHoldResult(const QString &TempName, int MissStart, int MissEnd) const
{
    if (!TempAvailable(TempName, MissStart, MissEnd))
        return false;
    return TempName == QLatin1String("Z") || Temporaries.contains(TempName);
}

void TFormulaParser::Swap(QString &a, QString &b)
{
    std::swap(a, b);
}

// A number literal as left operand: first copy it into a complex temporary.
QString TFormulaParser::ToComplex(const QString &number)
{
    // The temporary enters the output and Temporaries but not Tokens.
    const QString t = NextAvailableTemp(0, 0);
    AddLine(t + QStringLiteral(":=MakeComplex(") + number + QStringLiteral(",0);"));
    Temporaries.insert(t);
    return t;
}

QString TFormulaParser::StandardOps(int OperaterPos)
{
    const QString op = Token(OperaterPos);
    QString left = Token(OperaterPos - 1);
    QString right = Token(OperaterPos + 1);
    const int index = OperatorIndex(op);

    // Powers 2 to 4 become single-operand routines, e.g. "Z^3" gives "CTriple(Z);"; a number on
    // the left is first copied into a complex temporary.
    if (op == QLatin1String("^") &&
        (right == QLatin1String("2") || right == QLatin1String("3") || right == QLatin1String("4"))) {
        if (IsNumeric(left))
            left = ToComplex(left);
        const char *routine = right == QLatin1String("2") ? "CSqr(" : right == QLatin1String("3") ? "CTriple(" : "CFour(";
        return QLatin1String(routine) + left + QStringLiteral(");");
    }
    if (op == QLatin1String("*") && left == right) {
        if (IsNumeric(left))
            left = ToComplex(left);
        return QStringLiteral("CSqr(") + left + QStringLiteral(");");
    }
    // For the commutative "+" and "*" a number on the left is moved right, e.g. "2*Z" gives
    // "CMulR(Z,2);"; for "-", "/" and "^" it is copied with ToComplex below.
    if ((op == QLatin1String("+") || op == QLatin1String("*")) && IsNumeric(left))
        Swap(left, right);
    if (IsNumeric(left))
        left = ToComplex(left);
    QString routine = QLatin1String(OpRoutines[index]);
    // A number on the right selects the R form, e.g. "Z^5" gives "CPowerR(Z,5);".
    if (IsNumeric(right))
        routine += QLatin1Char('R');
    return routine + QStringLiteral("(") + left + QStringLiteral(",") + right + QStringLiteral(");");
}

bool TFormulaParser::RemoveArrayValues(int SubScript1, int SubScript2)
{
    // Positions are 1-based and inclusive; an empty or out-of-list range fails, and Convert
    // reports error 8.
    if (SubScript1 < 1 || SubScript1 > SubScript2 || SubScript2 > Count())
        return false;
    const int removed = SubScript2 - SubScript1 + 1;
    for (int i = SubScript1; i <= SubScript2; ++i)
        CountToken(Token(i), -1);
    Tokens.remove(SubScript1 - 1, removed);
    // GroupEnd follows the removal so the reduction loop keeps the right group bounds.
    GroupEnd -= removed;
    return true;
}
