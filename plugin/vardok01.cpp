// vardok01: fifty escape-time formulas of the complex plane behind the exports _formula and
// _total.
//
// Every routine follows one scheme: a start value from the record's z, then a loop that counts,
// tests, records the orbit and takes one step, and a common ending that records and writes back
// the last point. All working values live on the stack of the call, so render threads may call
// _formula at the same time.
//
// Arithmetic is written out exactly as the formulas define it (built with -ffp-contract=off):
// complex division is a * conj(b) / |b|^2 without a guard, a real constant k takes part as k + 0i,
// and every expression is evaluated left to right as the formula writes it.
#include "plugin/vardok01.h"

#include <cmath>

// extern "C" keeps the names _formula and _total unmangled, and default visibility keeps them
// exported even when the library is built with hidden visibility.
#define VARDOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---------------------------------------------------------------------------------------------
// Complex values

struct Cx {
    // Cx has no constructor, so a Cx declared without an initializer, as in Powers, holds
    // indeterminate parts until it is assigned.
    double re;
    double im;
};

// Lifts a real constant to k + 0i; every mixed operator below goes through it, so the zero
// imaginary part takes part in the full complex formulas.
constexpr Cx R(double k)
{
    return {k, 0.0};
}

inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator-(Cx a) { return {-a.re, -a.im}; }
// Each part is rounded on its own, and with contraction off no fused multiply-add merges the two
// products of a part.
inline Cx operator*(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

inline Cx operator/(Cx a, Cx b)
{
    // m is |b|^2 with no guard: b = 0 makes both numerators 0 for any finite a, so both parts are
    // 0/0 = NaN. Example: (1 + 0i) / (0 + 1i) has m = 1, re = (0 + 0) / 1 = 0, im = (0 * 0 - 1 *
    // 1) / 1 = -1.
    const double m = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / m, (a.im * b.re - a.re * b.im) / m};
}

// A real constant stands for k + 0i.
inline Cx operator+(Cx a, double k) { return a + R(k); }
inline Cx operator-(Cx a, double k) { return a - R(k); }
// k * b is (k + 0i) * b = {k b.re - 0 b.im, k b.im + 0 b.re}, so an infinite part of b turns the
// other part into NaN (0 * inf), unlike a plain scaling.
inline Cx operator*(double k, Cx b) { return R(k) * b; }
// Divides through |k + 0i|^2 = k * k: (3 + 3i) / 3 gives m = 9, re = (9 + 0) / 9 = 1 and im = (9 -
// 0) / 9 = 1. The result may differ in the last bit from a.re / k, and k = 0 gives NaN parts.
inline Cx operator/(Cx a, double k) { return a / R(k); }
// Used for the 1 / z and 1 / c of an inverted record: 1 / (0 + 1i) = 0 - 1i, and 1 / (0 + 0i)
// gives NaN parts.
inline Cx operator/(double k, Cx b) { return R(k) / b; }

// Powers of z by repeated multiplication, all from the same z.
struct Powers {
    Cx z1, z2, z3, z4, z5, z6, z7, z8, z9, z11, z12, z13;

    // top sets how far the chain goes: below 4 only z1 to z3 are set, 4 and 5 add z4 and z5, 6 to
    // 10 add z6 to z9, and 11 and above add z11 to z13; there is no z10. Members past the level
    // stay indeterminate, so a step body may read only the powers that its NewtonStep level fills.
    Powers(Cx z, int top)
    {
        z1 = z;
        // The products follow a fixed chain (z4 = z2 * z2, z6 = z4 * z2, z8 = z4 * z4, z11 = z8 *
        // z2 * z), and the rounding of each power follows that chain; reordering it changes the
        // low bits of every formula.
        z2 = z * z;
        z3 = z2 * z;
        if (top < 4)
            return;
        z4 = z2 * z2;
        z5 = z4 * z;
        if (top < 6)
            return;
        z6 = z4 * z2;
        z7 = z6 * z;
        z8 = z4 * z4;
        z9 = z8 * z;
        if (top < 11)
            return;
        z11 = z8 * z2 * z;
        z12 = z8 * z4;
        z13 = z12 * z;
    }
};

// ---------------------------------------------------------------------------------------------
// Real functions and clamps

constexpr double LargeClamp = 50.0;
constexpr double SmallClamp = 1e-25;

enum class Clamp {
    Large, // |v| > 50 becomes +-50
    Small  // |v| < 1e-25 becomes +-1e-25; 0 and -0 both become -1e-25
};

