#pragma once
// The wait for a user-formula compile in the GUI: a modal progress window "Formula compiling"
// with a Cancel button, which ends the compile (the compiler is stopped and nothing loads).
#include "engine/libmanager.h"

class TCompileProgressWait : public ICompileWait
{
public:
    bool wait(QProcess &process, int timeoutMs) override;
};

// Installs the progress window as the compile wait (start-up of mv).
void InstallCompileProgress();
