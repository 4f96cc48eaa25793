#pragma once
// The "Window" setting of user-formula compiles, the same on the escape-time and the quaternion
// formula pages: on (the toggle down), the compile window closes by itself when the compile
// ends; off, it shows the compiler's output and stays until the user closes it, so that errors
// and warnings can be read.
//
// When the program folder holds the compiler package's program-information file make.pif,
// the setting is bit 4 (value 16) of its byte 99, and a change writes 16 or 0 over that whole
// byte (the rest of the file is left alone). Without that file the setting is the key
// [Select] CompileWindow of fractal.ini in the profile folder. A make.pif too short to hold
// byte 99 is not the package's file: it is left untouched and the profile key is used; without
// the key the window closes by itself.
#include <QString>

struct TCompileWindowSetting
{
    bool ClosesByItself = true;
    bool InPifFile = false; // read from (and written to) make.pif
};

TCompileWindowSetting ReadCompileWindow(const QString &programFolder, const QString &profileFolder);
// Stores the setting where ReadCompileWindow finds it; false when the write failed (the
// setting is then unchanged).
bool WriteCompileWindow(const QString &programFolder, const QString &profileFolder, bool closesByItself);
