// Orbit statistics filters: 50..61 and 109..115. They need the whole orbit at once (means,
// spreads, ranges, dimension estimates, triangle measures, the escape position) and run as
// the pre-pass right after the transform phase; 50..61 rewrite orbit points 1..n in place.
//
// re_i, im_i below are the parts of orbit point i as stored at that moment, read in the
// working type T; sums, means and every other intermediate stay in T. A filter that ends
// early leaves the outputs as they were (0, but for the counts filter 54 may have set).
#include "kernels/applyfilter.h"

namespace {

// ---- 50..61: rewrite, then dispersion, deviation or range dimension ----

enum class Rewrite { R1, R2, R3, R4, R5 };
// Each filter of 50..61 pairs one rewrite rule for the orbit parts with one statistic taken over
// the rewritten parts; the two constexpr maps below choose them.
enum class Statistic { Dispersion, Deviation, RangeDimension };

// 50..52 use R1, 56 and 60 use R3, 57 uses R4, 58 and 61 use R5, and every other filter number
// falls to R2.
template <int F> constexpr Rewrite RewriteOf()
{
    switch (F) {
    case 50: case 51: case 52: return Rewrite::R1;
    case 56: case 60: return Rewrite::R3;
    case 57: return Rewrite::R4;
    case 58: case 61: return Rewrite::R5;
    default: return Rewrite::R2; // 53, 54, 55, 59
    }
}

// 55 alone takes the deviation, 57, 59, 60 and 61 the range dimension, and all the others the
// dispersion.
template <int F> constexpr Statistic StatisticOf()
{
    switch (F) {
    case 55: return Statistic::Deviation;
    case 57: case 59: case 60: case 61: return Statistic::RangeDimension;
    default: return Statistic::Dispersion;
    }
}

// A rewritten part that is not above 0 becomes 1.
template <class T> inline T PositiveOr1(T v) { return v > T(0) ? v : T(1); }

// One side of the range dimension: from the range R and the sum of squares Q.
template <class T> inline T RangeDimension(T R, T Q, T G)
{
    // Returns 2 - 1/(-ln a) with a = |R/Q / G| clamped to at most 100. Example: R = 2, Q = 1, n =
    // 10 so G ≈ 0.230: a ≈ 8.69, ln a ≈ 2.16, result ≈ 2 + 0.46 = 2.46.
    constexpr T de = KernelConst<T>::DivEps;
    T f = R / (Q + de);
    if (f == T(1))
        f = T(1) + de;
    T a = std::fabs(f / G);
    if (a > T(100))
        a = T(100);
    // Below DivEps, a is raised to 0.01 rather than to DivEps, so ln a stays finite and moderate.
    if (a < de)
        a = static_cast<T>(0.01L) + de;
    return T(2) - T(1) / (-std::log(a) + de);
}

// Orbit points are read at indices 1..n, so the orbit must hold n + 1 entries. The rewrite writes
// back into the orbit, so later phases see the rewritten points.
template <int F, class T> void DimRun(FilterFrame<T> &f)
{
    constexpr Rewrite rw = RewriteOf<F>();
    constexpr Statistic st = StatisticOf<F>();
    // Filter 50 rewrites and measures only real parts and 51 only imaginary parts; the other
    // filters do both, and only they gather the cross term Qc.
    constexpr bool doRe = F != 51, doIm = F != 50;
    const int32_t n = f.N;
    // Filter 57 needs at least 2 points and every other filter at least 3; with fewer the orbit
    // and outputs are left untouched.
    if (n < (F == 57 ? 2 : 3))
        return;
    TComplex *o = f.Orbit;
    double *V = f.P.FilterValues;
    int32_t *C = f.P.FilterCounts;
    const T S = f.S;
    const T L = T(10) * S;

    // Rewrite pass; filter 54 also keeps its trap terms from the points before the rewrite.
    T X = 0, Y = 0;
    T t[3] = {0, 0, 0};
    for (int32_t i = 1; i <= n; ++i) {
        const T x = static_cast<T>(o[i].real);
        const T y = static_cast<T>(o[i].imag);
        T re = x, im = y;
        // The trap terms use the parts before the rewrite. Where several points pass a test, the
        // last one wins: it sets both the term S - |x^3| and its index in the counts.
        if constexpr (F == 54) {
            const T x3 = std::fabs(x * x * x), y3 = std::fabs(y * y * y), xy = std::fabs(x * x * y * y);
            if (x3 < S) {
                t[0] = S - x3;
                C[0] = i;
            }
            if (y3 < S) {
                t[1] = S - y3;
                C[1] = i;
            }
            if (xy < S) {
                t[2] = S - xy;
                C[2] = i;
            }
        }
        if constexpr (rw == Rewrite::R1) {
            // Example with S = 1, so L = 10: x = 4 gives 0.6, while x = 12 gives -0.2, which is
            // not above 0 and becomes 1.
            re = PositiveOr1(T(1) - std::fabs(x) / L);
            im = PositiveOr1(T(1) - std::fabs(y) / L);
        } else if constexpr (rw == Rewrite::R2) {
            re = PositiveOr1(L - std::fabs(x * x * x));
            im = PositiveOr1(L - std::fabs(y * y * y));
        } else if constexpr (rw == Rewrite::R3) {
            re = PositiveOr1(L - std::fabs(x + y));
            im = PositiveOr1(L - std::fabs(x - y));
        } else if constexpr (rw == Rewrite::R4) {
            re = std::fabs(x) < L ? T(1) - std::fabs(x) / L : T(1);
            im = std::fabs(y) < L ? T(1) - std::fabs(y) / L : T(1);
        } else {
            // R5 keeps the part itself, sign included, when its cube is small, so a rewritten part
            // here may be zero or negative; it does not pass through PositiveOr1.
            re = std::fabs(x * x * x) < S ? x : T(1);
            im = std::fabs(y * y * y) < S ? y : T(1);
        }
        if constexpr (doRe) {
            o[i].real = re;
            X += re;
        }
        if constexpr (doIm) {
            o[i].imag = im;
            Y += im;
        }
    }
    const T tn = static_cast<T>(n);
    // A sum exactly equal to n, as when every part became 1, ends the filter with the orbit
    // already rewritten and, for 54, the counts already set.
    if ((doRe && X == tn) || (doIm && Y == tn))
        return;
    const T mx = X / tn, my = Y / tn;

    // Ranges, and the sums of squares about the means.
    T minRe = 0, maxRe = 0, minIm = 0, maxIm = 0;
    T Qx = 0, Qy = 0, Qc = 0;
    for (int32_t i = 1; i <= n; ++i) {
        // This pass reads the rewritten values back from the orbit, so the ranges and spreads are
        // those of the rewritten parts.
        const T re = static_cast<T>(o[i].real);
        const T im = static_cast<T>(o[i].imag);
        if constexpr (st == Statistic::RangeDimension) {
            // The ranges start from point 1 rather than from 0, so they only span values actually
            // seen.
            if (i == 1) {
                minRe = maxRe = re;
                minIm = maxIm = im;
            } else {
                if (re < minRe)
                    minRe = re;
                if (re > maxRe)
                    maxRe = re;
                if (im < minIm)
                    minIm = im;
                if (im > maxIm)
                    maxIm = im;
            }
        }
        const T dx = re - mx, dy = im - my;
        if constexpr (doRe)
            Qx += dx * dx;
        if constexpr (doIm)
            Qy += dy * dy;
        if constexpr (doRe && doIm)
            Qc += std::fabs(dx * dy);
    }

    const T k02 = static_cast<T>(0.02L);
    if constexpr (st == Statistic::Dispersion) {
        if constexpr (F == 50 || F == 51) {
            // Filters 50 and 51 put the same value in all three channels. Example: a variance of
            // e^-5 gives |-5| * 0.02 = 0.1.
            const T v = (F == 50 ? Qx : Qy) / tn;
            if (v > T(0))
                V[0] = V[1] = V[2] = static_cast<double>(std::fabs(std::log(v)) * k02);
        } else {
            // Each channel is left unchanged when its variance is zero; t is nonzero only for
            // filter 54.
            const T vx = Qx / tn, vy = Qy / tn, vc = Qc / tn;
            if (vx > T(0))
                V[0] = static_cast<double>(std::fabs(std::log(vx)) * k02 + t[0]);
            if (vy > T(0))
                V[1] = static_cast<double>(std::fabs(std::log(vy)) * k02 + t[1]);
            if (vc > T(0))
                V[2] = static_cast<double>(std::fabs(std::log(vc)) * k02 + t[2]);
        }
    } else if constexpr (st == Statistic::Deviation) {
        const T sx = std::sqrt(Qx / tn), sy = std::sqrt(Qy / tn), sc = std::sqrt(Qc / tn);
        // Unlike the dispersion, the logarithm keeps its sign, so a spread below 1 gives a
        // negative channel value.
        if (sx > T(0))
            V[0] = static_cast<double>(std::log(sx) * k02);
        if (sy > T(0))
            V[1] = static_cast<double>(std::log(sy) * k02);
        if (sc > T(0))
            V[2] = static_cast<double>(std::log(sc) * k02);
    } else {
        constexpr T de = KernelConst<T>::DivEps;
        // G = ln n / n, about 0.230 for n = 10, is the scale the range ratio is compared with.
        const T G = std::log(tn) / tn;
        const T Dx = RangeDimension(maxRe - minRe, Qx, G);
        const T Dy = RangeDimension(maxIm - minIm, Qy, G);
        const T sc = std::sqrt(std::fabs(Qc) / tn);
        const T k2 = static_cast<T>(0.2L);
        V[0] = static_cast<double>(std::log(std::fabs(Dx) + de) * k2);
        V[1] = static_cast<double>(std::log(std::fabs(Dy) + de) * k2);
        V[2] = static_cast<double>(std::log(std::fabs(sc) + de) * k02);
    }
}

// ---- 109..111: fractal dimension ----

template <int F, class T> inline void DimQuantities(const TComplex &p, T &u, T &v)
{
    // Filter 110 maps each point to u = |2 re^2 - im^2 - Sin0(im^4)| and the mirrored v; 109 and
    // 111 use the parts unchanged.
    const T re = static_cast<T>(p.real);
    const T im = static_cast<T>(p.imag);
    if constexpr (F == 110) {
        const T a = re * re, b = im * im;
        u = std::fabs(T(2) * a - b - Sin0<T>(b * b));
        v = std::fabs(T(2) * b - a - Sin0<T>(a * a));
    } else {
        u = re;
        v = im;
    }
}

// Bounds a range or a sum of squares to [1e-20, 1e20] by its magnitude.
template <class T> inline T DimBound(T v)
{
    // The bound is by magnitude and returns positive limits, so a value below the lower bound
    // becomes the lower bound whatever its sign.
    const T tiny = static_cast<T>(kFilterTiny), huge = static_cast<T>(kFilterHuge);
    if (std::fabs(v) < tiny)
        return tiny;
    if (std::fabs(v) > huge)
        return huge;
    return v;
}

template <class T> inline T DimensionOf(T range, T s, T n, T G)
{
    // hu = 0.5 - log10(range / (n s)) / G. Example: n = 10, range 2, s = 1: fu = 0.2, hu ≈ 0.5 +
    // 0.699/2.303 ≈ 0.80, result ≈ 2 - 1.24 = 0.76.
    const T fu = range / (n * s);
    const T hu = static_cast<T>(0.5L) - std::log10(fu) / G;
    return T(2) - T(1) / (static_cast<T>(kFilterTiny) + hu);
}

template <int F, class T> void FractalDimensionRun(FilterFrame<T> &f)
{
    const int32_t n = f.N;
    if (n < 2)
        return;
    const TComplex *o = f.Orbit;
    T X = 0, Y = 0, minU, maxU, minV, maxV;
    // 109 seeds the extremes from point 1, while 110 and 111 seed them from the huge bound; both
    // give the same extremes over points 1..n.
    if constexpr (F == 109) {
        DimQuantities<F>(o[1], minU, minV);
        maxU = minU;
        maxV = minV;
    } else {
        minU = minV = static_cast<T>(kFilterHuge);
        maxU = maxV = -static_cast<T>(kFilterHuge);
    }
    for (int32_t i = 1; i <= n; ++i) {
        T u, v;
        DimQuantities<F>(o[i], u, v);
        X += u;
        Y += v;
        if (u < minU)
            minU = u;
        if (u > maxU)
            maxU = u;
        if (v < minV)
            minV = v;
        if (v > maxV)
            maxV = v;
    }
    const T tn = static_cast<T>(n);
    const T mu = X / tn, mv = Y / tn;
    T Qu = 0, Qv = 0;
    // The second pass recomputes u and v rather than storing them, so memory stays constant in n.
    for (int32_t i = 1; i <= n; ++i) {
        T u, v;
        DimQuantities<F>(o[i], u, v);
        Qu += (u - mu) * (u - mu);
        Qv += (v - mv) * (v - mv);
    }
    // The ranges are magnitudes, so their bound is the plain clamp.
    const T ru = DimBound(std::fabs(maxU - minU));
    const T rv = DimBound(std::fabs(maxV - minV));
    Qu = DimBound(Qu);
    Qv = DimBound(Qv);
    T su, sv;
    // 111 uses the standard deviation sqrt(Q/n); 109 and 110 use sqrt(Q) undivided.
    if constexpr (F == 111) {
        su = std::sqrt(Qu / tn);
        sv = std::sqrt(Qv / tn);
    } else {
        su = std::sqrt(Qu);
        sv = std::sqrt(Qv);
    }
    const T G = std::log(tn) + static_cast<T>(kFilterTiny);
    const T Du = DimensionOf(ru, su, tn, G);
    const T Dv = DimensionOf(rv, sv, tn, G);
    const T S = f.S;
    double *V = f.P.FilterValues;
    V[0] = static_cast<double>(Du * S);
    V[1] = static_cast<double>(Dv * S);
    // V2 is the length of the vector (Du, Dv), scaled by S like the other two channels.
    V[2] = static_cast<double>(std::sqrt(Du * Du + Dv * Dv) * S);
}

// ---- 112: the sine-based integer-distance sum ----

template <class T> void GaussianSumRun(FilterFrame<T> &f)
{
    const int32_t n = f.N;
    if (n < 1)
        return;
    constexpr T sv = KernelConst<T>::SmallValue;
    const TComplex *o = f.Orbit;
    const T S = f.S;
    const T cap = T(100) * S;
    T X = 0, Y = 0;
    for (int32_t i = 1; i <= n; ++i) {
        T a = static_cast<T>(o[i].real);
        T b = static_cast<T>(o[i].imag);
        // The clamp sets the part to +cap whatever its sign, so a large negative part becomes
        // positive.
        if (std::fabs(a) > cap)
            a = cap;
        if (std::fabs(b) > cap)
            b = cap;
        const T p = Sin0<T>(T(2) * std::fabs(Sin0<T>(a * a)));
        const T q = Sin0<T>(T(2) * std::fabs(Sin0<T>(b * b)));
        const T ti = static_cast<T>(i);
        // The weight falls with the index: point 1 is divided by ln 3 + 1 ≈ 2.10, point 10 by ln
        // 12 + 10 ≈ 12.5, so early points dominate the sum.
        const T w = std::log(ti + T(2) + sv) + ti;
        X += std::fabs(p - std::rint(p)) / w;
        Y += std::fabs(q - std::rint(q)) / w;
    }
    // The sums are normalised by ln(n + 1) and scaled by 3 S; V2 is the length of (v0, v1).
    const T ln = std::log(static_cast<T>(n) + T(1) + sv);
    const T v0 = (X / ln) * T(3) * S;
    const T v1 = (Y / ln) * T(3) * S;
    double *V = f.P.FilterValues;
    V[0] = static_cast<double>(v0);
    V[1] = static_cast<double>(v1);
    V[2] = static_cast<double>(std::sqrt(v0 * v0 + v1 * v1));
}

// ---- 113, 115: triangle counting ----

template <class T> inline T ClampTri(T v)
{
    // Clamps to [DivEps, BigValue], keeping each p / q ratio finite and positive.
    constexpr T de = KernelConst<T>::DivEps;
    constexpr T big = KernelConst<T>::BigValue;
    if (v < de)
        return de;
    if (v > big)
        return big;
    return v;
}

template <int F, class T> void TriangleRun(FilterFrame<T> &f)
{
    using G = FilterOut<T>;
    const int32_t n = f.N;
    if (n < 3)
        return;
    const TComplex *o = f.Orbit;
    const T x0 = f.X0, y0 = f.Y0;
    // b is the distance of point 0 from the origin, a that of point i, and c the distance between
    // them.
    const T b = std::sqrt(x0 * x0 + y0 * y0);
    T sum = 0, prev = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const T re = static_cast<T>(o[i].real);
        const T im = static_cast<T>(o[i].imag);
        const T a = std::sqrt(re * re + im * im);
        const T dx = re - x0, dy = im - y0;
        const T c = ClampTri(std::sqrt(dx * dx + dy * dy));
        T p, q;
        if constexpr (F == 113) {
            const T t = c - b;
            p = std::fabs(a - t);
            q = std::fabs(c + b - t);
        } else {
            const T t = c - b + a;
            p = std::fabs(a + b - t);
            q = std::fabs(c + a - t);
        }
        p = ClampTri(p);
        q = ClampTri(q);
        // prev keeps the sum before the last point, so m is the mean over all n points and mPrev
        // the mean over the first n - 1.
        prev = sum;
        sum += p / q;
    }
    const T m = sum / static_cast<T>(n);
    const T mPrev = prev / static_cast<T>(n - 1);
    const T ren = static_cast<T>(o[n].real), imn = static_cast<T>(o[n].imag);
    // The magnitude of the last point is floored at 1, as in the log counting filters.
    T an = std::sqrt(ren * ren + imn * imn);
    if (!(an > T(1)))
        an = T(1);
    // The triple logarithm runs in FilterOut<T>, as in the log counting filters: in a 32-bit
    // float 1 + SmallValue is 1 and ln ln 1 would fault on every orbit that did not escape.
    const T w = static_cast<T>(LogTripleE<T>(static_cast<G>(an)));
    const T S = f.S;
    double *V = f.P.FilterValues;
    V[0] = static_cast<double>(((m - mPrev) * w + mPrev) * S);
    V[1] = static_cast<double>(((m - mPrev) * w + m) * S);
    V[2] = static_cast<double>(((m + mPrev) * w) * S);
}

