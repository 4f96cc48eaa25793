#pragma once
// Text form of floating-point numbers used by every file the system writes.
#include <QString>

// General format with at most 18 significant digits, "." as the decimal separator, no trailing
// zeros; fixed notation for 1e-5 <= |v| < 1e18, otherwise scientific ("1E-7", "1.5E20").
// Not-a-number and infinities give "NAN", "INF" and "-INF". Pass floats and doubles as they
// are: they widen exactly, so a double 0.85 is "0.849999999999999978".
QString FloatToText(long double v);

// Parses a number written with "." whatever the locale; surrounding blanks are ignored.
// Returns false (leaving out untouched) when the text is not a number.
bool TextToFloat(const QString &text, long double &out);

// Parses an integer as the ini files write them: decimal, or hexadecimal after "$" or "0x";
// surrounding blanks are ignored. Returns false (leaving out untouched) otherwise.
bool TextToInt(const QString &text, int &out);
