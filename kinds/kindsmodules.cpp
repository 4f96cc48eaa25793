#include "kinds/kindsmodules.h"

#include "kinds/ifsbuilder.h"
#include "kinds/ifsform.h"
#include "kinds/orbitform.h"

void RegisterKindsModules()
{
    // The IFS window and the reader of ".ifs" files.
    RegisterIFSWindows();
    RegisterVisualIFSBuilder();
    // The orbit window.
    RegisterOrbitaForm();
}
