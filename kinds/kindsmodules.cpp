#include "kinds/kindsmodules.h"

#include "kinds/attractorform.h"
#include "kinds/ifsform.h"
#include "kinds/orbitform.h"

void RegisterKindsModules()
{
    // The IFS window and the reader of ".ifs" files.
    RegisterIFSWindows();
    // The orbit window.
    RegisterOrbitaForm();
    // The attractor window and its tool window.
    RegisterAttractorForm();
}