// One clamp rule on one part of a complex argument; NaN passes unchanged.
inline void ClampPart(double &v, Clamp rule)
{
    // Both tests are strict: a part of exactly 50 or 1e-25 in magnitude stays as it is, an
    // infinity becomes +-50 under the Large rule, and NaN fails every comparison and passes. Every
    // caller applies Large before Small to a part.
    if (rule == Clamp::Large) {
        if (std::fabs(v) > LargeClamp)
            v = v > 0 ? LargeClamp : -LargeClamp;
    } else {
        if (std::fabs(v) < SmallClamp)
            v = v > 0 ? SmallClamp : -SmallClamp;
    }
}

// Sine and cosine of a finite argument of magnitude 2^63 or more give 0 and 1.
constexpr double TrigLimit = 9223372036854775808.0;

inline double Sin(double x)
{
    // A finite argument of 2^63 or more in magnitude skips the library, so Sin(1e19) = 0 and
    // Cos(1e19) = 1. Infinities and NaN still go to std::sin and std::cos and give NaN.
    return std::isfinite(x) && std::fabs(x) >= TrigLimit ? 0.0 : std::sin(x);
}

inline double Cos(double x)
{
    return std::isfinite(x) && std::fabs(x) >= TrigLimit ? 1.0 : std::cos(x);
}

struct Hyperbolic {
    double ch, sh;
};

inline Hyperbolic HyperbolicOf(double y)
{
    // cosh and sinh come from one exp: for y = 1, e = 2.718..., ch = 1.543... and sh = 1.175....
    // Every caller clamps y to at most 50 in magnitude, so e and 1/e stay finite. A y clamped to
    // +-1e-25 makes e round to exactly 1, hence ch = 1 and sh = 0.
    const double e = std::exp(y);
    return {(1.0 / e + e) * 0.5, (e - 1.0 / e) * 0.5};
}

// ---------------------------------------------------------------------------------------------
// The five complex functions

struct SinCos {
    Cx zsin, zcos;
};

// zsin and zcos of z; only the copy of Im z that feeds the hyperbolic factors is clamped.
inline SinCos PluginSinCos(Cx z)
{
    double y = z.im;
    // For z = 0, y becomes -1e-25, ch = 1 and sh = 0, so zsin is 0 and zcos is 1, each with a zero
    // imaginary part.
    ClampPart(y, Clamp::Large);
    ClampPart(y, Clamp::Small);
    const Hyperbolic h = HyperbolicOf(y);
    const double s = Sin(z.re), c = Cos(z.re);
    // zsin = sin x cosh y + i cos x sinh y and zcos = cos x cosh y - i sin x sinh y, built from
    // one Sin, one Cos and one exp.
    return {{s * h.ch, c * h.sh}, {c * h.ch, -s * h.sh}};
}

// tan z from clamped copies of both parts.
inline Cx PluginTan(Cx z)
{
    // These are copies, so the caller's z is unchanged. A part past 50 in magnitude is taken as
    // +-50, so the tangent of 80 + 0i is computed as the tangent of 50 with a tiny imaginary part.
    double x = z.re, y = z.im;
    ClampPart(x, Clamp::Large);
    ClampPart(x, Clamp::Small);
    ClampPart(y, Clamp::Large);
    ClampPart(y, Clamp::Small);
    const Hyperbolic h = HyperbolicOf(y);
    const double s = Sin(x), c = Cos(x);
    const Cx num{s * h.ch, c * h.sh};
    const Cx den{c * h.ch, -s * h.sh};
    // sin z / cos z through the unguarded division; a denominator with both parts zero gives NaN
    // parts.
    return num / den;
}

// e^z; z keeps its clamped parts.
inline Cx PluginExp(Cx &z)
{
    // z is a reference: the caller's z leaves with its parts clamped to +-50 and no Small rule, so
    // a zero part stays zero. Example: z = 100 + 0i becomes 50 + 0i, and the result is e^50 (about
    // 5.18e21) + 0i.
    ClampPart(z.im, Clamp::Large);
    ClampPart(z.re, Clamp::Large);
    const double e = std::exp(z.re);
    return {Cos(z.im) * e, Sin(z.im) * e};
}

// sin z; z keeps its clamped parts.
inline Cx PluginSin(Cx &z)
{
    // Both rules on both parts, in place: z = 0 leaves as -1e-25 - 1e-25i, and the result is
    // -1e-25 + 0i, since sinh of -1e-25 comes out as 0.
    ClampPart(z.im, Clamp::Large);
    ClampPart(z.re, Clamp::Large);
    ClampPart(z.im, Clamp::Small);
    ClampPart(z.re, Clamp::Small);
    const Hyperbolic h = HyperbolicOf(z.im);
    return {Sin(z.re) * h.ch, Cos(z.re) * h.sh};
}

