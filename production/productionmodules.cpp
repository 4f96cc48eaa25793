#include "production/productionmodules.h"

#include "production/avisetup.h"
#include "production/batchform.h"
#include "production/paletteeditorowner.h"
#include "production/texturesform.h"

void RegisterProductionModules()
{
    // The animation writer.
    RegisterAnimationWriter();
    // The palette editor of the fractal windows.
    RegisterPaletteEditor();
    // The batch rendering window.
    RegisterBatchRendering();
    // The texture toolkit and the image filters.
    RegisterTextureTools();
}
