// The palette reader (".frp" files and the palette keys of spot files).
#include "fuzzcommon.h"
#include "engine/fpal.h"
#include "platform/inifile.h"

#include <exception>

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IniFile ini = IniFile::fromText(MvFuzzBytes(data, size));
    TFPal pal;
    try {
        pal.LoadFromIni(ini);
    } catch (const std::exception &) {
    }
    return 0;
}
