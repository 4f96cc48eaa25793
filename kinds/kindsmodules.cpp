#include "kinds/kindsmodules.h"

#include "kinds/ifsform.h"
#include "kinds/orbitform.h"

void RegisterKindsModules()
{
    // The IFS window and the reader of ".ifs" files.
    RegisterIFSWindows();
    // The orbit window.
    RegisterOrbitaForm();
}
