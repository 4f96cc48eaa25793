// The document stream reader (undo snapshots, recovery files): any bytes into an escape-time
// document; a damaged stream must throw and leave the document whole.
#include "fuzzcommon.h"
#include "engine/mandelfractal.h"

#include <exception>

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TMandelFractal d(nullptr);
    try {
        d.LoadStreamBytes(MvFuzzBytes(data, size));
    } catch (const std::exception &) {
    }
    d.SaveStreamBytes();
    return 0;
}
