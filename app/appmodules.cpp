#include "app/appmodules.h"

#include "app/compileprogress.h"
#include "app/mandelform.h"
#include "app/selectform.h"

void RegisterAppModules()
{
    // The progress window of user-formula compiles.
    InstallCompileProgress();
    // The escape-time window.
    RegisterMandelForm();
    // The formula selection dialog of the escape-time window.
    RegisterSelectionDialog();
}