// cos z; z keeps its clamped parts.
inline Cx PluginCos(Cx &z)
{
    // The Large rule only, in place. With Im z = 0, exp(0) = 1 makes ch = 1 and sh = 0 exactly, so
    // a real z gives cos x with a zero imaginary part.
    ClampPart(z.im, Clamp::Large);
    ClampPart(z.re, Clamp::Large);
    const Hyperbolic h = HyperbolicOf(z.im);
    return {Cos(z.re) * h.ch, -Sin(z.re) * h.sh};
}

// Sine and cosine terms scaled by 1 / k, with 1e-15 added to their real parts first.
inline SinCos Scaled(SinCos t, double k)
{
    // 1e-15 is added to the real part only (as 1e-15 + 0i); then both terms go through the complex
    // division by k + 0i. k = 0, as a record Param of 0 gives, makes both terms NaN, and the next
    // Band test ends the loop.
    return {(t.zsin + 1e-15) / k, (t.zcos + 1e-15) / k};
}

// ---------------------------------------------------------------------------------------------
// The iteration scheme

enum class Test {
    Bailout, // go on while Bailout > |z|^2
    Upper,   // go on while d < 1e20
    Band     // go on while 1e-25 < d < 1e20
};

// These read the record as _formula left it, that is, after z and c have been inverted when Invert
// is set.
inline Cx RecordZ(const TPluginFormulaData *r) { return {r->ZRe, r->ZIm}; }
inline Cx RecordC(const TPluginFormulaData *r) { return {r->CRe, r->CIm}; }

// Runs the loop from the start value z with the formula's step. The record's Count counts as the
// loop runs; entries 1..Count of the arrays receive z(0)..z(Count - 1); the last point is also
// written back into ZRe, ZIm. Count never exceeds MaxIter + 1 (1 when MaxIter <= 0).
template <Test test, class Step>
void Iterate(TPluginFormulaData *r, Cx z, Step step)
{
    // Bailout, MaxIter and the orbit pointers are read once. Only Count, the orbit entries and, at
    // the end, ZRe and ZIm are written.
    const double bailout = r->Bailout;
    const std::int64_t maxIter = r->MaxIter;
    double *const orbitRe = r->OrbitRe;
    double *const orbitIm = r->OrbitIm;
    // d starts at 1, which lies inside both the Upper and the Band limits, so the first pass never
    // stops on the step test.
    double d = 1.0;
    std::int64_t count = r->Count;
    for (;;) {
        // Count is bumped and stored before any test, so the pass that stops the loop is counted
        // too. Trace with MaxIter = 2 and a large bailout: passes k = 0 and 1 store z0 at entry 1
        // and z1 at entry 2; at k = 2, count becomes 3 and the loop breaks, then z2 goes to entry
        // 3, giving Count = 3. With MaxIter <= 0, Count ends at 1 and entry 1 holds z0.
        const std::int64_t k = count++;
        r->Count = static_cast<std::int32_t>(count);
        if (k >= maxIter)
            break;
        if constexpr (test == Test::Bailout) {
            // The test is negated so that a NaN |z|^2 stops the loop just as an escaped point
            // does; it runs before the point is recorded.
            if (!(bailout > z.re * z.re + z.im * z.im))
                break;
        } else if constexpr (test == Test::Upper) {
            if (!(d < 1e20))
                break;
        } else {
            // A step of squared length at most 1e-25 (a move of about 3.2e-13 or less) stops as
            // converged, and 1e20 or more (a move of 1e10) stops as escaped. A NaN or infinite d
            // fails too, so a division by zero in a step ends the loop on the next pass.
            if (!(1e-25 < d && d < 1e20))
                break;
        }
        // Entries are 1-based: the index is count, which reaches MaxIter + 1 at the final store,
        // and entry 0 is never written here.
        orbitRe[count] = z.re;
        orbitIm[count] = z.im;
        const Cx prev = z;
        z = step(z);
        // d is the squared length of the step just taken: a step from 1 + 0i to 1 + 1e-13i gives d
        // = 1e-26, below 1e-25, so the next pass stops. Bailout formulas skip this, since their
        // test never reads d.
        if constexpr (test != Test::Bailout) {
            const double dx = z.re - prev.re, dy = z.im - prev.im;
            d = dx * dx + dy * dy;
        }
    }
    // The point that ended the loop is stored here, so entry Count of each array and ZRe, ZIm all
    // hold that same last point.
    orbitRe[count] = z.re;
    orbitIm[count] = z.im;
    r->ZRe = z.re;
    r->ZIm = z.im;
}

