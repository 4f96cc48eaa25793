// The texture library reader: the resource directory of the library file, then every listed
// bitmap through the BMP reader, and the bitmap decoder on the raw input as well.
#include "fuzzcommon.h"

#include "production/texturelibrary.h"

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = MvFuzzBytes(data, size);
    TTextureLibrary library;
    QString error;
    if (library.OpenBytes(bytes, &error)) {
        for (const QString &name : library.Names())
            (void)library.LoadBitmap(name, &error);
    }
    (void)DecodeDeviceIndependentBitmap(bytes, &error);
    return 0;
}
