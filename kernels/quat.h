#pragma once
// Quaternion arithmetic of the quaternion kernels.
//
// TQuat is four 32-bit floats (r, i, j, k), the form in which kernels, the quaternion render and
// user quaternion formula libraries exchange values. Every operation forms its sums and
// products in 80-bit precision and stores the result as TQuat; the L... variants keep the
// 80-bit result for kernels that store their new point in wider fields.
//
// Sine and cosine of arguments of magnitude 2^63 or more are 0. Faults (a logarithm of 0, an
// overflow when a result is stored) are left in the floating-point flags for the caller.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "platform/numeric.h"

struct TQuat
{
    float r = 0, i = 0, j = 0, k = 0;
    bool operator==(const TQuat &) const = default;
};
static_assert(sizeof(TQuat) == 16, "TQuat is four 32-bit floats");

// A quaternion result before it is stored.
struct LQuat
{
    long double r = 0, i = 0, j = 0, k = 0;
};

inline TQuat ToQuat(const LQuat &q)
{
    return {static_cast<float>(q.r), static_cast<float>(q.i), static_cast<float>(q.j),
            static_cast<float>(q.k)};
}

// r^2 + i^2 + j^2 + k^2 in 80 bits.
inline long double QNorm(const TQuat &q)
{
    const long double r = q.r, i = q.i, j = q.j, k = q.k;
    return r * r + i * i + j * j + k * k;
}

inline LQuat LAdd(const TQuat &p, const TQuat &q)
{
    return {static_cast<long double>(p.r) + q.r, static_cast<long double>(p.i) + q.i,
            static_cast<long double>(p.j) + q.j, static_cast<long double>(p.k) + q.k};
}

inline LQuat LSub(const TQuat &p, const TQuat &q)
{
    return {static_cast<long double>(p.r) - q.r, static_cast<long double>(p.i) - q.i,
            static_cast<long double>(p.j) - q.j, static_cast<long double>(p.k) - q.k};
}

// The Hamilton product p q.
inline LQuat LMul(const TQuat &p, const TQuat &q)
{
    const long double pr = p.r, pi = p.i, pj = p.j, pk = p.k;
    const long double qr = q.r, qi = q.i, qj = q.j, qk = q.k;
    return {pr * qr - pi * qi - pj * qj - pk * qk, pr * qi + qr * pi + pj * qk - qj * pk,
            pr * qj - pi * qk + qr * pj + qi * pk, pr * qk + pi * qj - qi * pj + qr * pk};
}

// (r^2 - i^2 - j^2 - k^2, 2r i, 2r j, 2r k), 2r rounded to 64 bits.
inline LQuat LSqr(const TQuat &q)
{
    const long double r = q.r, i = q.i, j = q.j, k = q.k;
    const long double r2 = static_cast<double>(2 * r);
    return {r * r - i * i - j * j - k * k, r2 * i, r2 * j, r2 * k};
}

inline TQuat QAdd(const TQuat &p, const TQuat &q) { return ToQuat(LAdd(p, q)); }
inline TQuat QSub(const TQuat &p, const TQuat &q) { return ToQuat(LSub(p, q)); }
inline TQuat QMul(const TQuat &p, const TQuat &q) { return ToQuat(LMul(p, q)); }
inline TQuat QSqr(const TQuat &q) { return ToQuat(LSqr(q)); }

// (r - s, i, j, k)
inline TQuat QSubR(const TQuat &q, long double s)
{
    return {static_cast<float>(q.r - s), q.i, q.j, q.k};
}

// Every component divided by r^2 + i^2 + j^2 + k^2 + 1e-24 (the sum rounded to 64 bits).
// No conjugation: the imaginary parts keep their signs.
inline TQuat QRecip(const TQuat &q)
{
    const long double d = static_cast<double>(QNorm(q) + 1e-24L);
    return {static_cast<float>(q.r / d), static_cast<float>(q.i / d), static_cast<float>(q.j / d),
            static_cast<float>(q.k / d)};
}

inline TQuat QDiv(const TQuat &p, const TQuat &q) { return QMul(p, QRecip(q)); }

