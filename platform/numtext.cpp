#include "platform/numtext.h"

#include <QByteArray>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool TextToFloat(const QString &text, long double &out)
{
    QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty())
        return false;
    char *end = nullptr;
    long double v = strtold_l(t.constData(), &end, CLocale());
    if (end == t.constData() || *end != '\0')
        return false;
    out = v;
    return true;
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
