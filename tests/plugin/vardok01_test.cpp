// The plug-in formula library as the program sees it: loaded with dlopen from the output folder,
// called through its two exports with caller-owned records and orbit arrays.
#include "plugin/vardok01.h"
#include "tests/testpaths.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <dlfcn.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using L = long double;
using C = std::complex<L>;

// The file name comes from the plug-in header; the folder is the build's output folder.
const std::string LibraryPath = std::string(MV_BIN_DIR) + "/" + PluginLibraryFileName;

// Both export pointers stay null when dlopen fails; the first test reports that case with dlerror.
struct Library {
    void *handle = nullptr;
    TPluginFormulaProc formula = nullptr;
    TPluginTotalProc total = nullptr;
};

const Library &Plugin()
{
    // A function-local static is initialised once, even under the concurrent test, so every caller
    // shares one handle. RTLD_NOW resolves all symbols at load, and RTLD_LOCAL keeps them out of
    // global symbol lookup.
    static const Library lib = [] {
        Library l;
        l.handle = dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (l.handle) {
            l.formula = reinterpret_cast<TPluginFormulaProc>(dlsym(l.handle, PluginFormulaExportName));
            l.total = reinterpret_cast<TPluginTotalProc>(dlsym(l.handle, PluginTotalExportName));
        }
        return l;
    }();
    return lib;
}

// Every library formula index, in list order.
std::vector<int> AllIndexes()
{
    std::vector<int> v;
    // List items are mapped to library indexes, which skip 12 to 17, so list order and index
    // numbers differ.
    for (int item = 0; item < PluginFormulaCount; ++item)
        v.push_back(PluginIndexOfListItem(item));
    return v;
}

// Any array entry still equal to this value after a call was not written by the library.
constexpr double Canary = -7.25e123;
// Filling the whole record first gives its padding and unset fields defined bytes, so byte
// comparisons of records are meaningful.
constexpr unsigned char RecordFill = 0xa5;

// One call's record and arrays. The arrays hold MaxIter + 2 entries as the caller must provide,
// plus one canary entry behind them; every entry starts as Canary.
struct Call {
    TPluginFormulaData rec;
    std::vector<double> re, im;

    Call(int index, std::complex<double> z, std::complex<double> c, int maxIter)
    {
        // The memset runs before the fields are assigned so that padding bytes hold RecordFill
        // too.
        std::memset(&rec, RecordFill, sizeof rec);
        // The arrays hold entries 0 to MaxIter + 1 for the library, plus the canary at MaxIter +
        // 2. A negative MaxIter counts as 0, so the size is at least 3; for example MaxIter 40
        // gives 43 entries with the canary at index 42.
        const std::size_t n = static_cast<std::size_t>(std::max(maxIter, 0)) + 3;
        re.assign(n, Canary);
        im.assign(n, Canary);
        rec.CRe = c.real();
        rec.CIm = c.imag();
        rec.ZRe = z.real();
        rec.ZIm = z.imag();
        rec.Param = 0.05;
        rec.OrbitRe = re.data();
        rec.OrbitIm = im.data();
        rec.Bailout = 4;
        rec.MaxIter = maxIter;
        // A nonzero starting Count makes any value the call stores in Count visible.
        rec.Count = 77;
        rec.Index = index;
        rec.StartFlag = 1;
        rec.Flag2 = 0;
        rec.Invert = 0;
    }

    // Requires the library to have loaded, which the first test asserts.
    void call() { Plugin().formula(&rec); }
    std::complex<double> at(int i) const { return {re[i], im[i]}; }
    std::complex<double> z() const { return {rec.ZRe, rec.ZIm}; }
    std::size_t bound() const { return re.size() - 1; } // index of the canary entry
};

// The record bytes outside the fields a call may write (Count, CRe, CIm, ZRe, ZIm) are unchanged.
::testing::AssertionResult OnlyOutputsChanged(const TPluginFormulaData &before,
                                              const TPluginFormulaData &after)
{
    const auto *a = reinterpret_cast<const unsigned char *>(&before);
    const auto *b = reinterpret_cast<const unsigned char *>(&after);
    for (std::size_t i = 0; i < sizeof before; ++i) {
        // The first 0x20 bytes (four doubles' worth) and the four bytes at Count are treated as
        // outputs; every other byte must be equal after the call.
        const bool output = i < 0x20 || (i >= offsetof(TPluginFormulaData, Count) &&
                                         i < offsetof(TPluginFormulaData, Count) + 4);
        if (!output && a[i] != b[i])
            return ::testing::AssertionFailure() << "record byte " << i << " changed";
    }
    return ::testing::AssertionSuccess();
}

// --------------------------------------------------------------------------------------------
// Independent evaluation in long double with std::complex.

L Clamp(L v, bool small)
{
    // The magnitude is capped at 50. When small is set, the value is also kept at least 1e-25 away
    // from zero with its sign; zero fails v > 0 and so goes to -1e-25. For example, Clamp(1e-26,
    // true) gives 1e-25 and Clamp(-1000, false) gives -50. NaN fails both tests and passes through
    // unchanged.
    if (std::fabs(v) > 50)
        v = v > 0 ? 50 : -50;
    if (small && std::fabs(v) < L(1e-25))
        v = v > 0 ? L(1e-25) : L(-1e-25);
    return v;
}

struct Trig {
    C zsin, zcos;
};

// sin and cos of z with the hyperbolic factors from the clamped imaginary part.
Trig RefSinCos(C z)
{
    // Only the imaginary part is clamped, which keeps cosh and sinh finite. The real part goes
    // into sin and cos as it is.
    const L x = z.real(), y = Clamp(z.imag(), true);
    return {C(std::sin(x) * std::cosh(y), std::cos(x) * std::sinh(y)),
            C(std::cos(x) * std::cosh(y), -std::sin(x) * std::sinh(y))};
}

C RefTan(C z)
{
    // The tangent clamps both parts, with the small floor, before dividing sine by cosine.
    const L x = Clamp(z.real(), true), y = Clamp(z.imag(), true);
    return std::sin(C(x, y)) / std::cos(C(x, y));
}

C Pow(C z, int n)
{
    // Pow does n - 1 multiplications. An n below 1 also returns z, but every call in this file
    // passes n of at least 1.
    C p = z;
    for (int i = 1; i < n; ++i)
        p *= z;
    return p;
}

