/*
 * Holds the thirteen attractor maps, their type table and the routines that draw coefficients.
 * Each map builds a StepGuard before reading the point, computes in long double, and passes its
 * three results to StepGuard::Store. Store writes X, Y and Z only when the x87 status shows no
 * fault for the step, or when faults are masked. AttractorMapEntry indexes the table by type. The
 * set-up routines either draw coefficients directly or call SearchLyapunovDetailed, which redraws
 * coefficients and drives the type's map until one orbit passes its bound and exponent tests for
 * over 1000 steps.
 */
#include "engine/attractormaps.h"

#include "kernels/kernel.h"
#include "platform/numeric.h"

#include <cmath>

namespace {

using LD = long double;

// Stores the step's results unless its arithmetic faulted. All of a map's arithmetic is
// 80-bit (its sines and cosines included), so the x87 status word holds every fault of the
// step, the rounding of the results to 32 bits included. Its flags are sticky and normally
// clear: they are cleared (slow) only when a fault of earlier code is still set, and read
// (cheap) after the step.
constexpr uint16_t kX87Faults = 0x01 | 0x04 | 0x08; // invalid, zero divide, overflow

// Every map constructs one of these first and calls Store once, after all of its arithmetic.
struct StepGuard
{
    // False while the thread masks faults; then nothing is cleared or read, and Store always
    // writes.
    bool check;
    StepGuard() : check(!KernelFaultsMasked())
    {
        // The memory clobbers keep the loads of the point and coefficients after this.
        if (check) {
            uint16_t status;
            asm volatile("fnstsw %0" : "=m"(status) : : "memory");
            // The flags are cleared only when a fault from earlier code is still set, so a clean
            // status costs one read.
            if (status & kX87Faults)
                asm volatile("fnclex" : : : "memory");
        }
    }
    void Store(T3dFracData &d, LD x, LD y, LD z) const
    {
        // The narrowing to float is part of the step, so a result beyond the float range raises
        // the overflow flag before it is tested.
        float out[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        if (check) {
            uint16_t status;
            // Reading out makes the conversions happen before the status word is read.
            asm volatile("fnstsw %0" : "=m"(status) : "m"(out));
            if (status & kX87Faults)
                return; // the point keeps its old values
        }
        d.X = out[0];
        d.Y = out[1];
        d.Z = out[2];
    }
};

// Row and column are 1-based, as in T3dFracData::A; the value is widened to long double.
inline LD Co(const T3dFracData &d, int row, int k) { return d.A(row, k); }

} // namespace

long double AttractorSinCos(long double v)
{
    // Out-of-range arguments give the constant 1 instead of calling sinl and cosl.
    if (TrigOutOfRange(v))
        return 1.0L;
    return sinl(v) * cosl(v);
}

// ---- the maps ---------------------------------------------------------------------------

void AttractorMap1(T3dFracData &d, TAttractorRandom &random)
{
    const StepGuard g;
    // The random pick is weighted: r lies in [0, total), so row k is chosen with probability P_k /
    // total. With weights 1, 1, 2, 0, 0 and r = 2.5, the running sums are 1, 2 and 4, so row 3 is
    // chosen.
    LD total = 0;
    for (const TAttractorRow &row : d.Rows)
        total += row.P;
    const LD r = static_cast<LD>(random.Next()) * total;
    LD sum = 0;
    int i = 0;
    for (int k = 1; k <= 5; ++k) {
        sum += d.Rows[k - 1].P;
        if (r <= sum) {
            i = k;
            break;
        }
    }
    // i stays 0 only when no running sum reaches r, for example when a weight is not a number.
    if (i == 0)
        return; // no row taken: the point stays
    const LD x = d.X, y = d.Y, z = d.Z;
    g.Store(d, Co(d, i, 1) * x + Co(d, i, 2) * y + Co(d, i, 3) * z + Co(d, i, 4),
            Co(d, i, 5) * x + Co(d, i, 6) * y + Co(d, i, 7) * z + Co(d, i, 8),
            Co(d, i, 9) * x + Co(d, i, 10) * y + Co(d, i, 11) * z + Co(d, i, 12));
}

void AttractorMap2(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    // The product t is added to all three outputs. Output j reads coefficients j, j+3 and j+6 of
    // row 1.
    const LD t = x * y * z;
    g.Store(d, Co(d, 1, 1) * x + Co(d, 1, 4) * y + Co(d, 1, 7) * z + t + 0.0001L,
            Co(d, 1, 2) * x + Co(d, 1, 5) * y + Co(d, 1, 8) * z + t + 0.0001L,
            Co(d, 1, 3) * x + Co(d, 1, 6) * y + Co(d, 1, 9) * z + t + 0.0001L);
}

void AttractorMap3(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    auto q = [&](int n) {
        return Co(d, n, 1) + Co(d, n, 2) * x + Co(d, n, 3) * x * x + Co(d, n, 4) * x * y +
               Co(d, n, 5) * x * z + Co(d, n, 6) * y + Co(d, n, 7) * y * y + Co(d, n, 8) * y * z +
               Co(d, n, 9) * z + Co(d, n, 10) * z * z;
    };
    g.Store(d, q(1), q(2), q(3));
}

void AttractorMap4(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    const LD s = x * x + y * y + z * z;
    g.Store(d, Co(d, 1, 1) * x + Co(d, 1, 2) * y + Co(d, 1, 3) * z + Co(d, 1, 4) * s + 0.001L,
            Co(d, 1, 5) * x + Co(d, 1, 6) * y + Co(d, 1, 7) * z + Co(d, 1, 8) * s + 0.001L,
            Co(d, 1, 9) * x + Co(d, 1, 10) * y + Co(d, 1, 11) * z + Co(d, 1, 12) * s + 0.001L);
}

void AttractorMap5(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    // This map reads only S, not the point. part(1), part(4) and part(7) use coefficients 1..9 of
    // rows 1 and 2, the ones SetupLines draws.
    const LD s = d.S;
    auto part = [&](int k) {
        return sinl(Co(d, 1, k) * s) * cosl(Co(d, 1, k + 1) * s) + Co(d, 1, k + 2) * Co(d, 2, k + 2) +
               sinl(Co(d, 2, k) * s) * cosl(Co(d, 2, k + 1) * s);
    };
    g.Store(d, part(1), part(4), part(7));
}

void AttractorMap6(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    const LD xy = x * y, yz = y * z;
    g.Store(d, Co(d, 1, 1) * x + Co(d, 1, 4) * y + Co(d, 1, 7) * z + xy + yz + 0.001L,
            Co(d, 1, 2) * x + Co(d, 1, 5) * y + Co(d, 1, 8) * z + xy + yz + 0.001L,
            Co(d, 1, 3) * x + Co(d, 1, 6) * y + Co(d, 1, 9) * z + xy + yz + 0.001L);
}

void AttractorMap7(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    // The cross terms take summed pairs: 3 and 6 for x*y, 4 and 9 for x*z, 7 and 10 for y*z.
    auto m = [&](int n) {
        return Co(d, n, 1) + Co(d, n, 2) * x + Co(d, n, 5) * y + Co(d, n, 8) * z +
               (Co(d, n, 3) + Co(d, n, 6)) * x * y + (Co(d, n, 4) + Co(d, n, 9)) * x * z +
               (Co(d, n, 7) + Co(d, n, 10)) * y * z;
    };
    g.Store(d, m(1), m(2), m(3));
}

void AttractorMap8(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    // AttractorSinCos caps the trig term at 1 for arguments the processor cannot reduce. Maps 9,
    // 10 and 13 call sinl and cosl directly.
    g.Store(d, Co(d, 1, 1) * x + Co(d, 1, 4) * y + Co(d, 1, 7) * z + AttractorSinCos(x) + 0.0001L,
            Co(d, 1, 2) * x + Co(d, 1, 5) * y + Co(d, 1, 8) * z + AttractorSinCos(y) + 0.0001L,
            Co(d, 1, 3) * x + Co(d, 1, 6) * y + Co(d, 1, 9) * z + AttractorSinCos(z) + 0.0001L);
}

void AttractorMap9(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    const LD sx = sinl(x), cy = cosl(y);
    g.Store(d, Co(d, 1, 1) * sx + Co(d, 1, 4) * cy + Co(d, 1, 7) * z + 0.0001L,
            Co(d, 1, 2) * sx + Co(d, 1, 5) * cy + Co(d, 1, 8) * z + 0.0001L,
            Co(d, 1, 3) * sx + Co(d, 1, 6) * cy + Co(d, 1, 9) * z + 0.0001L);
}

void AttractorMap10(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    g.Store(d, Co(d, 1, 1) * x * sinl(x) + Co(d, 1, 4) * y * sinl(y) + Co(d, 1, 7) * z * sinl(z) + 0.0001L,
            Co(d, 1, 2) * x * cosl(x) + Co(d, 1, 5) * y * cosl(y) + Co(d, 1, 8) * z * cosl(z) + 0.0001L,
            Co(d, 1, 3) * x + Co(d, 1, 6) * y + Co(d, 1, 9) * z + 0.0001L);
}

void AttractorMap11(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    // Unlike map 3, this map has no constant coefficient; each output is nine terms plus 0.0001.
    auto r = [&](int n) {
        return Co(d, n, 1) * x + Co(d, n, 2) * x * x + Co(d, n, 3) * x * y + Co(d, n, 4) * x * z +
               Co(d, n, 5) * y + Co(d, n, 6) * y * y + Co(d, n, 7) * y * z + Co(d, n, 8) * z +
               Co(d, n, 9) * z * z + 0.0001L;
    };
    g.Store(d, r(1), r(2), r(3));
}

void AttractorMap12(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    const LD xy = x * y, yz = y * z;
    g.Store(d, Co(d, 1, 1) * x + Co(d, 1, 4) * y + Co(d, 1, 7) * z + xy + yz + AttractorSinCos(x) + 0.001L,
            Co(d, 1, 2) * x + Co(d, 1, 5) * y + Co(d, 1, 8) * z + xy + yz + AttractorSinCos(y) + 0.001L,
            Co(d, 1, 3) * x + Co(d, 1, 6) * y + Co(d, 1, 9) * z + xy + yz + AttractorSinCos(z) + 0.001L);
}

void AttractorMap13(T3dFracData &d, TAttractorRandom &)
{
    const StepGuard g;
    const LD x = d.X, y = d.Y, z = d.Z;
    const LD t = x * y * z;
    // This map uses rows 1 to 3. Each output's linear part is scaled by the cosine of its own
    // coordinate.
    g.Store(d, cosl(x) * (Co(d, 1, 1) * x + Co(d, 1, 2) * y + Co(d, 1, 3) * z) + Co(d, 1, 4) * t + 0.0001L,
            cosl(y) * (Co(d, 2, 1) * x + Co(d, 2, 2) * y + Co(d, 2, 3) * z) + Co(d, 2, 4) * t + 0.0001L,
            cosl(z) * (Co(d, 3, 1) * x + Co(d, 3, 2) * y + Co(d, 3, 3) * z) + Co(d, 3, 4) * t + 0.0001L);
}

// ---- the table --------------------------------------------------------------------------

const TAttractorMapEntry AttractorMapTable[kAttractorTypeCount] = {
    {1, -1, 1, 2, &AttractorMap1, &SetupIFS, "01. IFS"},
    {2, -2, 2, 4, &AttractorMap2, &SearchLyapunov, "02. X + Y + Z + X*Y*Z"},
    {3, -2, 2, 4, &AttractorMap3, &SearchLyapunov, "03. X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z"},
    {4, -2, 2, 4, &AttractorMap4, &SearchLyapunov, "04. X + Y + Z + X*X * Y*Y * Z*Z"},
    {5, -2, 2, 4, &AttractorMap5, &SetupLines, "05. Strange lines"},
    {6, -2, 2, 4, &AttractorMap6, &SearchLyapunov, "06. X + Y + Z + X*Y + Y*Z"},
    {7, -2, 2, 4, &AttractorMap7, &SearchLyapunov, "07. X + X*Y + X*Z + Y + Y*X + Y*Z + Z + Z*X + Z*Y"},
    {8, -4, 4, 8, &AttractorMap8, &SearchLyapunov, "08. X + Y + Z + Sin*Cos"},
    {9, -2, 2, 4, &AttractorMap9, &SearchLyapunov, "09. Sin(X) + Cos(Y) + Z"},
    {10, -2, 2, 4, &AttractorMap10, &SearchLyapunov, "10. X*Sin(X) + Y*Sin(Y) + Z*Sin(Z)"},
    {11, -2, 2, 4, &AttractorMap11, &SearchLyapunov, "11. X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z"},
    {12, -2, 2, 4, &AttractorMap12, &SearchLyapunov, "12. X + Y + Z + X*Y + Y*Z + Sin*Cos"},
    {13, -2, 2, 4, &AttractorMap13, &SearchLyapunov, "13. X*Cos + Y*Cos + Z*Cos + X*Y*Z"},
};

const TAttractorMapEntry *AttractorMapEntry(int32_t type)
{
    // Types are 1-based, so type 0 and anything past 13 give nullptr.
    if (type < 1 || type > kAttractorTypeCount)
        return nullptr;
    return &AttractorMapTable[type - 1];
}

// ---- set-up routines --------------------------------------------------------------------

bool SetupIFS(T3dFracData &d, TAttractorRandom &random)
{
    // The weights fall in [0, 1) and every coefficient in [-0.5, 0.5).
    for (TAttractorRow &row : d.Rows)
        row.P = static_cast<float>(random.Next());
    for (TAttractorRow &row : d.Rows)
        for (float &a : row.A)
            a = static_cast<float>(random.Next() - 0.5);
    return true;
}

bool SetupLines(T3dFracData &d, TAttractorRandom &random)
{
    // Only coefficients 1..9 of rows 1 and 2 are drawn; the rest keep their values.
    for (int row = 1; row <= 2; ++row)
        for (int k = 1; k <= 9; ++k)
            d.A(row, k) = static_cast<float>(random.Next() * 0.5 - 0.25);
    return true;
}

bool SearchLyapunov(T3dFracData &d, TAttractorRandom &random)
{
    return SearchLyapunovDetailed(d, random).Found;
}

TLyapunovSearch SearchLyapunovDetailed(T3dFracData &d, TAttractorRandom &random, int32_t maxPasses)
{
    TLyapunovSearch result;
    const TAttractorMapFunc map = d.MapRoutine;
    // Without a map routine the default result is returned: not found, zero passes.
    if (!map)
        return result;
    auto norm1 = [&d]() -> LD { return fabsl(d.X) + fabsl(d.Y) + fabsl(d.Z); };

    // n counts the steps accepted for the current coefficients; n == 0 means a fresh draw at the
    // next pass.
    int32_t n = 0;
    LD L = 0, sum = 0;
    LD nb[3] = {0.001L, 0.001L, 0.001L};
    int32_t pass = 0;
    for (; pass < maxPasses; ++pass) {
        if (n == 0) {
            // All 70 coefficients are drawn in [-1.5, 1.5).
            for (TAttractorRow &row : d.Rows)
                for (float &a : row.A)
                    a = static_cast<float>((random.Next() * 3000 - 1500) * 0.001);
            d.X = d.Y = d.Z = 0.001f;
            L = 0;
            bool escaped = false;
            // The warm-up runs 1001 steps. Coefficients whose point reaches a 1-norm above 1000
            // are dropped at the cost of one pass, and n stays 0 so the next pass draws again.
            for (int i = 0; i < 1001; ++i) {
                map(d, random);
                if (norm1() > 1000) {
                    escaped = true;
                    break;
                }
            }
            if (escaped)
                continue;
        }
        map(d, random);
        ++n;
        if (n == 1) {
            sum = 0;
            nb[0] = nb[1] = nb[2] = 0.001L;
        }
        // p is the main orbit's new point. The neighbour nb is swapped into d because the map
        // works only on d.
        const float p[3] = {d.X, d.Y, d.Z};
        d.X = static_cast<float>(nb[0]);
        d.Y = static_cast<float>(nb[1]);
        d.Z = static_cast<float>(nb[2]);
        map(d, random);
        // An escaping neighbour discards the coefficients; the next pass draws new ones.
        if (norm1() > 1000) {
            n = 0;
            continue;
        }
        const LD ex = static_cast<LD>(d.X) - p[0], ey = static_cast<LD>(d.Y) - p[1],
                 ez = static_cast<LD>(d.Z) - p[2];
        // Identical images give L = 0, which the test below rejects after the second step. d
        // already equals p here.
        if (ex == 0 && ey == 0 && ez == 0) {
            L = 0;
        } else {
            // The neighbour is moved back along the separation to about 3.16e-6 from p, i.e.
            // 1/sqrt(1e11). A step that keeps that distance gives w about 1 and adds log10(w) near
            // 0, so an orbit whose separation does not grow has L near 0.
            const LD w = (ex * ex + ey * ey + ez * ez) * 1e11L + 1e-10L;
            const LD root = sqrtl(w);
            nb[0] = p[0] + ex / root;
            nb[1] = p[1] + ey / root;
            nb[2] = p[2] + ez / root;
            d.X = p[0];
            d.Y = p[1];
            d.Z = p[2];
            sum += log10l(w);
            L = 0.721348L * sum / n;
        }
        // The coefficients are dropped in three cases. L is exactly 0 after step two. Past step
        // 100, L lies outside [0.01, 1], which a NaN fails too. Or the point's 1-norm is above 1e6
        // or not a number.
        if ((L == 0 && n > 2) || (n > 100 && !(L >= 0.01L && L <= 1)) || !(norm1() <= 1000000))
            n = 0;
        // The pass is counted before the break, so Passes includes the pass that succeeded.
        if (n > 1000) {
            ++pass;
            break;
        }
    }
    result.Passes = pass;
    result.Steps = n;
    result.Exponent = L;
    result.Found = !(n == 0 || L == 0);
    return result;
}
