#pragma once
// Shared set-up of the fuzz targets: one QCoreApplication for the whole run, "C" numbers,
// and the input as a QByteArray. Every target catches the errors the readers document
// (std::exception and its kin); anything else, a crash or a sanitizer report is a finding.
#include <QByteArray>
#include <QCoreApplication>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline void MvFuzzInit()
{
    static int argc = 1;
    static char name[] = "mvfuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QCoreApplication(argc, argv);
    }
    setlocale(LC_NUMERIC, "C");
}

inline QByteArray MvFuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

#define MV_FUZZ_INIT                                                                           \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                       \
    {                                                                                          \
        MvFuzzInit();                                                                          \
        return 0;                                                                              \
    }