// Newton-type step z - N / D (+ c) with the sine and cosine terms of z, optionally scaled.
template <int top, class Body>
auto NewtonStep(Body body)
{
    // Each pass computes the powers up to top and the sine and cosine terms of the current z once
    // and hands both to the formula's body; body is captured by copy.
    return [body](Cx z) {
        const Powers p(z, top);
        return body(p, PluginSinCos(z));
    };
}

template <int top, class Body>
auto ScaledNewtonStep(double k, Body body)
{
    // Works as NewtonStep does, but the terms go through Scaled with k, which is fixed when the
    // step is built (0.1 or the record's Param).
    return [k, body](Cx z) {
        const Powers p(z, top);
        return body(p, Scaled(PluginSinCos(z), k));
    };
}

// ---------------------------------------------------------------------------------------------
// Quadratic, phoenix and nova formulas

void PluginFormula00(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Bailout>(r, RecordZ(r), [c](Cx z) {
        // z^2 + c written out, with x*y + x*y for 2xy. This is the only routine with the Bailout
        // test; it stops once |z|^2 is no longer below Bailout.
        const double x = z.re, y = z.im;
        return Cx{x * x - y * y + c.re, x * y + x * y + c.im};
    });
}

void PluginFormula01(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // The same map with no radius: Upper stops only when a single step moves z by 1e10 or more,
    // when MaxIter is reached, or on NaN.
    Iterate<Test::Upper>(r, RecordZ(r), [c](Cx z) { return z * z + c; });
}

// Twister weed: relaxed Newton step for z^3 - 1 with the fixed factor e^z(0).
void PluginFormula05(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Cx z = RecordZ(r);
    // PluginExp clamps z in place, so e is e^z(0) of the clamped start, and the loop also starts
    // from the clamped z.
    const Cx e = PluginExp(z);
    Iterate<Test::Band>(r, z, [c, e](Cx z) {
        const Cx z2 = z * z, z3 = z2 * z;
        // Evaluated left to right: (e * (z^3 - 1)) / (3 z^2), subtracted from z, then c added. z =
        // 0 divides by 0 + 0i, and the NaN step ends the loop.
        return z - e * (z3 - 1.0) / (3.0 * z2) + c;
    });
}

void PluginFormula06(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), [c](Cx z) {
        // arg is a copy, so the clamp inside PluginCos never reaches the z that the loop carries.
        Cx arg = z;
        const Cx w = c / PluginCos(arg);
        // (c / cos z)^2, with no c added afterwards.
        return w * w;
    });
}

// Ushiki phoenix: two half-steps per pass, p remembers the previous pass's first half-step.
void PluginFormula07(TPluginFormulaData *r)
{
    const Cx z0 = RecordZ(r);
    const Cx c0 = RecordC(r);
    // z(0) and c are both given a quarter turn: {-im, re} is i times the value, so 1 + 2i becomes
    // -2 + 1i.
    const Cx c{-c0.im, c0.re};
    Cx p{0.0, 0.0};
    // p is captured by reference, so the step carries state from pass to pass within this one
    // Iterate call; the first pass uses p = 0.
    Iterate<Test::Upper>(r, Cx{-z0.im, z0.re}, [c, &p](Cx z) {
        const Cx t = z * z - 0.5 * z + c;
        // The second half-step uses this pass's first half-step t and p, the first half-step of
        // the previous pass; then p takes t.
        const Cx next = t * t - 0.5 * p + c;
        p = t;
        return next;
    });
}

void PluginFormula08(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Cx z = RecordZ(r);
    // The loop starts from sin z(0) after z(0) has been clamped in place: z(0) = 0 gives a start
    // of -1e-25 + 0i.
    const Cx start = PluginSin(z);
    Iterate<Test::Band>(r, start, [c](Cx z) {
        const Cx z2 = z * z, z3 = z2 * z, z4 = z2 * z2;
        return z - (z4 - z) / (4.0 * z3 - 1.0) + c;
    });
}

