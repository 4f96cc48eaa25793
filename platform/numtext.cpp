#include "platform/numtext.h"

#include <QByteArray>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <cfenv>
#include <locale.h>

namespace {

locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

} // namespace

QString FloatToText(long double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (v == 0)
        return QStringLiteral("0");

    // 18 significant digits as d.ddddddddddddddddde[+-]x, formatted in the C locale.
    char buf[64];
    locale_t old = uselocale(CLocale());
    std::snprintf(buf, sizeof buf, "%.17Le", v);
    // Within half a unit of the 18th digit of the largest value, rounding to 18 digits goes past
    // it and the text would read back as infinity: such values are written rounded toward zero.
    // The caller's floating-point flags are left as they were.
    fenv_t env;
    feholdexcept(&env);
    if (!std::isfinite(strtold_l(buf, nullptr, CLocale()))) {
        fesetround(FE_TOWARDZERO);
        std::snprintf(buf, sizeof buf, "%.17Le", v);
    }
    fesetenv(&env);
    uselocale(old);

    const char *p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    std::string digits;
    while (*p && *p != 'e') {
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
        ++p;
    }
    int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (negative)
        out.push_back('-');
    if (exp >= -5 && exp < 18) {
        if (exp >= 0) {
            size_t intLen = static_cast<size_t>(exp) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
            } else {
                out += digits.substr(0, intLen);
                out.push_back('.');
                out += digits.substr(intLen);
            }
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('E');
        if (exp < 0)
            out.push_back('-');
        out += std::to_string(exp < 0 ? -exp : exp);
    }
    return QString::fromLatin1(out.c_str());
}

namespace {

// A plain decimal number: [+-] digits [. digits] [(e|E) [+-] digits], at least one mantissa
// digit. No hexadecimal, no "inf" or "nan", nothing after the number (not even a NUL).
bool IsPlainDecimal(const QByteArray &t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

} // namespace

bool TextToFloat(const QString &text, long double &out)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (!IsPlainDecimal(t))
        return false;
    char *end = nullptr;
    const long double v = strtold_l(t.constData(), &end, CLocale());
    // Beyond the range of the type: not a value the program can hold.
    if (end != t.constData() + t.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

namespace {

template <class T> bool NarrowFloat(long double v, T &out)
{
    using L = std::numeric_limits<T>;
    if (!std::isfinite(v))
        return false;
    // Half a unit in the last place above the largest value: what lies below rounds to it.
    const long double max = L::max();
    const long double limit = max + std::ldexp(1.0L, L::max_exponent - L::digits - 1);
    const long double a = std::fabs(v);
    if (a >= limit)
        return false;
    out = a > max ? std::copysign(L::max(), static_cast<T>(v < 0 ? -1 : 1)) : static_cast<T>(v);
    return true;
}

} // namespace

bool NarrowToSingle(long double v, float &out) { return NarrowFloat(v, out); }
bool NarrowToDouble(long double v, double &out) { return NarrowFloat(v, out); }

namespace {

// One character (or surrogate pair) of a quoted text, a control character as \xNN.
QString VisiblePiece(QStringView piece)
{
    if (piece.size() == 1 && piece[0].category() == QChar::Other_Control)
        return QStringLiteral("\\x") + QString::number(piece[0].unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return piece.toString();
}

// The length of the piece of text that starts (forward) or ends (backward) at i: two for a
// surrogate pair, so that a shortened text never cuts one in half.
qsizetype PieceLength(const QString &text, qsizetype i, bool forward)
{
    if (forward)
        return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate() ? 2 : 1;
}

} // namespace

QString VisibleText(const QString &text)
{
    // A text whose visible form is longer than this is shortened in the middle.
    constexpr qsizetype kWhole = 64, kHead = 40, kTail = 20;
    QString whole;
    for (qsizetype i = 0; i < text.size() && whole.size() <= kWhole;) {
        const qsizetype n = PieceLength(text, i, true);
        whole += VisiblePiece(QStringView(text).mid(i, n));
        i += n;
    }
    if (whole.size() <= kWhole)
        return whole;
    QString head;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n = PieceLength(text, i, true);
        const QString piece = VisiblePiece(QStringView(text).mid(i, n));
        if (head.size() + piece.size() > kHead)
            break;
        head += piece;
        i += n;
    }
    QString tail;
    for (qsizetype j = text.size() - 1; j >= i;) {
        const qsizetype n = PieceLength(text, j, false);
        const QString piece = VisiblePiece(QStringView(text).mid(j - n + 1, n));
        if (tail.size() + piece.size() > kTail)
            break;
        tail.prepend(piece);
        j -= n;
    }
    return head + QStringLiteral("...[%1 characters]...").arg(text.size()) + tail;
}

QString NotAFloatMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(VisibleText(text));
}

bool TextToInt(const QString &text, int &out)
{
    const QString s = text.trimmed();
    bool ok = false;
    int v;
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toInt(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}
