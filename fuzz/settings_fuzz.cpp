// The global settings reader (fractal.ini) and the values derived from what it read.
#include "fuzzcommon.h"
#include "engine/fractalsettings.h"
#include "platform/inifile.h"

#include <exception>

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IniFile ini = IniFile::fromText(MvFuzzBytes(data, size));
    TFractalSettings s;
    try {
        s.LoadFromIni(ini);
    } catch (const std::exception &) {
    }
    s.ThreadPriority();
    s.GetGIFDithering();
    s.GetGIFColorReduction();
    s.AntialiasFactor();
    return 0;
}