void PluginFormula09(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Cx z = RecordZ(r);
    // The same start as routine 08; here the denominator is 4z^3 - z.
    const Cx start = PluginSin(z);
    Iterate<Test::Band>(r, start, [c](Cx z) {
        const Cx z2 = z * z, z3 = z2 * z, z4 = z2 * z2;
        return z - (z4 - z) / (4.0 * z3 - z) + c;
    });
}

void PluginFormula10(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // The start adds 1 to the real part only. z(0) = -1 starts at 0, where 3z^2 - z is 0, so the
    // first step is NaN.
    Iterate<Test::Band>(r, RecordZ(r) + 1.0, [c](Cx z) {
        const Cx z2 = z * z, z3 = z2 * z;
        return z - (z3 - 1.0) / (3.0 * z2 - z) + c;
    });
}

void PluginFormula11(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r) + 1.0, [c](Cx z) {
        const Cx z2 = z * z, z3 = z2 * z, z4 = z2 * z2;
        return z - (z4 - 1.0) / (4.0 * z3 - z) + c;
    });
}

// ---------------------------------------------------------------------------------------------
// Newton-type formulas with sine and cosine terms

void PluginFormula02(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // StartFlag 0 starts at z(0) + 1; any other value starts at z(0) itself.
    const Cx z0 = r->StartFlag == 0 ? RecordZ(r) + 1.0 : RecordZ(r);
    Iterate<Test::Band>(r, z0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z4 - p.z3 - p.z2 - z - c * t.zsin - t.zsin;
        const Cx d = 4.0 * p.z3 - 3.0 * p.z2 - 2.0 * z - t.zcos;
        return z - n / d + c;
    }));
}

void PluginFormula03(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // The terms are scaled by the fixed 0.1 through Scaled; c enters both numerator and
    // denominator, and nothing is added after the quotient.
    Iterate<Test::Band>(r, RecordZ(r), ScaledNewtonStep<4>(0.1, [c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z4 - p.z3 - p.z2 - z * t.zsin - c;
        const Cx d = 4.0 * p.z3 - 3.0 * p.z2 - 2.0 * z - z * t.zcos - c;
        return z - n / d;
    }));
}

void PluginFormula04(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // StartFlag 0 ignores z(0) and starts at 1 + 0i.
    const Cx z0 = r->StartFlag == 0 ? R(1.0) : RecordZ(r);
    Iterate<Test::Band>(r, z0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx n = p.z5 + p.z4 - p.z3 * t.zsin + c;
        const Cx d = 5.0 * p.z4 + 4.0 * p.z3 - 2.0 * p.z2 * t.zcos + c;
        return p.z1 - n / d;
    }));
}

void PluginFormula18(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // Start -z(0) / 3: the sign is applied first, then the division by 3 + 0i.
    Iterate<Test::Band>(r, -RecordZ(r) / 3.0, NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 + p.z2 * c - z + c - t.zsin;
        const Cx d = 3.0 * p.z2 + 2.0 * c * z - 1.0 - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula19(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // The scale k is the record's Param, read once when the step is built.
    Iterate<Test::Band>(r, -RecordZ(r) / 3.0,
                        ScaledNewtonStep<3>(r->Param, [c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 + c * p.z2 + z + c - t.zsin;
        const Cx d = 3.0 * p.z2 + 2.0 * c * z - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula20(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r) / 2.0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z4 - p.z3 * c - z - t.zsin;
        const Cx d = 4.0 * p.z3 - 3.0 * p.z2 * c - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula21(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // Start (-1) / (3 z(0)). z(0) = 0 gives a NaN start, the first step stays NaN, and the loop
    // ends on the second pass with Count = 2.
    Iterate<Test::Band>(r, -1.0 / (3.0 * RecordZ(r)), [c](Cx z) {
        const Powers p(z, 3);
        const SinCos t = PluginSinCos(z);
        // tan z is computed on each pass besides the sine and cosine terms, each with its own
        // clamps on copies of z.
        const Cx tanz = PluginTan(z);
        const Cx n = p.z3 * c + p.z2 + z + c - t.zsin;
        const Cx d = 3.0 * p.z2 * c + 2.0 * z + 1.0 + tanz - t.zcos;
        return z - n / d;
    });
}

void PluginFormula22(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // StartFlag 0 starts at -0.5 + 0i.
    const Cx z0 = r->StartFlag == 0 ? R(-0.5) : RecordZ(r);
    Iterate<Test::Band>(r, z0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z4 * c + p.z3 * c + z + c - t.zsin;
        const Cx d = 4.0 * p.z3 * c + 3.0 * p.z2 * c + 1.0 - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula23(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // Start (-0.5) / z(0), the real constant lifted to -0.5 + 0i.
    Iterate<Test::Band>(r, -0.5 / RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z4 * c + p.z3 + z + c - t.zsin;
        const Cx d = 4.0 * p.z3 * c + 3.0 * p.z2 - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula24(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -RecordZ(r) / 3.0, NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 + p.z2 * c + c - t.zsin;
        const Cx d = 3.0 * p.z2 + 2.0 * z * c - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula25(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -RecordZ(r) / 2.0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx n = p.z4 + p.z3 * c + c - t.zsin;
        const Cx d = 4.0 * p.z3 + 3.0 * p.z2 * c - t.zcos;
        return p.z1 - n / d;
    }));
}

void PluginFormula26(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // Evaluated left to right: (-3 z(0)) / 5.
    Iterate<Test::Band>(r, -3.0 * RecordZ(r) / 5.0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx n = p.z5 + p.z4 * c + c - t.zsin;
        const Cx d = 5.0 * p.z4 + 4.0 * p.z3 * c - t.zcos;
        return p.z1 - n / d;
    }));
}

void PluginFormula27(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -5.0 * RecordZ(r) / 7.0, NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx n = p.z7 + p.z6 * c + c - t.zsin;
        const Cx d = 7.0 * p.z6 + 6.0 * p.z5 * c - t.zcos;
        return p.z1 - n / d;
    }));
}

void PluginFormula28(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -7.0 * RecordZ(r) / 9.0, NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx n = p.z9 + p.z8 * c + c - t.zsin;
        const Cx d = 9.0 * p.z8 + 8.0 * p.z7 * c - t.zcos;
        return p.z1 - n / d;
    }));
}