// ---- 114: Gradient ----

template <class T> void GradientRun(FilterFrame<T> &f)
{
    const int32_t n = f.N;
    if (n < 3)
        return;
    const TComplex *o = f.Orbit;
    int32_t *C = f.P.FilterCounts;
    // r(i) is the squared modulus of point i, compared directly with BailOut.
    const auto r = [o](int32_t i) {
        const T re = static_cast<T>(o[i].real);
        const T im = static_cast<T>(o[i].imag);
        return re * re + im * im;
    };
    const T bail = static_cast<T>(f.P.BailOut);
    int32_t c = n;
    // When the last point is not beyond BailOut, only C[0] is set, to n.
    C[0] = c;
    const T rn = r(n);
    if (!(rn > bail))
        return;
    const T r1 = r(n - 1), r2 = r(n - 2);
    const T half = static_cast<T>(0.5L);
    // A quadratic in s passes through r(n-2), r(n-1), r(n) at s = -1, 0, 1; t is where it crosses
    // BailOut. Example: r values 1, 2, 5 with BailOut 4: A = 1, B = 2, K = -2, D = 12, t ≈ 0.732.
    const T A = (r2 - T(2) * r1 + rn) * half;
    const T B = (rn - r2) * half;
    const T K = r1 - bail;
    const T D = B * B - T(4) * A * K;
    if (D >= T(0)) {
        const T sd = std::sqrt(D);
        // A = 0 divides by zero: a fault, handled by ApplyFilter.
        T t = (sd - B) * half / A;
        // A negative or NaN root gives way to the other root.
        if (!(t >= T(0)))
            t = (-B - sd) * half / A;
        // A crossing within S of point n - 1 sets the count to 0; otherwise it stays n.
        if (std::fabs(t) < f.S)
            c = 0;
    }
    C[0] = c;
    C[1] = c;
    C[2] = c;
}

} // namespace

