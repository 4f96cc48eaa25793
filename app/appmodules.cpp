#include "app/appmodules.h"

#include "app/mandelform.h"

void RegisterAppModules()
{
    // The escape-time window.
    RegisterMandelForm();
}
