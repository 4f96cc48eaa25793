#include "production/productionmodules.h"

#include "production/avisetup.h"

void RegisterProductionModules()
{
    // The animation writer.
    RegisterAnimationWriter();
}