// True for every filter number whose family is Stats.
bool StatsFilterBuilt(int32_t filter)
{
    return FilterFamilyOf(filter) == FilterFamily::Stats;
}

template <class T> void StatsFilterPrePass(FilterFrame<T> &f)
{
    // Filter numbers with no case leave the frame unchanged.
    switch (f.Filter) {
    case 50: DimRun<50>(f); break;
    case 51: DimRun<51>(f); break;
    case 52: DimRun<52>(f); break;
    case 53: DimRun<53>(f); break;
    case 54: DimRun<54>(f); break;
    case 55: DimRun<55>(f); break;
    case 56: DimRun<56>(f); break;
    case 57: DimRun<57>(f); break;
    case 58: DimRun<58>(f); break;
    case 59: DimRun<59>(f); break;
    case 60: DimRun<60>(f); break;
    case 61: DimRun<61>(f); break;
    case 109: FractalDimensionRun<109>(f); break;
    case 110: FractalDimensionRun<110>(f); break;
    case 111: FractalDimensionRun<111>(f); break;
    case 112: GaussianSumRun(f); break;
    case 113: TriangleRun<113>(f); break;
    case 115: TriangleRun<115>(f); break;
    case 114: GradientRun(f); break;
    default: break;
    }
}

// Explicit instantiations for the three working types, so the template bodies can stay in this
// file.
template void StatsFilterPrePass<float>(FilterFrame<float> &);
template void StatsFilterPrePass<double>(FilterFrame<double> &);
template void StatsFilterPrePass<long double>(FilterFrame<long double> &);
