// The conversion of infix expressions into user-formula statements.
#include "converter/formulaparser.h"
#include "tests/testpaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Example
{
    const char *input;
    QStringList lines;  // after the comment line
};

QString Joined(const QString &input, const QStringList &lines, const QString &sep)
{
    QString text = QStringLiteral("// ") + input + sep;
    for (const QString &line : lines)
        text += line + sep;
    return text;
}

ConvertResult Convert(const QString &input, bool modifyZ = true, bool indent = true)
{
    ConvertOptions options;
    options.modifyZ = modifyZ;
    options.indent = indent;
    return ConvertExpression(input, options);
}

// Checks the whole text (every line with its separator) in both indent states.
void ExpectConversion(const Example &e, bool modifyZ)
{
    for (const bool indent : {true, false}) {
        SCOPED_TRACE(std::string(e.input) + (modifyZ ? " modify Z" : " keep Z") + (indent ? " indented" : ""));
        const ConvertResult r = Convert(QString::fromLatin1(e.input), modifyZ, indent);
        ASSERT_EQ(r.status, ConvertResult::Ok) << "error " << r.error;
        EXPECT_EQ(r.text.toStdString(),
                  Joined(QString::fromLatin1(e.input), e.lines, indent ? "\r\n  " : "\r\n").toStdString());
        EXPECT_EQ(r.lines.mid(1), e.lines);
    }
}

} // namespace

TEST(FormulaParser, DocumentedExamplesModifyingZ)
{
    const Example examples[] = {
        {"z*z+c", {"Z:=CSqr(Z);", "Z:=CAdd(Z,C);"}},
        {"z^3+p1*c", {"Z:=CTriple(Z);", "T1:=CMul(P1,C);", "Z:=CAdd(Z,T1);"}},
        {"2-z", {"T1:=MakeComplex(2,0);", "Z:=CSub(T1,Z);"}},
        {"2*z", {"Z:=CMulR(Z,2);"}},
        {"sin(z)+c", {"Z:=SIN(Z);", "Z:=CAdd(Z,C);"}},
        {"fn1(z)*c", {"FuncDisp(FN1,Z);", "Z:=CMul(Z,C);"}},
        {"fn1(z)+z", {"T1:=Z;", "FuncDisp(FN1,T1);", "Z:=CAdd(T1,Z);"}},
        {"z", {}},
    };
    for (const Example &e : examples)
        ExpectConversion(e, true);
}

TEST(FormulaParser, ExamplesKeepingZ)
{
    const Example examples[] = {
        {"z*z+c", {"T0:=Z;", "T0:=CSqr(T0);", "T0:=CAdd(T0,C);"}},
        {"z", {"T0:=Z;"}},
        {"z^3+p1*c", {"T0:=Z;", "T0:=CTriple(T0);", "T1:=CMul(P1,C);", "T0:=CAdd(T0,T1);"}},
        {"2-z", {"T0:=Z;", "T1:=MakeComplex(2,0);", "T0:=CSub(T1,T0);"}},
        {"2*z", {"T0:=Z;", "T0:=CMulR(T0,2);"}},
        {"sin(z)+c", {"T0:=Z;", "T0:=SIN(T0);", "T0:=CAdd(T0,C);"}},
        {"fn1(z)*c", {"T0:=Z;", "FuncDisp(FN1,T0);", "T0:=CMul(T0,C);"}},
        {"fn1(z)+z", {"T0:=Z;", "T1:=T0;", "FuncDisp(FN1,T1);", "T0:=CAdd(T1,T0);"}},
        // Without Z nothing is copied; the result still lands in T0.
        {"c*p1", {"T0:=CMul(C,P1);"}},
        // A variable T0 of the user's own: Z goes elsewhere, the result to T0.
        {"z+t0", {"T1:=Z;", "T0:=CAdd(T1,T0);"}},
    };
    for (const Example &e : examples)
        ExpectConversion(e, false);
}