C Cx(std::complex<double> v)
{
    return C(v.real(), v.imag());
}

using StepFn = std::function<C(C)>;

// orbit[0] is a placeholder, so orbit indexes match the library's 1-based array entries.
struct RefRun {
    int count = 0;
    std::vector<C> orbit; // orbit[i] for i = 1..count
};

// The loop of the library with the three tests, in long double.
RefRun RefIterate(C z, int maxIter, int test, L bailout, const StepFn &step)
{
    RefRun r;
    r.orbit.push_back(C(0));
    L d = 1;
    for (;;) {
        // The pass is counted before the tests, so count is the number of passes started. With
        // maxIter 0, the first pass breaks at once, giving count 1 and orbit {0, z}. With maxIter
        // 3 and no stop, the passes k = 0, 1, 2 step and k = 3 breaks, giving count 4 and entries
        // 1 to 4.
        const int k = r.count++;
        if (k >= maxIter)
            break;
        // Test 0 goes on while the squared magnitude is below the bailout. Test 1 goes on while
        // the squared step length d is below 1e20. Test 2 also needs d above 1e-25. d starts at 1,
        // so tests 1 and 2 pass on the first pass. A NaN d fails every comparison and ends the
        // loop.
        const bool go = test == 0   ? bailout > std::norm(z)
                        : test == 1 ? d < L(1e20)
                                    : L(1e-25) < d && d < L(1e20);
        if (!go)
            break;
        r.orbit.push_back(z);
        const C prev = z;
        z = step(z);
        d = std::norm(z - prev);
    }
    // The point that ended the loop is appended last; the library leaves the same value in ZRe and
    // ZIm.
    r.orbit.push_back(z);
    return r;
}

// The defaults repeat those of the Call constructor, so CallWith changes nothing unless a case
// sets a field.
struct Inputs {
    std::complex<double> z, c;
    int startFlag = 1;
    double param = 0.05;
    int bailout = 4;
};

// Newton rows: start, N, D, + c, scale of the trigonometric terms (0: none, -1: Param).
struct NewtonRow {
    int index;
    std::function<C(C)> start;
    std::function<C(C z, C c, C s, C k)> n, d;
    bool plusC;
    double scale;
};

