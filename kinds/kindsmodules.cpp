#include "kinds/kindsmodules.h"

#include "kinds/orbitform.h"

void RegisterKindsModules()
{
    // The orbit window.
    RegisterOrbitaForm();
}