TEST(FormulaParser, PrecedenceAndAssociativity)
{
    const Example examples[] = {
        {"a+b*c", {"Z:=CMul(B,C);", "Z:=CAdd(A,Z);"}},
        {"a*b+c*d", {"Z:=CMul(A,B);", "T1:=CMul(C,D);", "Z:=CAdd(Z,T1);"}},
        {"a-b*c^2", {"Z:=CSqr(C);", "Z:=CMul(B,Z);", "Z:=CSub(A,Z);"}},
        // Equal precedence goes from left to right, the power included.
        {"a-b-c", {"Z:=CSub(A,B);", "Z:=CSub(Z,C);"}},
        {"a/b*c", {"Z:=CDiv(A,B);", "Z:=CMul(Z,C);"}},
        {"a^b^c", {"Z:=CPower(A,B);", "Z:=CPower(Z,C);"}},
        {"a-(b-c)", {"Z:=CSub(B,C);", "Z:=CSub(A,Z);"}},
        {"z^n", {"Z:=CPower(Z,N);"}},
        {"z^4", {"Z:=CFour(Z);"}},
        {"z^5", {"Z:=CPowerR(Z,5);"}},
        {"z+1", {"Z:=CAddR(Z,1);"}},
        {"1+z", {"Z:=CAddR(Z,1);"}},
        {"1/z", {"T1:=MakeComplex(1,0);", "Z:=CDiv(T1,Z);"}},
        {"z*1E5", {"Z:=CMulR(Z,1E5);"}},
        // Letters and digits form one name; case does not matter.
        {"2Z*P1", {"Z:=CMul(2Z,P1);"}},
        {" Z * z + C ", {"Z:=CSqr(Z);", "Z:=CAdd(Z,C);"}},
    };
    for (const Example &e : examples)
        ExpectConversion(e, true);
}

TEST(FormulaParser, OperatorsInsideParentheses)
{
    const Example examples[] = {
        {"(z+c)*z", {"T1:=CAdd(Z,C);", "Z:=CMul(T1,Z);"}},
        {"sin(z*z+c)", {"Z:=CSqr(Z);", "Z:=CAdd(Z,C);", "Z:=SIN(Z);"}},
        {"c*(z+1)/(z-1)", {"T1:=CAddR(Z,1);", "Z:=CSubR(Z,1);", "T1:=CMul(C,T1);", "Z:=CDiv(T1,Z);"}},
        {"fn1(fn2(z)*c)", {"FuncDisp(FN2,Z);", "Z:=CMul(Z,C);", "FuncDisp(FN1,Z);"}},
        {"((z))", {}},
        {"(a-b)-(c-d)", {"Z:=CSub(A,B);", "T1:=CSub(C,D);", "Z:=CSub(Z,T1);"}},
    };
    for (const Example &e : examples)
        ExpectConversion(e, true);
    const Example keepZ[] = {
        {"(z+c)*z", {"T0:=Z;", "T1:=CAdd(T0,C);", "T0:=CMul(T1,T0);"}},
    };
    for (const Example &e : keepZ)
        ExpectConversion(e, false);
}

// A function writes into its argument only when that is Z or a temporary of
// the conversion; C, parameters, the user's variables and numbers stay.
TEST(FormulaParser, FunctionsNeverOverwriteInputs)
{
    const Example examples[] = {
        {"sin(c)", {"Z:=SIN(C);"}},
        {"sin(c)+z", {"T1:=SIN(C);", "Z:=CAdd(T1,Z);"}},
        {"cos(p1)*c", {"Z:=COS(P1);", "Z:=CMul(Z,C);"}},
        {"cos(t5)", {"Z:=COS(T5);"}},
        {"fn1(c)", {"Z:=C;", "FuncDisp(FN1,Z);"}},
        {"fn2(2)+z", {"T1:=MakeComplex(2,0);", "FuncDisp(FN2,T1);", "Z:=CAdd(T1,Z);"}},
        {"exp(2)", {"Z:=EXP(2);"}},
        // A temporary of ours may take the result in place.
        {"sin(c*c)+z", {"T1:=CSqr(C);", "T1:=SIN(T1);", "Z:=CAdd(T1,Z);"}},
    };
    for (const Example &e : examples)
        ExpectConversion(e, true);
    const Example keepZ[] = {
        {"sin(c)", {"T0:=SIN(C);"}},
        {"fn1(p2)", {"T0:=P2;", "FuncDisp(FN1,T0);"}},
    };
    for (const Example &e : keepZ)
        ExpectConversion(e, false);
}

// A number is turned into a complex value before a routine that needs one.
TEST(FormulaParser, NumbersAsComplexOperands)
{
    const Example examples[] = {
        {"2^2", {"Z:=MakeComplex(2,0);", "Z:=CSqr(Z);"}},
        {"3*3", {"Z:=MakeComplex(3,0);", "Z:=CSqr(Z);"}},
        {"2*3", {"Z:=MakeComplex(3,0);", "Z:=CMulR(Z,2);"}},
        {"2^z", {"T1:=MakeComplex(2,0);", "Z:=CPower(T1,Z);"}},
    };
    for (const Example &e : examples)
        ExpectConversion(e, true);
}

