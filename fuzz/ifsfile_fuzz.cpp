// The ".ifs" definition reader, and every block applied to an IFS document.
#include "fuzzcommon.h"
#include "kinds/ifsfile.h"

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<TIFSBlock> blocks = ParseIFSFile(MvFuzzBytes(data, size));
    IFSBlockNames(blocks);
    TIFSFractal d(nullptr);
    for (const TIFSBlock &b : blocks)
        ApplyIFSBlock(d, b);
    return 0;
}