const std::vector<NewtonRow> &NewtonRows()
{
    static const std::vector<NewtonRow> rows = [] {
        std::vector<NewtonRow> v;
        auto id = [](C z) { return z; };
        // frac(a, b) gives the start -a z / b; for example frac(1, 3) turns 3+3i into -1-1i, as
        // DocumentedStartValues expects for formula 18.
        auto frac = [](L a, L b) { return [a, b](C z) { return -a * z / b; }; };
        v.push_back({2, id,
                     [](C z, C c, C s, C) { return Pow(z, 4) - Pow(z, 3) - Pow(z, 2) - z - c * s - s; },
                     [](C z, C, C, C k) { return L(4) * Pow(z, 3) - L(3) * Pow(z, 2) - L(2) * z - k; },
                     true, 0});
        v.push_back({3, id,
                     [](C z, C c, C s, C) { return Pow(z, 4) - Pow(z, 3) - Pow(z, 2) - z * s - c; },
                     [](C z, C c, C, C k) {
                         return L(4) * Pow(z, 3) - L(3) * Pow(z, 2) - L(2) * z - z * k - c;
                     },
                     false, 0.1});
        v.push_back({4, id,
                     [](C z, C c, C s, C) { return Pow(z, 5) + Pow(z, 4) - Pow(z, 3) * s + c; },
                     [](C z, C c, C, C k) {
                         return L(5) * Pow(z, 4) + L(4) * Pow(z, 3) - L(2) * Pow(z, 2) * k + c;
                     },
                     false, 0});
        v.push_back({18, frac(1, 3),
                     [](C z, C c, C s, C) { return Pow(z, 3) + Pow(z, 2) * c - z + c - s; },
                     [](C z, C c, C, C k) { return L(3) * Pow(z, 2) + L(2) * c * z - L(1) - k; },
                     false, 0});
        v.push_back({19, frac(1, 3),
                     [](C z, C c, C s, C) { return Pow(z, 3) + c * Pow(z, 2) + z + c - s; },
                     [](C z, C c, C, C k) { return L(3) * Pow(z, 2) + L(2) * c * z - k; },
                     false, -1});
        // Formula 20 starts at z / 2, so 3+4i gives 1.5+2i.
        v.push_back({20, [](C z) { return z / L(2); },
                     [](C z, C c, C s, C) { return Pow(z, 4) - Pow(z, 3) * c - z - s; },
                     [](C z, C c, C, C k) { return L(4) * Pow(z, 3) - L(3) * Pow(z, 2) * c - k; },
                     false, 0});
        // 21 has its tangent term and is evaluated separately.
        v.push_back({22, id,
                     [](C z, C c, C s, C) { return Pow(z, 4) * c + Pow(z, 3) * c + z + c - s; },
                     [](C z, C c, C, C k) {
                         return L(4) * Pow(z, 3) * c + L(3) * Pow(z, 2) * c + L(1) - k;
                     },
                     false, 0});
        // Formula 23 starts at -0.5 / z, so 2 gives -0.25.
        v.push_back({23, [](C z) { return L(-0.5) / z; },
                     [](C z, C c, C s, C) { return Pow(z, 4) * c + Pow(z, 3) + z + c - s; },
                     [](C z, C c, C, C k) { return L(4) * Pow(z, 3) * c + L(3) * Pow(z, 2) - k; },
                     false, 0});
        v.push_back({24, frac(1, 3),
                     [](C z, C c, C s, C) { return Pow(z, 3) + Pow(z, 2) * c + c - s; },
                     [](C z, C c, C, C k) { return L(3) * Pow(z, 2) + L(2) * z * c - k; },
                     false, 0});
        v.push_back({25, frac(1, 2),
                     [](C z, C c, C s, C) { return Pow(z, 4) + Pow(z, 3) * c + c - s; },
                     [](C z, C c, C, C k) { return L(4) * Pow(z, 3) + L(3) * Pow(z, 2) * c - k; },
                     false, 0});
        // np is the numerator's top power and dp the coefficient of the denominator's leading
        // term. plusZ adds z to the numerator and plusOne adds 1 to the denominator.
        struct Order {
            int index, a, b, np, dp;
            bool plusZ, plusOne;
            double scale;
        };
        // z^np + z^(np-1) c (+ z) + c - zsin over dp z^(np-1) + (dp-1) z^(np-2) c (+ 1) - zcos,
        // with the start -a z / b; rows 29 and 35 are written out below.
        for (const Order o : {Order{26, 3, 5, 5, 5, false, false, 0}, Order{27, 5, 7, 7, 7, false, false, 0},
                              Order{28, 7, 9, 9, 9, false, false, 0}, Order{30, 7, 9, 9, 9, false, false, -1},
                              Order{31, 3, 5, 5, 5, true, true, 0}, Order{32, 2, 3, 6, 6, true, false, 0},
                              Order{33, 5, 7, 7, 7, true, true, 0}, Order{34, 7, 9, 9, 9, true, true, 0}}) {
            // For example, Order 26 builds n = z^5 + z^4 c + c - s and d = 5 z^4 + 4 z^3 c - k,
            // with the start -3 z / 5.
            v.push_back({o.index, frac(o.a, o.b),
                         [o](C z, C c, C s, C) {
                             C n = Pow(z, o.np) + Pow(z, o.np - 1) * c;
                             if (o.plusZ)
                                 n = n + z;
                             return n + c - s;
                         },
                         [o](C z, C c, C, C k) {
                             C d = L(o.dp) * Pow(z, o.np - 1) + L(o.dp - 1) * Pow(z, o.np - 2) * c;
                             if (o.plusOne)
                                 d = d + L(1);
                             return d - k;
                         },
                         false, o.scale});
        }
        // Rows 29 and 35 put the coefficients 13 and 12 in the denominator and use the start -11 z
        // / 13.
        v.push_back({29, frac(11, 13),
                     [](C z, C c, C s, C) { return Pow(z, 9) + Pow(z, 8) * c + c - s; },
                     [](C z, C c, C, C k) { return L(13) * Pow(z, 8) + L(12) * Pow(z, 7) * c - k; },
                     false, 0});
        v.push_back({35, frac(11, 13),
                     [](C z, C c, C s, C) { return Pow(z, 13) + Pow(z, 12) * c - z - s; },
                     [](C z, C c, C, C k) { return L(13) * Pow(z, 12) + L(12) * Pow(z, 11) * c - k; },
                     false, 0});
        v.push_back({36, id,
                     [](C z, C, C s, C) { return Pow(z, 5) - Pow(z, 3) - Pow(z, 2) * s - z - s; },
                     [](C z, C, C, C k) {
                         return L(5) * Pow(z, 3) - Pow(z, 3) - Pow(z, 2) * k - L(1) - k;
                     },
                     true, 0});
        v.push_back({37, id,
                     [](C z, C, C s, C) { return Pow(z, 5) - Pow(z, 3) - Pow(z, 2) * s - z - s; },
                     [](C z, C, C, C k) {
                         return L(4) * Pow(z, 3) - Pow(z, 4) - Pow(z, 2) * k - L(1) - k;
                     },
                     true, 0});
        v.push_back({38, id,
                     [](C z, C, C s, C) { return Pow(z, 5) - Pow(z, 4) - Pow(z, 3) * s - z - s; },
                     [](C z, C, C, C k) {
                         return L(5) * Pow(z, 5) - L(4) * Pow(z, 3) - Pow(z, 3) * k - L(1) - k;
                     },
                     true, 0});
        v.push_back({39, id, [](C z, C, C s, C) { return Pow(z, 3) - Pow(z, 2) - z * s; },
                     [](C z, C, C, C k) { return L(3) * Pow(z, 2) - L(2) * z - z * k; }, true, 0});
        v.push_back({40, id, [](C z, C, C s, C) { return Pow(z, 3) * s - z - s; },
                     [](C z, C, C, C k) { return L(3) * Pow(z, 2) * k - L(1) - k; }, true, 0});
        v.push_back({41, id,
                     [](C z, C c, C s, C) { return Pow(z, 5) - Pow(z, 4) * s - s * z * c - z; },
                     [](C z, C c, C, C k) {
                         return L(5) * Pow(z, 4) - L(5) * Pow(z, 4) * k - k * z * c - L(1);
                     },
                     false, 0});
        v.push_back({42, id,
                     [](C z, C c, C s, C) { return Pow(z, 5) - Pow(z, 4) * s - s * z * c - z; },
                     [](C z, C c, C, C k) { return L(5) * Pow(z, 4) - Pow(z, 4) * k - k * z * c - L(1); },
                     false, 0});
        v.push_back({43, id,
                     [](C z, C c, C s, C) { return Pow(z, 5) * s - Pow(z, 4) * s - s * z * c - z; },
                     [](C z, C c, C, C k) {
                         return L(5) * Pow(z, 4) * k - Pow(z, 4) * k - k * z * c - L(1);
                     },
                     false, 0});
        v.push_back({44, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 6) - Pow(z, 5) - Pow(z, 5) * s - Pow(z, 4) * s * c - s * z * c - z;
                     },
                     [](C z, C c, C, C k) {
                         return L(6) * Pow(z, 5) - L(5) * Pow(z, 4) - Pow(z, 5) * k - Pow(z, 4) * k * c -
                                k * z * c - L(1);
                     },
                     false, 0});
        v.push_back({45, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 6) - Pow(z, 5) - Pow(z, 5) * s - Pow(z, 4) * s * c - z;
                     },
                     [](C z, C, C, C k) {
                         return L(6) * Pow(z, 5) - L(5) * Pow(z, 4) - Pow(z, 5) * k - Pow(z, 4) * k - L(1);
                     },
                     false, 0});
        v.push_back({46, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 8) - Pow(z, 6) - Pow(z, 5) - Pow(z, 5) * s - Pow(z, 4) * s * c - z;
                     },
                     [](C z, C, C, C k) {
                         return L(8) * Pow(z, 7) - L(6) * Pow(z, 5) - L(5) * Pow(z, 4) - Pow(z, 5) * k -
                                Pow(z, 4) * k - L(1);
                     },
                     false, 0});
        v.push_back({47, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 8) - Pow(z, 6) - Pow(z, 5) * s - Pow(z, 5) * s - Pow(z, 4) * s - z - c;
                     },
                     [](C z, C c, C, C k) {
                         return L(8) * Pow(z, 7) - L(6) * Pow(z, 5) - L(5) * Pow(z, 4) * k - Pow(z, 5) * k -
                                Pow(z, 4) * k - L(1) - c;
                     },
                     false, 0});
        v.push_back({48, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 8) - Pow(z, 6) - Pow(z, 5) * s - Pow(z, 4) * s - z * c - L(1);
                     },
                     [](C z, C c, C, C k) {
                         return L(8) * Pow(z, 7) - L(6) * Pow(z, 5) - Pow(z, 5) * k - Pow(z, 4) * k - c;
                     },
                     false, 0});
        v.push_back({49, id,
                     [](C z, C c, C s, C k) {
                         // The numerator is scaled by the sine term over the cosine term, with
                         // 1e-15 added to the cosine term.
                         const C q = s / (k + L(1e-15));
                         return q * (Pow(z, 8) - Pow(z, 6) - s - z * c - L(1));
                     },
                     [](C z, C c, C, C k) { return L(8) * Pow(z, 7) - L(6) * Pow(z, 5) - k - c; },
                     false, 0});
        v.push_back({50, id,
                     [](C z, C c, C s, C) { return Pow(z, 4) - L(2) * Pow(z, 3) - Pow(z, 2) * s * c; },
                     [](C z, C c, C, C k) { return L(4) * Pow(z, 3) - L(3) * Pow(z, 2) - Pow(z, 2) * k * c; },
                     false, 0});
        v.push_back({51, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 4) * s - L(2) * Pow(z, 3) * s - Pow(z, 2) * s * c;
                     },
                     [](C z, C c, C, C k) { return L(4) * Pow(z, 3) - L(3) * Pow(z, 2) - Pow(z, 2) * k * c; },
                     false, 0});
        v.push_back({52, id,
                     [](C z, C c, C s, C) {
                         return Pow(z, 4) * s - L(2) * Pow(z, 3) * s - Pow(z, 2) * s * c;
                     },
                     [](C z, C c, C, C k) {
                         return (L(4) * Pow(z, 3) - L(3) * Pow(z, 2) - Pow(z, 2) * c) * k;
                     },
                     false, 0});
        v.push_back({53, id, [](C z, C c, C s, C) { return Pow(z, 3) * s - Pow(z, 2) * s * c - L(1); },
                     [](C z, C c, C, C k) { return L(3) * Pow(z, 2) * k - L(2) * z * k * c; }, false, 0});
        v.push_back({54, id, [](C z, C c, C s, C) { return Pow(z, 3) * s - Pow(z, 2) * s - c; },
                     [](C z, C, C, C k) { return L(4) * Pow(z, 2) * k - z * k; }, false, 0});
        v.push_back({55, id, [](C z, C, C s, C) { return Pow(z, 3) * s - z; },
                     [](C z, C c, C, C k) { return L(4) * Pow(z, 2) * k - z * k * c; }, false, 0});
        return v;
    }();
    return rows;
}