void PluginFormula29(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -11.0 * RecordZ(r) / 13.0,
                        NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx n = p.z9 + p.z8 * c + c - t.zsin;
        const Cx d = 13.0 * p.z8 + 12.0 * p.z7 * c - t.zcos;
        return p.z1 - n / d;
    }));
}

void PluginFormula30(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -7.0 * RecordZ(r) / 9.0,
                        ScaledNewtonStep<6>(r->Param, [c](const Powers &p, SinCos t) {
        const Cx n = p.z9 + p.z8 * c + c - t.zsin;
        const Cx d = 9.0 * p.z8 + 8.0 * p.z7 * c - t.zcos;
        return p.z1 - n / d;
    }));
}

void PluginFormula31(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -3.0 * RecordZ(r) / 5.0, NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 + p.z4 * c + z + c - t.zsin;
        const Cx d = 5.0 * p.z4 + 4.0 * p.z3 * c + 1.0 - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula32(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -2.0 * RecordZ(r) / 3.0, NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z6 + p.z5 * c + z + c - t.zsin;
        const Cx d = 6.0 * p.z5 + 5.0 * p.z4 * c - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula33(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -5.0 * RecordZ(r) / 7.0, NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z7 + p.z6 * c + z + c - t.zsin;
        const Cx d = 7.0 * p.z6 + 6.0 * p.z5 * c + 1.0 - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula34(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, -7.0 * RecordZ(r) / 9.0, NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z9 + p.z8 * c + z + c - t.zsin;
        const Cx d = 9.0 * p.z8 + 8.0 * p.z7 * c + 1.0 - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula35(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // The only routine at level 13, which fills z11 to z13 for its body.
    Iterate<Test::Band>(r, -11.0 * RecordZ(r) / 13.0,
                        NewtonStep<13>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z13 + p.z12 * c - z - t.zsin;
        const Cx d = 13.0 * p.z12 + 12.0 * p.z11 * c - t.zcos;
        return z - n / d;
    }));
}

void PluginFormula36(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 - p.z3 - p.z2 * t.zsin - z - t.zsin;
        const Cx d = 5.0 * p.z3 - p.z3 - p.z2 * t.zcos - 1.0 - t.zcos;
        return z - n / d + c;
    }));
}

void PluginFormula37(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 - p.z3 - p.z2 * t.zsin - z - t.zsin;
        const Cx d = 4.0 * p.z3 - p.z4 - p.z2 * t.zcos - 1.0 - t.zcos;
        return z - n / d + c;
    }));
}

void PluginFormula38(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 - p.z4 - p.z3 * t.zsin - z - t.zsin;
        const Cx d = 5.0 * p.z5 - 4.0 * p.z3 - p.z3 * t.zcos - 1.0 - t.zcos;
        return z - n / d + c;
    }));
}

