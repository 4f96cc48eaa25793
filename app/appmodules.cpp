#include "app/appmodules.h"

#include "app/browserform.h"
#include "app/compileprogress.h"
#include "app/mainservices.h"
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
    // The image dialogs and the main window's services to fractal windows.
    RegisterImageServices();
    // The file browser panel of the main window.
    RegisterBrowserForm();
}