// The orbit that formula `index` should produce, evaluated independently.
RefRun Reference(int index, const Inputs &in, int maxIter)
{
    // The inputs are widened to long double, so the reference carries more precision than the
    // double arrays it is compared with.
    const C z0 = Cx(in.z), c = Cx(in.c);
    const L bail = in.bailout;
    switch (index) {
    // Formulas 0 and 1 share the step z^2 + c. Formula 0 stops on the bailout, and formula 1 stops
    // on the step length, so only formula 0 reads Bailout.
    case 0:
        return RefIterate(z0, maxIter, 0, bail, [c](C z) { return z * z + c; });
    case 1:
        return RefIterate(z0, maxIter, 1, bail, [c](C z) { return z * z + c; });
    // The start is z0 clamped to ±50 per part, without the small floor. The exponential of that
    // start is computed once and scales every Newton correction. For example, z0 = 100 starts at
    // 50, and the first step gives 50 - e^50 (50^3 - 1) / (3 · 50^2).
    case 5: {
        const C s(Clamp(z0.real(), false), Clamp(z0.imag(), false));
        const C e = std::exp(s);
        return RefIterate(s, maxIter, 2, bail, [c, e](C z) {
            return z - e * (Pow(z, 3) - L(1)) / (L(3) * Pow(z, 2)) + c;
        });
    }
    case 6:
        // Only the cosine's argument is clamped; the orbit itself keeps values such as 100i.
        return RefIterate(z0, maxIter, 2, bail, [c](C z) {
            const C w = c / std::cos(C(Clamp(z.real(), false), Clamp(z.imag(), false)));
            return w * w;
        });
    // The step keeps the previous t in a shared cell, starting at 0, because the lambda's call
    // operator is const and cannot change a captured value. For example, z0 = 1 and c = 0 start at
    // i; then t = -1 - 0.5i, and the next point is t^2 = 0.75 + i.
    case 7: {
        const C ci = C(0, 1) * c;
        auto p = std::make_shared<C>(0);
        return RefIterate(C(0, 1) * z0, maxIter, 1, bail, [ci, p](C z) {
            const C t = z * z - L(0.5) * z + ci;
            const C next = t * t - L(0.5) * *p + ci;
            *p = t;
            return next;
        });
    }
    case 8:
    case 9: {
        // Formulas 8 and 9 start at the sine of z0, with both parts clamped and floored first.
        // They share the Newton step for z^4 - z; the denominator ends in 1 for 8 and in z for 9.
        const C s = std::sin(C(Clamp(z0.real(), true), Clamp(z0.imag(), true)));
        const bool nine = index == 9;
        return RefIterate(s, maxIter, 2, bail, [c, nine](C z) {
            return z - (Pow(z, 4) - z) / (L(4) * Pow(z, 3) - (nine ? z : C(1))) + c;
        });
    }
    // Formulas 10 and 11 start at z0 + 1. For z0 = 0 that start is 1, a root: the step returns 1,
    // d becomes 0, and test 2 stops at the second pass with count 2.
    case 10:
        return RefIterate(z0 + L(1), maxIter, 2, bail, [c](C z) {
            return z - (Pow(z, 3) - L(1)) / (L(3) * Pow(z, 2) - z) + c;
        });
    case 11:
        return RefIterate(z0 + L(1), maxIter, 2, bail, [c](C z) {
            return z - (Pow(z, 4) - L(1)) / (L(4) * Pow(z, 3) - z) + c;
        });
    // Formula 21 starts at -1 / (3 z0) and adds a tangent term to its denominator, which the table
    // rows do not have.
    case 21:
        return RefIterate(L(-1) / (L(3) * z0), maxIter, 2, bail, [c](C z) {
            const Trig t = RefSinCos(z);
            const C n = Pow(z, 3) * c + Pow(z, 2) + z + c - t.zsin;
            const C d = L(3) * Pow(z, 2) * c + L(2) * z + L(1) + RefTan(z) - t.zcos;
            return z - n / d;
        });
    default:
        break;
    }
    for (const NewtonRow &row : NewtonRows()) {
        if (row.index != index)
            continue;
        C start = row.start(z0);
        // Only a StartFlag of exactly 0 replaces the start, and only for 2, 40, 4 and 22; values
        // such as 5 or -1 keep the row's own start.
        if (in.startFlag == 0) {
            if (index == 2 || index == 40)
                start = z0 + L(1);
            else if (index == 4)
                start = C(1);
            else if (index == 22)
                start = C(-0.5);
        }
        // A scale of -1 stands for the record's Param, which formulas 19 and 30 use.
        const L scale = row.scale == -1 ? L(in.param) : L(row.scale);
        // The lambda holds row by reference; the row is an element of the static table and
        // outlives the run.
        return RefIterate(start, maxIter, 2, bail, [&row, c, scale](C z) {
            Trig t = RefSinCos(z);
            if (scale != 0) {
                // Both terms are shifted by 1e-15 before the division by scale.
                t.zsin = (t.zsin + L(1e-15)) / scale;
                t.zcos = (t.zcos + L(1e-15)) / scale;
            }
            const C next = z - row.n(z, c, t.zsin, t.zcos) / row.d(z, c, t.zsin, t.zcos);
            return row.plusC ? next + c : next;
        });
    }
    // An index with no reference fails the test and returns an empty run.
    ADD_FAILURE() << "no reference for index " << index;
    return {};
}

