#include "production/productionmodules.h"

#include "production/animationdialogs.h"
#include "production/batchform.h"
#include "production/paletteeditorowner.h"
#include "production/sysform.h"
#include "production/texturesform.h"

void RegisterProductionModules()
{
    // The palette editor of the fractal windows.
    RegisterPaletteEditor();
    // The batch rendering window.
    RegisterBatchRendering();
    // The preferences dialog.
    RegisterPreferences();
    // The animation set-up dialogs and the zoom-animation editor.
    RegisterAnimationDialogs();
    // The texture toolkit and the image filters.
    RegisterTextureTools();
}
