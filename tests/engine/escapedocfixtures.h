#pragma once
// Shared pieces of the escape-time document tests: render waiting, a scratch folder, the
// formula-library link double and an independent Mandelbrot render to compare with.
#include "engine/basefractal.h"
#include "engine/compilercheck.h"
#include "engine/fpal.h"
#include "engine/fractalthread.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Waits until the document's render thread has ended (no timing: the thread is joined).
inline void WaitForRender(TCustomFractal &doc)
{
    if (TThreadManager *m = ThreadManager()) {
        if (TCustomFractalThread *t = m->GetThread(doc.ThreadSlot))
            t->WaitFor();
    }
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Thread manager and message numbers for the tests that render.
class RenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWindowMessages();
        if (!ThreadManager())
            InitThreadManager();
    }
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

// Stands in for the formula-library manager: counts what the documents ask of it. Leaves the
// link empty again on destruction. The compiler check finds nothing missing meanwhile.
struct FakeLibraryManager
{
    FakeLibraryManager()
    {
        savedUnits = FormulaCompilerUnits;
        savedPrograms = FormulaCompilerPrograms;
        FormulaCompilerUnits.clear();
        FormulaCompilerPrograms.clear();
        TFormulaLibraryLink &l = FormulaLibraryLink();
        l.CompileFormula = [this](const QStringList &lines) {
            compiled.push_back(lines);
            return compileResult;
        };
        l.GetEntry = [this](int32_t key) { return key > 0 ? entry : nullptr; };
        l.AddRef = [this](int32_t key) {
            addRefs.push_back(key);
            return entry;
        };
        l.Release = [this](int32_t key) { releases.push_back(key); };
        ForgetApprovedUserFormulaTexts();
    }
    ~FakeLibraryManager()
    {
        FormulaLibraryLink() = TFormulaLibraryLink{};
        FormulaCompilerUnits = savedUnits;
        FormulaCompilerPrograms = savedPrograms;
        ForgetApprovedUserFormulaTexts();
    }
    int32_t compileResult = 7;
    // A callable entry: the user-formula adapter calls it for every pixel (everything inside).
    static int32_t InsideFormula(long double *, long double *, long double *, long double *, long double,
                                 long double, long double, long double, long double, long double,
                                 long double, long double, TComplex *, TComplex *, TComplex *,
                                 TComplex *, const TComplex *, bool, bool, void *, int32_t, float,
                                 int32_t *, int32_t, int32_t)
    {
        return 0;
    }
    void *entry = reinterpret_cast<void *>(&InsideFormula);
    std::vector<QStringList> compiled;
    std::vector<int32_t> addRefs, releases;
    QStringList savedUnits, savedPrograms;
};

// Escape count of z := z^2 + c from z = c, in the working type T, with the escape test
// |z|^2 > bailout before each step (1..maxIter; 0 = inside).
template <class T> int32_t MandelCount(long double re, long double im, float bailout, int32_t maxIter)
{
    const T cr = static_cast<T>(re), ci = static_cast<T>(im);
    const T bail = static_cast<T>(bailout);
    T zr = cr, zi = ci;
    for (int32_t i = 1; i <= maxIter; ++i) {
        if (zr * zr + zi * zi > bail)
            return i;
        const T nr = zr * zr - zi * zi + cr;
        const T ni = 2 * zr * zi + ci;
        zr = nr;
        zi = ni;
    }
    return 0;
}

// The image an unrotated, unsupersampled render of formula 0 must give: pixel (x, y) of the
// stored image (y from the top) is the point (viewX + x k, viewY - y k), k = viewW / (width - 1),
// coloured by the palette from its escape count. Colours have B in the low byte.
template <class T>
std::vector<uint32_t> ExpectedMandelImage(const TFPal &palette, long double viewX, long double viewY,
                                          long double viewW, int width, int storedWidth,
                                          int storedHeight, float bailout, int32_t maxIter,
                                          std::vector<float> *counts = nullptr)
{
    std::vector<uint32_t> image(size_t(storedWidth) * storedHeight);
    if (counts)
        counts->assign(image.size(), 0.0f);
    const long double k = viewW / (width - 1);
    for (int y = 0; y < storedHeight; ++y)
        for (int x = 0; x < storedWidth; ++x) {
            const float n = static_cast<float>(MandelCount<T>(viewX + x * k, viewY - y * k, bailout, maxIter));
            image[size_t(y) * storedWidth + x] = palette.GetColorPixel(n, n, n, static_cast<float>(maxIter));
            if (counts)
                (*counts)[size_t(y) * storedWidth + x] = n;
        }
    return image;
}

// The document's image as colours (B low byte), top row first, stored size.
inline std::vector<uint32_t> ImageOf(const TCustomFractal &doc)
{
    const int sw = doc.StoredWidth(), sh = doc.StoredHeight();
    std::vector<uint32_t> image(size_t(sw) * sh);
    for (int y = 0; y < sh; ++y) {
        const uint8_t *row = doc.Bits + size_t(sh - 1 - y) * sw * 3;
        for (int x = 0; x < sw; ++x)
            image[size_t(y) * sw + x] =
                uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16);
    }
    return image;
}
