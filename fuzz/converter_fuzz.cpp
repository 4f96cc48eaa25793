// The expression converter, with each combination of its two options.
#include "fuzzcommon.h"
#include "converter/formulaparser.h"

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(MvFuzzBytes(data, size));
    for (int i = 0; i < 4; ++i) {
        ConvertOptions o;
        o.modifyZ = i & 1;
        o.indent = i & 2;
        ConvertExpression(input, o);
    }
    return 0;
}