// The Inputs fields overwrite the Call defaults before the library is called, so each case sets
// StartFlag, Param and Bailout explicitly.
Call CallWith(int index, const Inputs &in, int maxIter)
{
    Call r(index, in.z, in.c, maxIter);
    r.rec.StartFlag = in.startFlag;
    r.rec.Param = in.param;
    r.rec.Bailout = in.bailout;
    r.call();
    return r;
}

L RelativeError(std::complex<double> got, C want)
{
    // The denominator is floored at 1e-300, so a reference value of 0 turns the result into the
    // absolute error.
    return std::abs(Cx(got) - want) / std::max(std::abs(want), L(1e-300));
}

} // namespace

// --------------------------------------------------------------------------------------------

TEST(PluginLibrary, LoadsAndExportsExactlyTheTwoEntries)
{
    ASSERT_NE(Plugin().handle, nullptr) << dlerror();
    ASSERT_NE(Plugin().formula, nullptr);
    ASSERT_NE(Plugin().total, nullptr);
    EXPECT_EQ(Plugin().total(), 36);

    QProcess nm;
    // nm -D --defined-only lists the dynamic symbols the library defines. The set of names must be
    // exactly the two exports, so the library exports nothing else.
    nm.start("nm", {"-D", "--defined-only", QString::fromStdString(LibraryPath)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    std::set<std::string> names;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names.insert(line.split(' ', Qt::SkipEmptyParts).last().toStdString());
    EXPECT_EQ(names, (std::set<std::string>{"_formula", "_total"}));
}

TEST(PluginLibrary, ListTextsMapToLibraryIndexes)
{
    for (int item = 0; item < PluginFormulaCount; ++item) {
        const int index = PluginIndexOfListItem(item);
        // Valid indexes are 0 to 11 and 18 to 55.
        EXPECT_TRUE(index < 12 || (index >= 18 && index <= 55)) << item;
        char prefix[8];
        // For example, index 5 gives "05.) ": five characters, compared with the first five of its
        // title.
        std::snprintf(prefix, sizeof prefix, "%02d.) ", index);
        EXPECT_EQ(std::string(PluginFormulaTitles[item]).substr(0, 5), prefix) << item;
    }
    // List item 12 is index 18, because the items for indexes 0 to 11 come first.
    EXPECT_STREQ(PluginFormulaTitles[12], "18.) z=z-(z*z1+z1*c-z+c-zsin)/(3*z1+2*c*z-1-zcos)");
    EXPECT_STREQ(PluginFormulaTitles[42] , "48.) z = z-(z8-z6-z5*zsin-z4*zsin-z*c-1)/(8*z7-6*z5-z5*zcos-z4*zcos-c)");
}

TEST(PluginLibrary, UnknownIndexesTouchNothingButCount)
{
    // These are the skipped indexes 12 to 17, indexes past 55, negative values and the int
    // extremes. For each, Count must become 0 while every other record byte and every array entry
    // stays as it was.
    for (int index : {12, 13, 14, 15, 16, 17, 56, 1000, -1, INT_MIN, INT_MAX}) {
        Call r(index, {0.25, -0.5}, {-0.75, 0.125}, 10);
        const TPluginFormulaData before = r.rec;
        r.call();
        EXPECT_EQ(r.rec.Count, 0) << index;
        TPluginFormulaData expected = before;
        expected.Count = 0;
        // The comparison covers the padding too, which RecordFill made equal in both records.
        EXPECT_EQ(std::memcmp(&expected, &r.rec, sizeof expected), 0) << index;
        EXPECT_TRUE(std::all_of(r.re.begin(), r.re.end(), [](double v) { return v == Canary; })) << index;
        EXPECT_TRUE(std::all_of(r.im.begin(), r.im.end(), [](double v) { return v == Canary; })) << index;
    }
}

TEST(PluginLibrary, InvertReplacesCAndZByTheirReciprocals)
{
    // With Invert set, c = 2 becomes 0.5 and z = 2i becomes 1/(2i) = -0.5i. With MaxIter 0, entry
    // 1 holds that inverted z.
    Call r(0, {0, 2}, {2, 0}, 0);
    r.rec.Invert = 1;
    r.call();
    EXPECT_EQ(r.rec.CRe, 0.5);
    EXPECT_EQ(r.rec.CIm, 0.0);
    EXPECT_EQ(r.rec.ZRe, 0.0);
    EXPECT_EQ(r.rec.ZIm, -0.5);
    EXPECT_EQ(r.rec.Count, 1);
    EXPECT_EQ(r.at(1), std::complex<double>(0, -0.5));

    // Index 12 is unknown, yet c and z are still inverted, so the inversion comes before the index
    // check; an Invert of 7 acts as 1 does.
    Call u(12, {0, 2}, {2, 0}, 0);
    u.rec.Invert = 7;
    u.call();
    EXPECT_EQ(u.rec.Count, 0);
    EXPECT_EQ(std::complex<double>(u.rec.CRe, u.rec.CIm), std::complex<double>(0.5, 0));
    EXPECT_EQ(u.z(), std::complex<double>(0, -0.5));
    EXPECT_EQ(u.re[1], Canary);

    // The reciprocal of zero is not guarded: the point ends at once.
    Call zero(18, {0, 0}, {0, 0}, 10);
    zero.rec.Invert = 1;
    zero.call();
    // The reciprocal of zero leaves NaN in CRe, and Count stays at 2 or below.
    EXPECT_TRUE(std::isnan(zero.rec.CRe));
    EXPECT_LE(zero.rec.Count, 2);
}

// With no iterations allowed, every formula reports its start value once.
TEST(PluginLibrary, NoIterationsGiveTheStartValue)
{
    const Inputs in{{0.6, 0.35}, {0.25, -0.15}};
    // MaxIter 0 and every negative value stop before the first step, exactly as RefIterate does
    // for the same maxIter.
    for (int maxIter : {0, -1, -1000, INT_MIN}) {
        for (int index : AllIndexes()) {
            Call r = CallWith(index, in, maxIter);
            const RefRun ref = Reference(index, in, maxIter);
            ASSERT_EQ(r.rec.Count, 1) << index << " " << maxIter;
            EXPECT_LT(RelativeError(r.at(1), ref.orbit[1]), 1e-15) << index;
            // The record's z equals entry 1, the start value.
            EXPECT_EQ(r.z(), r.at(1)) << index;
            // Entry 0 and entry 2 must still hold the canary.
            EXPECT_EQ(r.re[0], Canary) << index;
            EXPECT_EQ(r.re[2], Canary) << index;
            EXPECT_EQ(r.im[2], Canary) << index;
        }
    }
}

// Entries 1 to Count hold the orbit; entry 0 and everything beyond MaxIter + 1 stay untouched,
// and nothing in the record but the outputs changes.
TEST(PluginLibrary, OrbitStaysWithinItsBound)
{
    constexpr int MaxIter = 40;
    for (int index : AllIndexes()) {
        for (double x : {-1.3, -0.2, 0.0, 0.7, 2.5}) {
            // y = 60 pushes the sine and cosine terms into their clamps.
            for (double y : {-0.9, 0.0, 0.4, 60.0}) {
                Call r(index, {x, y}, {y * 0.5, x * 0.3}, MaxIter);
                const TPluginFormulaData before = r.rec;
                r.call();
                ASSERT_GE(r.rec.Count, 1);
                // Count lies between 1 and MaxIter + 1, the number of entries the arrays give the
                // library.
                ASSERT_LE(r.rec.Count, MaxIter + 1);
                EXPECT_TRUE(OnlyOutputsChanged(before, r.rec)) << index;
                EXPECT_EQ(r.re[0], Canary);
                EXPECT_EQ(r.im[0], Canary);
                EXPECT_EQ(r.re[r.bound()], Canary) << index;
                EXPECT_EQ(r.im[r.bound()], Canary) << index;
                for (int i = 1; i <= r.rec.Count; ++i)
                    ASSERT_TRUE(r.re[i] != Canary && r.im[i] != Canary) << index << " entry " << i;
                for (std::size_t i = r.rec.Count + 1; i < r.re.size(); ++i)
                    ASSERT_TRUE(r.re[i] == Canary && r.im[i] == Canary) << index << " entry " << i;
                const std::complex<double> last = r.at(r.rec.Count);
                // ZRe and ZIm are read as one std::complex, which needs ZIm right after ZRe. The
                // bitwise comparison lets a NaN last entry match itself.
                EXPECT_TRUE(std::memcmp(&r.rec.ZRe, &last, sizeof last) == 0) << index;
            }
        }
    }
}

TEST(PluginLibrary, PointThatNeverStopsFillsTheWholeArray)
{
    // With z = c = 0 the point stays at 0. Formula 0 never reaches the bailout, and formula 1 has
    // d = 0 below 1e20, so all 1000 steps run. Entry 1001 is written and entry 1002 still holds
    // the canary.
    for (int index : {0, 1}) {
        Call r(index, {0, 0}, {0, 0}, 1000);
        r.call();
        EXPECT_EQ(r.rec.Count, 1001);
        EXPECT_EQ(r.re[1001], 0.0);
        EXPECT_EQ(r.im[1001], 0.0);
        EXPECT_EQ(r.re[1002], Canary);
        EXPECT_EQ(r.re[0], Canary);
    }
}

// One to three steps of every formula against the long-double evaluation of its table row.
TEST(PluginLibrary, FormulasFollowTheirDefinitions)
{
    struct Case {
        int index;
        Inputs in;
        // false only asks for at least one step, giving Count 2.
        bool threeSteps = false; // the point is known to go on for all three steps
    };
    std::vector<Case> cases;
    for (int index : AllIndexes()) {
        // Two ordinary points per formula that last all three steps.
        cases.push_back({index, {{0.6, 0.35}, {0.25, -0.15}}, true});
        cases.push_back({index, {{-0.45, 0.8}, {-0.3, 0.4}}, true});
    }
    // Start options, Param and the clamps of the sine and cosine terms.
    for (int index : {2, 4, 22, 40})
        cases.push_back({index, {{0.3, -0.7}, {0.1, 0.2}, 0}});
    // Param 1.0 for 19 and 0.5 for 30 take the place of the default 0.05.
    cases.push_back({19, {{0.6, 0.35}, {0.25, -0.15}, 1, 1.0}});
    cases.push_back({30, {{0.6, 0.35}, {0.25, -0.15}, 1, 0.5}});
    cases.push_back({39, {{0.5, 60}, {0.1, 0.1}}});
    cases.push_back({35, {{0.3, -62}, {0.1, 0.1}}}); // z^13 meets the clamped sine terms
    cases.push_back({21, {{0.02, -0.01}, {0.3, 0.1}}});
    cases.push_back({5, {{100, -80}, {0, 0}}});
    cases.push_back({6, {{0.3, 100}, {1, 0.5}}});
    cases.push_back({8, {{75, 0.5}, {0.1, 0}}});
    cases.push_back({0, {{1.5, 1.0}, {0.3, 0.5}}});

    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << k.index << " z " << k.in.z.real() << ","
                                          << k.in.z.imag());
        // MaxIter 3 allows up to 4 entries.
        const Call r = CallWith(k.index, k.in, 3);
        const RefRun ref = Reference(k.index, k.in, 3);
        ASSERT_EQ(r.rec.Count, ref.count);
        EXPECT_GE(r.rec.Count, k.threeSteps ? 4 : 2);
        // Relative to the larger of the point and the point it came from: a step that lands
        // next to 0 (a converging Newton step) cancels, and its rounding is that of its input.
        for (int i = 1; i <= r.rec.Count; ++i) {
            // For example, a Newton step from 0.5 that lands at 1e-9 is measured against 0.5,
            // since the rounding of the step comes from its input.
            const L scale = std::max(std::abs(ref.orbit[i]), i > 1 ? std::abs(ref.orbit[i - 1]) : L(0));
            // The orbit is stored as double, so entries are compared within 1e-12 relative to that
            // scale.
            EXPECT_LT(std::abs(Cx(r.at(i)) - ref.orbit[i]) / scale, 1e-12) << "entry " << i;
        }
    }
}

