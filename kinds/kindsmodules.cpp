#include "kinds/kindsmodules.h"

#include "kinds/attractorform.h"
#include "kinds/ifsbuilder.h"
#include "kinds/ifsform.h"
#include "kinds/orbitform.h"
#include "kinds/quatform.h"

void RegisterKindsModules()
{
    // The IFS window and the reader of ".ifs" files.
    RegisterIFSWindows();
    RegisterVisualIFSBuilder();
    // The orbit window.
    RegisterOrbitaForm();
    // The quaternion window and its selection dialog.
    RegisterQuatForm();
    // The attractor window and its tool window.
    RegisterAttractorForm();
}