TEST(FormulaParser, BadInputNumbers)
{
    const struct
    {
        const char *input;
        int error;
    } cases[] = {
        {"-z", 4},      {"z+", 6},     {"(z", 5},      {"z)", 5},       {"(z)(c)", 1},
        {"z*()", 2},    {"()", 2},     {"(z)c", 3},    {"z*0.5", 7},    {"z*-c", 4},
        {"(-z)", 4},    {"(z+", 5},    {"z)(", 5},     {"sin(z)c", 3},  {"z,c", 7},
        {"z\tc", 7},    {"z=c", 7},    {"z+c;", 7},    {"*z", 4},       {"z++c", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        for (const bool modifyZ : {true, false}) {
            const ConvertResult r = Convert(QString::fromLatin1(c.input), modifyZ);
            EXPECT_EQ(r.status, ConvertResult::Failed);
            EXPECT_EQ(r.error, c.error);
            EXPECT_TRUE(r.text.isEmpty());
        }
    }
    // Letters beyond A..Z are bad characters even where case mapping would
    // turn them into A..Z.
    for (const QString &input : {QStringLiteral("z*\u00e4"), QStringLiteral("\u017f+z"), QStringLiteral("\u0131")}) {
        const ConvertResult r = Convert(input);
        EXPECT_EQ(r.status, ConvertResult::Failed);
        EXPECT_EQ(r.error, 7);
    }
}

TEST(FormulaParser, EmptyOrBlankInputDoesNothing)
{
    for (const char *input : {"", " ", "     "}) {
        const ConvertResult r = Convert(QString::fromLatin1(input));
        EXPECT_EQ(r.status, ConvertResult::Empty);
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(r.text.isEmpty());
    }
}

TEST(FormulaParser, NumericTokens)
{
    for (const char *t : {"0", "12", "1E5", "007E12"})
        EXPECT_TRUE(TFormulaParser::IsNumeric(QString::fromLatin1(t))) << t;
    for (const char *t : {"", "E5", "1E", "2Z", "1E5E2", "P1", "1D5"})
        EXPECT_FALSE(TFormulaParser::IsNumeric(QString::fromLatin1(t))) << t;
}

// Inputs beyond 32767 characters and deep nesting.
TEST(FormulaParser, LongInput)
{
    const QString name = QString(40000, QLatin1Char('P'));
    const QString blanks(40000, QLatin1Char(' '));
    ConvertResult r = Convert(QStringLiteral("z+") + blanks + name);
    ASSERT_EQ(r.status, ConvertResult::Ok);
    EXPECT_EQ(r.lines.mid(1), QStringList{QStringLiteral("Z:=CAdd(Z,") + name + QStringLiteral(");")});

    const QString nested = QString(2000, QLatin1Char('(')) + QStringLiteral("z+c") + QString(2000, QLatin1Char(')'));
    r = Convert(nested);
    ASSERT_EQ(r.status, ConvertResult::Ok);
    EXPECT_EQ(r.lines.mid(1), QStringList{QStringLiteral("Z:=CAdd(Z,C);")});
    EXPECT_EQ(Convert(nested + QStringLiteral(")")).error, 5);
}

// Thousands of user variables named like temporaries (t1 ... tN) in one sum: the first free
// temporary lies past all of them, and the list of tokens shrinks by two at every step.
TEST(FormulaParser, ManyVariablesNamedLikeTemporaries)
{
    QFile f(QStringLiteral(MV_SOURCE_DIR "/tests/fixtures/hostile/cubic_time_31k.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString input = QString::fromLatin1(f.readAll()).trimmed();
    const ConvertResult r = Convert(input, false);
    ASSERT_EQ(r.status, ConvertResult::Ok) << "error " << r.error;
    int variables = 0;
    while (input.contains(QStringLiteral("t%1+").arg(variables + 1)))
        ++variables;
    ASSERT_GT(variables, 1000);
    // Keeping Z: Z goes into T0, which the expression does not use; every further line is one
    // operation whose result lands in a temporary.
    EXPECT_EQ(r.lines.value(1), QStringLiteral("T0:=Z;"));
    for (qsizetype i = 2; i < r.lines.size(); ++i)
        ASSERT_TRUE(r.lines[i].startsWith(QStringLiteral("T"))) << r.lines[i].toStdString();

    // A small case of the same shape against its hand-written result.
    EXPECT_EQ(Convert(QStringLiteral("z+t1+t2*c"), false).lines.mid(1),
              (QStringList{"T0:=Z;", "T2:=CMul(T2,C);", "T0:=CAdd(T0,T1);", "T0:=CAdd(T0,T2);"}));
}
