/*
 * Builds control hints from UTF-8 text, turning "\r\n" breaks into "\n".
 */
#include "kinds/dialoghelpers.h"

QString DialogHint(const char *text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