void PluginFormula39(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 - p.z2 - z * t.zsin;
        const Cx d = 3.0 * p.z2 - 2.0 * z - z * t.zcos;
        return z - n / d + c;
    }));
}

void PluginFormula40(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    // StartFlag 0 starts at z(0) + 1, as in routine 02.
    const Cx z0 = r->StartFlag == 0 ? RecordZ(r) + 1.0 : RecordZ(r);
    Iterate<Test::Band>(r, z0, NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 * t.zsin - z - t.zsin;
        const Cx d = 3.0 * p.z2 * t.zcos - 1.0 - t.zcos;
        return z - n / d + c;
    }));
}

void PluginFormula41(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 - p.z4 * t.zsin - t.zsin * z * c - z;
        const Cx d = 5.0 * p.z4 - 5.0 * p.z4 * t.zcos - t.zcos * z * c - 1.0;
        // No c is added after the quotient; c enters only through the zsin z c and zcos z c terms.
        return z - n / d;
    }));
}

void PluginFormula42(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 - p.z4 * t.zsin - t.zsin * z * c - z;
        const Cx d = 5.0 * p.z4 - p.z4 * t.zcos - t.zcos * z * c - 1.0;
        return z - n / d;
    }));
}

void PluginFormula43(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z5 * t.zsin - p.z4 * t.zsin - t.zsin * z * c - z;
        const Cx d = 5.0 * p.z4 * t.zcos - p.z4 * t.zcos - t.zcos * z * c - 1.0;
        return z - n / d;
    }));
}

void PluginFormula44(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z6 - p.z5 - p.z5 * t.zsin - p.z4 * t.zsin * c - t.zsin * z * c - z;
        const Cx d = 6.0 * p.z5 - 5.0 * p.z4 - p.z5 * t.zcos - p.z4 * t.zcos * c
                     - t.zcos * z * c - 1.0;
        return z - n / d;
    }));
}

void PluginFormula45(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z6 - p.z5 - p.z5 * t.zsin - p.z4 * t.zsin * c - z;
        const Cx d = 6.0 * p.z5 - 5.0 * p.z4 - p.z5 * t.zcos - p.z4 * t.zcos - 1.0;
        return z - n / d;
    }));
}

void PluginFormula46(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z8 - p.z6 - p.z5 - p.z5 * t.zsin - p.z4 * t.zsin * c - z;
        const Cx d = 8.0 * p.z7 - 6.0 * p.z5 - 5.0 * p.z4 - p.z5 * t.zcos - p.z4 * t.zcos - 1.0;
        return z - n / d;
    }));
}

void PluginFormula47(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z8 - p.z6 - p.z5 * t.zsin - p.z5 * t.zsin - p.z4 * t.zsin - z - c;
        const Cx d = 8.0 * p.z7 - 6.0 * p.z5 - 5.0 * p.z4 * t.zcos - p.z5 * t.zcos
                     - p.z4 * t.zcos - 1.0 - c;
        return z - n / d;
    }));
}

void PluginFormula48(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z8 - p.z6 - p.z5 * t.zsin - p.z4 * t.zsin - z * c - 1.0;
        const Cx d = 8.0 * p.z7 - 6.0 * p.z5 - p.z5 * t.zcos - p.z4 * t.zcos - c;
        return z - n / d;
    }));
}

void PluginFormula49(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<6>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        // q = zsin / (zcos + 1e-15), with the 1e-15 on the real part only; q multiplies the whole
        // bracket of the numerator.
        const Cx q = t.zsin / (t.zcos + 1e-15);
        const Cx n = q * (p.z8 - p.z6 - t.zsin - z * c - 1.0);
        const Cx d = 8.0 * p.z7 - 6.0 * p.z5 - t.zcos - c;
        return z - n / d;
    }));
}

void PluginFormula50(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx n = p.z4 - p.z3 - p.z3 - p.z2 * t.zsin * c;
        const Cx d = 4.0 * p.z3 - 3.0 * p.z2 - p.z2 * t.zcos * c;
        return p.z1 - n / d;
    }));
}

void PluginFormula51(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx n = p.z4 * t.zsin - p.z3 * t.zsin - p.z3 * t.zsin - p.z2 * t.zsin * c;
        const Cx d = 4.0 * p.z3 - 3.0 * p.z2 - p.z2 * t.zcos * c;
        return p.z1 - n / d;
    }));
}