TEST(PluginLibrary, DocumentedStartValues)
{
    // With MaxIter 0 the only entry written is the start value, which entry1 returns.
    auto entry1 = [](int index, std::complex<double> z, int startFlag) {
        Call r(index, z, {0.1, 0.2}, 0);
        r.rec.StartFlag = startFlag;
        r.call();
        return r.at(1);
    };
    using Z = std::complex<double>;
    // Formula 18 starts at -z / 3, so 3+3i gives -1-1i.
    EXPECT_EQ(entry1(18, {3, 3}, 1), Z(-1, -1));
    // Formula 21 starts at -1 / (3 z), so z = 1 gives -1/3.
    EXPECT_EQ(entry1(21, {1, 0}, 1), Z(-1.0 / 3.0, 0));
    EXPECT_EQ(entry1(23, {2, 0}, 1), Z(-0.25, 0));
    EXPECT_EQ(entry1(22, {3, 4}, 0), Z(-0.5, 0));
    EXPECT_EQ(entry1(22, {3, 4}, 1), Z(3, 4));
    EXPECT_EQ(entry1(4, {3, 4}, 0), Z(1, 0));
    // A StartFlag of 5 keeps the normal start, as 1 does.
    EXPECT_EQ(entry1(4, {3, 4}, 5), Z(3, 4));
    // Formula 2 with StartFlag 0 starts at z + 1, so 3+4i gives 4+4i.
    EXPECT_EQ(entry1(2, {3, 4}, 0), Z(4, 4));
    EXPECT_EQ(entry1(40, {3, 4}, 0), Z(4, 4));
    EXPECT_EQ(entry1(40, {3, 4}, -1), Z(3, 4));
    EXPECT_EQ(entry1(10, {3, 4}, 1), Z(4, 4));
    EXPECT_EQ(entry1(11, {3, 4}, 1), Z(4, 4));
    // Formula 7 starts at i z, so 3+4i gives -4+3i.
    EXPECT_EQ(entry1(7, {3, 4}, 1), Z(-4, 3));
    EXPECT_EQ(entry1(20, {3, 4}, 1), Z(1.5, 2));
    EXPECT_EQ(entry1(25, {3, 4}, 1), Z(-1.5, -2));
    // The exponential start is clamped in place; the sine start clamps both parts first.
    EXPECT_EQ(entry1(5, {80, -60}, 1), Z(50, -50));
    // Zero is not above zero, so the floor turns it into -1e-25. The sine of so small a value is
    // the value itself in double.
    EXPECT_EQ(entry1(8, {0, 0}, 1), Z(-1e-25, 0));
    EXPECT_EQ(entry1(9, {-0.0, 0}, 1), Z(-1e-25, 0));
    // 1e-26 is raised to the floor 1e-25.
    EXPECT_EQ(entry1(8, {1e-26, 0}, 1), Z(1e-25, 0));
    // NaN passes the clamp unchanged.
    EXPECT_TRUE(std::isnan(entry1(8, {std::nan(""), 0}, 1).real()));
    const Z m = entry1(9, {-1e3, 0.5}, 1);
    // The real part -1000 is clamped to -50 before the sine is taken.
    EXPECT_DOUBLE_EQ(m.real(), std::sin(-50.0) * std::cosh(0.5));
    EXPECT_DOUBLE_EQ(m.imag(), std::cos(-50.0) * std::sinh(0.5));
    const Z s = entry1(8, {1000, 0.5}, 1);
    EXPECT_DOUBLE_EQ(s.real(), std::sin(50.0) * std::cosh(0.5));
    EXPECT_DOUBLE_EQ(s.imag(), std::cos(50.0) * std::sinh(0.5));
}

