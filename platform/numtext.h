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

// v as a 32-bit (64-bit) float, when it is finite and rounds to a finite value of that type:
// the text of the type's largest value (18 digits) lies a little beyond it and still gives
// that value. Returns false (leaving out untouched) for NaN, infinities and anything beyond.
bool NarrowToSingle(long double v, float &out);
bool NarrowToDouble(long double v, double &out);

// A text for a message: each control character (a NUL among them) shown as \xNN, so that
// it neither cuts nor breaks the message it is quoted in. A text whose visible form would be
// longer than 64 characters keeps its beginning and its end around its length in characters
// ("1234567...[300001 characters]...xyz"), so that any message fits the screen.
QString VisibleText(const QString &text);
// "'<text>' is not a valid floating point value", the text made visible as above.
QString NotAFloatMessage(const QString &text);

// Parses an integer as the ini files write them: decimal, or hexadecimal after "$" or "0x";
// surrounding blanks are ignored. Returns false (leaving out untouched) otherwise.
bool TextToInt(const QString &text, int &out);
