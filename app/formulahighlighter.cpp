/*
 * Colours known formula words. highlightBlock finds each identifier in a line with a regular
 * expression and asks FormulaTokenColour, which looks up the lowercased word in blank-delimited
 * word lists. Routines are dark red, program names red and types blue, checked in that order. With
 * quaternion set, the quaternion lists are searched as well. Words found in no list keep the
 * default format.
 */
#include "app/formulahighlighter.h"

#include <QRegularExpression>
#include <QTextCharFormat>

namespace {

// Each list has a blank at both ends, so that " word " finds whole words only.
const char *const kRoutines =
    " cmodule cadd caddv caddr csub csubv csubr cmul cmulv cmulr cdiv cdivv cdivr csqr csqrv ctriple "
    "ctriplev cfour cfourv cflip cflipv crev crevv crev2 crev2v cconj cconjv cabs cabsv cabs2 cabs2v "
    "creal crealv cimag cimagv csqrt csqrtv cexp cexpv cln clnv cpower cpowerv cpowerr cpowerrv csin "
    "csinv ccos ccosv ctan ctanv csinh csinhv ccosh ccoshv ccosh2 ccosh2v ccotan ccotanv ctanh ctanhv "
    "ccotanh ccotanhv casin casinv cacos cacosv catan catanv casinh casinhv cacosh cacoshv catanh "
    "catanhv csqrrecipv ctriprecipv cfourrecipv csin_zzv ccos_zzv ";
const char *const kProgramNames = " makecomplex setresult funcdisp cpixel julia iter_number fn1 fn2 endloop true false ";
const char *const kTypes = " tcomplex ";
const char *const kQuatRoutines =
    " qmodule cadd csub qmul qdiv qsqr qtriple qfour qzero qone qabs qabs2 qreceip qexp qlog ";
const char *const kQuatProgramNames = " makequat qpixel ";
const char *const kQuatTypes = " tquat ";

} // namespace

bool FormulaTokenColour(const QString &token, QColor &colour, bool quaternion)
{
    // A token with a blank inside could match across two list entries, such as "cadd caddv", so it
    // is refused up front.
    if (token.isEmpty() || token.contains(QLatin1Char(' ')))
        return false;
    // The lookup ignores case: "CADD" becomes " cadd " and is found in kRoutines, while "cad"
    // becomes " cad " and is not.
    const QString s = QLatin1Char(' ') + token.toLower() + QLatin1Char(' ');
    auto in = [&s, quaternion](const char *list, const char *quatList) {
        // The quaternion lists add to the complex ones rather than replace them: "cmul" is
        // coloured in both modes, "qmul" only in quaternion mode.
        return QString::fromLatin1(list).contains(s) || (quaternion && QString::fromLatin1(quatList).contains(s));
    };
    // The order matters only for a word in two lists; cadd and csub appear in both routine lists,
    // which give the same colour.
    if (in(kRoutines, kQuatRoutines))
        colour = QColor(128, 0, 0);
    else if (in(kProgramNames, kQuatProgramNames))
        colour = QColor(255, 0, 0);
    else if (in(kTypes, kQuatTypes))
        colour = QColor(0, 0, 255);
    else
        return false;
    return true;
}

TFormulaHighlighter::TFormulaHighlighter(QTextDocument *document, bool quaternion)
    : QSyntaxHighlighter(document), quaternion_(quaternion)
{
}

void TFormulaHighlighter::highlightBlock(const QString &text)
{
    // Identifiers only: "cadd(z,c)" yields "cadd", "z" and "c"; digits may follow the first
    // character but never lead.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QColor c;
        if (!FormulaTokenColour(m.captured(), c, quaternion_))
            continue;
        QTextCharFormat f;
        f.setForeground(c);
        f.setFontWeight(QFont::Normal);
        f.setFontItalic(false);
        setFormat(int(m.capturedStart()), int(m.capturedLength()), f);
    }
}
