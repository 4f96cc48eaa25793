#include "kinds/kindsmodules.h"

#include "kinds/ifsform.h"

void RegisterKindsModules()
{
    // The IFS window and the reader of ".ifs" files.
    RegisterIFSWindows();
}
