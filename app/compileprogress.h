#pragma once
// The wait for a user-formula compile in the GUI: a modal progress window "Formula compiling"
// with a Cancel button, which ends the compile (the compiler is stopped and nothing loads).
// With the "Window" setting on (engine/compilewindow.h) it comes up at once and shows the
// compiler's output as it arrives.
#include "engine/libmanager.h"

class TCompileProgressWait : public ICompileWait
{
public:
    bool wait(QProcess &process, int timeoutMs) override;
};

// Installs the progress window as the compile wait (start-up of mv).
void InstallCompileProgress();
