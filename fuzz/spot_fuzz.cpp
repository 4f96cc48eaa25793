// The spot-file reader: the ini text of an escape-time spot read into a document (palette,
// iteration limit, formula number, the class's keys) the way a spot file is opened, without
// starting a render.
#include "fuzzcommon.h"
#include "engine/fpal.h"
#include "engine/mandelfractal.h"
#include "platform/inifile.h"

#include <exception>

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IniFile ini = IniFile::fromText(MvFuzzBytes(data, size));
    TMandelFractal d(nullptr);
    try {
        d.Palette->LoadFromIni(ini);
        d.SetNumber(ini.readInteger(QStringLiteral("Fractal"), QStringLiteral("Number"), 0));
        d.LoadFromIni(ini);
        d.SaveStreamBytes();
    } catch (const std::exception &) {
    }
    return 0;
}
