#pragma once
// The "Window" setting of user-formula compiles: whether the compile shows the compiler's
// output while it runs.
//
// When the program folder holds the compiler package's program-information file make.pif,
// the setting is bit 4 (value 16) of its byte 99, and a change writes 16 or 0 over that whole
// byte (the rest of the file is left alone). Without that file the setting is the key
// [Select] CompileWindow of fractal.ini in the profile folder. A make.pif too short to hold
// byte 99 is not the package's file: it is left untouched and the profile key is used.
#include <QString>

struct TCompileWindowSetting
{
    bool Shown = false;
    bool InPifFile = false; // read from (and written to) make.pif
};

TCompileWindowSetting ReadCompileWindow(const QString &programFolder, const QString &profileFolder);
// Stores the setting where ReadCompileWindow finds it; false when the write failed (the
// setting is then unchanged).
bool WriteCompileWindow(const QString &programFolder, const QString &profileFolder, bool shown);