void PluginFormula52(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<4>([c](const Powers &p, SinCos t) {
        const Cx n = p.z4 * t.zsin - p.z3 * t.zsin - p.z3 * t.zsin - p.z2 * t.zsin * c;
        const Cx d = 4.0 * p.z3 * t.zcos - 3.0 * p.z2 * t.zcos - p.z2 * t.zcos * c;
        return p.z1 - n / d;
    }));
}

void PluginFormula53(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 * t.zsin - p.z2 * t.zsin * c - 1.0;
        // Both terms of d contain z, so z = 0 makes d zero, the step NaN, and the loop stops on
        // the next pass.
        const Cx d = 3.0 * p.z2 * t.zcos - 2.0 * z * t.zcos * c;
        return z - n / d;
    }));
}

void PluginFormula54(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 * t.zsin - p.z2 * t.zsin - c;
        const Cx d = 4.0 * p.z2 * t.zcos - z * t.zcos;
        return z - n / d;
    }));
}

void PluginFormula55(TPluginFormulaData *r)
{
    const Cx c = RecordC(r);
    Iterate<Test::Band>(r, RecordZ(r), NewtonStep<3>([c](const Powers &p, SinCos t) {
        const Cx z = p.z1;
        const Cx n = p.z3 * t.zsin - z;
        // Here too z = 0 makes both n and d zero, and the 0/0 step is NaN.
        const Cx d = 4.0 * p.z2 * t.zcos - z * t.zcos * c;
        return z - n / d;
    }));
}

// ---------------------------------------------------------------------------------------------
// Dispatch

using FormulaRoutine = void (*)(TPluginFormulaData *);

// Indexed by the record's Index: 56 slots, with entries 12 to 17 empty, so 50 routines. An empty
// slot or an index past the end runs nothing.
constexpr FormulaRoutine FormulaRoutines[] = {
    PluginFormula00, PluginFormula01, PluginFormula02, PluginFormula03, PluginFormula04,
    PluginFormula05, PluginFormula06, PluginFormula07, PluginFormula08, PluginFormula09,
    PluginFormula10, PluginFormula11, nullptr,         nullptr,         nullptr,
    nullptr,         nullptr,         nullptr,         PluginFormula18, PluginFormula19,
    PluginFormula20, PluginFormula21, PluginFormula22, PluginFormula23, PluginFormula24,
    PluginFormula25, PluginFormula26, PluginFormula27, PluginFormula28, PluginFormula29,
    PluginFormula30, PluginFormula31, PluginFormula32, PluginFormula33, PluginFormula34,
    PluginFormula35, PluginFormula36, PluginFormula37, PluginFormula38, PluginFormula39,
    PluginFormula40, PluginFormula41, PluginFormula42, PluginFormula43, PluginFormula44,
    PluginFormula45, PluginFormula46, PluginFormula47, PluginFormula48, PluginFormula49,
    PluginFormula50, PluginFormula51, PluginFormula52, PluginFormula53, PluginFormula54,
    PluginFormula55,
};

// An entry added to or dropped from the table changes its size and fails this check.
static_assert(sizeof(FormulaRoutines) / sizeof(FormulaRoutines[0]) == 56);

} // namespace

// Iterates the formula that the record's Index names (see TPluginFormulaData). The result has no
// meaning.
VARDOK_EXPORT int _formula(TPluginFormulaData *data)
{
    // Iterate counts on from the record's Count, so it is reset first; for an empty slot it stays
    // 0.
    data->Count = 0;
    Cx z = RecordZ(data);
    Cx c = RecordC(data);
    if (data->Invert != 0) {
        // Both go through the complex division: c = 2 + 0i gives 0.5 + 0i, z = 0 + 1i gives 0 -
        // 1i, and a zero value gives NaN parts.
        c = 1.0 / c;
        z = 1.0 / z;
    }
    // The values, inverted or not, are written back before dispatch, so the routines read them
    // through RecordZ and RecordC, and the caller sees them even when no routine runs.
    data->CRe = c.re;
    data->CIm = c.im;
    data->ZRe = z.re;
    data->ZIm = z.im;

    // The cast makes any negative Index large: -1 becomes 4294967295 and fails the bound check.
    const auto index = static_cast<std::uint32_t>(data->Index);
    if (index < sizeof(FormulaRoutines) / sizeof(FormulaRoutines[0]) && FormulaRoutines[index])
        FormulaRoutines[index](data);
    return 0;
}

VARDOK_EXPORT int _total()
{
    // Takes no record; the value comes from PluginTotalValue and is not counted from the table
    // above.
    return PluginTotalValue;
}
