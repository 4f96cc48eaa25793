// The number text: any text through TextToFloat and TextToInt; every number read is written
// again and must read back to the same value.
#include "fuzzcommon.h"
#include "platform/numtext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(MvFuzzBytes(data, size));
    int i = 0;
    TextToInt(text, i);
    long double v = 0;
    if (TextToFloat(text, v)) {
        long double back = 0;
        if (!TextToFloat(FloatToText(v), back))
            std::abort();
        if (!std::isnan(v) && back != v && std::fabs(back - v) > std::fabs(v) * 1e-17L)
            std::abort();
    }
    // The raw bytes as a number: every bit pattern must write without fault.
    if (size >= sizeof(long double)) {
        long double raw;
        memcpy(&raw, data, sizeof raw);
        FloatToText(raw);
    }
    return 0;
}
