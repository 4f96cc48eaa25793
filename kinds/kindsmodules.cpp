#include "kinds/kindsmodules.h"

#include "kinds/ifsform.h"
#include "kinds/orbitform.h"
#include "kinds/quatform.h"

void RegisterKindsModules()
{
    // The IFS window and the reader of ".ifs" files.
    RegisterIFSWindows();
    // The orbit window.
    RegisterOrbitaForm();
    // The quaternion window and its selection dialog.
    RegisterQuatForm();
}