namespace quat_detail {

inline long double Sin(long double x) { return TrigOutOfRange(x) ? 0.0L : std::sin(x); }
inline long double Cos(long double x) { return TrigOutOfRange(x) ? 0.0L : std::cos(x); }

// Length of the vector part, rounded to 64 bits.
inline long double VectorLength(const TQuat &q)
{
    const long double i = q.i, j = q.j, k = q.k;
    return static_cast<double>(std::sqrt(i * i + j * j + k * k));
}

inline TQuat Scaled(const TQuat &q, long double s)
{
    return {static_cast<float>(q.r * s), static_cast<float>(q.i * s), static_cast<float>(q.j * s),
            static_cast<float>(q.k * s)};
}

} // namespace quat_detail

// (e^r cos n, v e^r sin n / n), v = (i, j, k), n = |v|; the vector part is 0 when n is 0.
inline TQuat QExp(const TQuat &q)
{
    const long double n = quat_detail::VectorLength(q);
    const long double e = std::exp(static_cast<long double>(q.r));
    TQuat out;
    out.r = static_cast<float>(e * quat_detail::Cos(n));
    if (n != 0) {
        const long double f = e * quat_detail::Sin(n) / n;
        out.i = static_cast<float>(q.i * f);
        out.j = static_cast<float>(q.j * f);
        out.k = static_cast<float>(q.k * f);
    }
    return out;
}

// (ln(r^2 + n^2) / 2, v atan2(n, r) / n); for n = 0 (ln(r^2) / 2, atan2(0, r), 0, 0).
inline TQuat QLog(const TQuat &q)
{
    const long double n = quat_detail::VectorLength(q);
    const long double r = q.r;
    if (n == 0)
        return {static_cast<float>(std::log(r * r) / 2), static_cast<float>(std::atan2(0.0L, r)), 0, 0};
    const long double f = std::atan2(n, r) / n;
    return {static_cast<float>(std::log(r * r + n * n) / 2), static_cast<float>(q.i * f),
            static_cast<float>(q.j * f), static_cast<float>(q.k * f)};
}

// QExp(QMul(QLog(p), q)); (0, 0, 0, 0) for a zero p (squared norm below 1e-100) when q has a
// positive real part or a vector part.
inline TQuat QPow(const TQuat &p, const TQuat &q)
{
    if (QNorm(p) < 1e-100L && (q.r > 0 || q.i != 0 || q.j != 0 || q.k != 0))
        return {};
    return QExp(QMul(QLog(p), q));
}

inline TQuat QSqrt(const TQuat &q) { return QExp(quat_detail::Scaled(QLog(q), 0.5L)); }
inline TQuat QSqrt3(const TQuat &q) { return QExp(quat_detail::Scaled(QLog(q), 0.3333333L)); }

// The function selector of Fn1 and Fn2: 0 QIdent, 1 QZero, 2 QOne, 3 QAbs1, 4 QAbs2, 5 QRecip,
// 6 QSqrt, 7 QSqrt3, 8 QSqr, 9 QTriple, 10 QFour, 11 QExp, 12 QLog; any other code gives q.
// Components above 1000000 in magnitude become +1000000, before and after.
constexpr int32_t kQuatFunctionCount = 13;
extern const char *const QuatFunctionNames[kQuatFunctionCount];

inline TQuat QFuncDisp(int32_t code, TQuat q)
{
    const auto bound = [](TQuat &v) {
        for (float *c : {&v.r, &v.i, &v.j, &v.k})
            if (std::fabs(*c) > 1000000.0f)
                *c = 1000000.0f;
    };
    bound(q);
    TQuat out = q;
    switch (code) {
    case 0: break;
    case 1: out = TQuat{}; break;
    case 2: out = TQuat{1, 0, 0, 0}; break;
    case 3: out.r = std::fabs(q.r); break;
    case 4: out = {std::fabs(q.r), std::fabs(q.i), std::fabs(q.j), std::fabs(q.k)}; break;
    case 5: out = QRecip(q); break;
    case 6: out = QSqrt(q); break;
    case 7: out = QSqrt3(q); break;
    case 8: out = QSqr(q); break;
    case 9: out = QMul(QSqr(q), q); break;
    case 10: out = QSqr(QSqr(q)); break;
    case 11: out = QExp(q); break;
    case 12: out = QLog(q); break;
    default: break;
    }
    bound(out);
    return out;
}