TEST(PluginLibrary, DocumentedOrbits)
{
    {
        Call r(0, {2, 0}, {0, 0}, 10); // 4 > 4 is false
        r.call();
        EXPECT_EQ(r.rec.Count, 1);
        EXPECT_EQ(r.at(1), std::complex<double>(2, 0));
    }
    {
        // The point stays at 0 below the bailout, so all 25 steps run and Count is 26.
        Call r(0, {0, 0}, {0, 0}, 25);
        r.call();
        EXPECT_EQ(r.rec.Count, 26);
        for (int i = 1; i <= 26; ++i)
            EXPECT_EQ(r.at(i), std::complex<double>(0, 0));
    }
    {
        Call r(1, {0, 0}, {0, 0}, 25); // d becomes 0, the upper test goes on
        r.call();
        EXPECT_EQ(r.rec.Count, 26);
    }
    {
        // The start 100 is clamped to 50; the first step then falls to about -8.64e22.
        Call r(5, {100, 0}, {0, 0}, 1);
        r.call();
        EXPECT_EQ(r.at(1), std::complex<double>(50, 0));
        const double want = 50 - std::exp(50.0) * (50.0 * 50 * 50 - 1) / (3 * 50.0 * 50);
        EXPECT_NEAR(r.re[2] / want, 1.0, 1e-13);
        EXPECT_NEAR(r.re[2], -8.6411e22, 0.0001e22);
    }
    {
        // The second step follows the same trace as the first: from 0.75 + i, t = -0.8125 + i, and
        // t^2 - 0.5 (-1 - 0.5i) = 0.16015625 - 1.375i.
        Call r(7, {1, 0}, {0, 0}, 2);
        r.call();
        EXPECT_EQ(r.at(1), std::complex<double>(0, 1));
        EXPECT_EQ(r.at(2), std::complex<double>(0.75, 1));
        EXPECT_EQ(r.at(3), std::complex<double>(0.16015625, -1.375));
    }
    {
        // The first step leaves z at 1: d = 0 ends the loop at its second pass.
        Call r(10, {0, 0}, {0, 0}, 50);
        r.call();
        EXPECT_EQ(r.rec.Count, 2);
        EXPECT_EQ(r.at(1), std::complex<double>(1, 0));
        EXPECT_EQ(r.at(2), std::complex<double>(1, 0));
    }
    {
        // The cosine's argument is clamped, the orbit is not.
        Call r(6, {0, 100}, {1, 0}, 1);
        r.call();
        EXPECT_EQ(r.at(1), std::complex<double>(0, 100));
        // ch is cosh(50). The cosine of 50i is cosh(50), so entry 2 is 1 / ch^2.
        const double ch = (1 / std::exp(50.0) + std::exp(50.0)) * 0.5;
        EXPECT_NEAR(r.re[2] * ch * ch, 1.0, 1e-13);
    }
    {
        // A division by zero makes d NaN; the next test ends the loop and counts that pass.
        Call r(10, {-1, 0}, {0, 0}, 50); // start 0: 3 z^2 - z = 0
        r.call();
        EXPECT_EQ(r.rec.Count, 2);
        EXPECT_EQ(r.at(1), std::complex<double>(0, 0));
        EXPECT_TRUE(std::isnan(r.re[2]) || std::isinf(r.re[2]));
    }
}

