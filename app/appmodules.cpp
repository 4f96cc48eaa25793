#include "app/appmodules.h"

#include "app/compileprogress.h"
#include "app/mandelform.h"

void RegisterAppModules()
{
    // The progress window of user-formula compiles.
    InstallCompileProgress();
    // The escape-time window.
    RegisterMandelForm();
}