// Bailout is read by formula 0 only, Param by 19 and 30 only, StartFlag by 2, 4, 22 and 40 only;
// Flag2 by none.
TEST(PluginLibrary, EachFormulaReadsOnlyItsOwnInputs)
{
    // Collects entries 0 to Count of both arrays, then Count itself, so a change in length or in
    // any value shows up.
    auto orbit = [](int index, auto tweak) {
        Call r(index, {0.45, -0.3}, {0.2, 0.35}, 12);
        tweak(r.rec);
        r.call();
        std::vector<double> v(r.re.begin(), r.re.begin() + r.rec.Count + 1);
        v.insert(v.end(), r.im.begin(), r.im.begin() + r.rec.Count + 1);
        v.push_back(r.rec.Count);
        return v;
    };
    auto same = [](const std::vector<double> &a, const std::vector<double> &b) {
        // memcmp compares bits, so a NaN matches itself, while 0 and -0 differ.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    for (int index : AllIndexes()) {
        // Each tweak changes one input from its default; an unchanged result means the formula did
        // not read that input.
        const auto base = orbit(index, [](TPluginFormulaData &) {});
        const bool param = same(base, orbit(index, [](TPluginFormulaData &d) { d.Param = 1.0; }));
        const bool start = same(base, orbit(index, [](TPluginFormulaData &d) { d.StartFlag = 0; }));
        const bool bail = same(base, orbit(index, [](TPluginFormulaData &d) { d.Bailout = 0; }));
        const bool flag2 = same(base, orbit(index, [](TPluginFormulaData &d) { d.Flag2 = 123; }));
        EXPECT_EQ(param, index != 19 && index != 30) << index;
        EXPECT_EQ(start, index != 2 && index != 4 && index != 22 && index != 40) << index;
        EXPECT_EQ(bail, index != 0) << index;
        EXPECT_TRUE(flag2) << index;
    }
}

// Render threads call the library at the same time; each call keeps its own working values.
TEST(PluginLibrary, ConcurrentCallsMatchSerialOnes)
{
    struct Job {
        int index;
        std::complex<double> z;
        std::vector<double> re, im;
        int count;
    };
    // The jobs form one block of 36 points (a 6 by 6 grid) per formula, in AllIndexes order.
    constexpr std::size_t Points = 36;
    std::vector<Job> jobs;
    for (int index : AllIndexes())
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                jobs.push_back({index, {-1.4 + 0.55 * i, -1.3 + 0.5 * j}, {}, {}, 0});
    constexpr int MaxIter = 150;
    auto run = [](const Job &job) {
        // c is half the point, so every job has its own c.
        Call r(job.index, job.z, job.z * 0.5, MaxIter);
        r.call();
        return r;
    };
    // A serial run first gives the expected Count and orbit of each job.
    for (Job &job : jobs) {
        Call r = run(job);
        job.count = r.rec.Count;
        // Only entries 0 to Count are kept, and only those are compared later.
        job.re.assign(r.re.begin(), r.re.begin() + r.rec.Count + 1);
        job.im.assign(r.im.begin(), r.im.begin() + r.rec.Count + 1);
    }

    // The counter is atomic because all threads increment it at once.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // Eight threads each go through every job eight times.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int rep = 0; rep < 8; ++rep) {
                // All threads work on the same formula at about the same time, each on other
                // points.
                for (std::size_t k = 0; k < jobs.size(); ++k) {
                    // group depends on k alone, so all threads work on the same formula at about
                    // the same time. The offset t·5 + rep sends each thread to a different point;
                    // for example, at k = 0 and rep 0, thread 1 runs point 5 and thread 7 runs
                    // point 35.
                    const std::size_t group = k / Points, point = (k + t * 5 + rep) % Points;
                    const Job &job = jobs[group * Points + point];
                    const Call r = run(job);
                    // The first Count + 1 entries of both arrays, and Count itself, must match the
                    // serial run bit for bit.
                    if (r.rec.Count != job.count ||
                        std::memcmp(r.re.data(), job.re.data(), job.re.size() * sizeof(double)) ||
                        std::memcmp(r.im.data(), job.im.data(), job.im.size() * sizeof(double)))
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}
