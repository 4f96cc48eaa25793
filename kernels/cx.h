#pragma once
// A small complex value in a kernel's working type. Each operation is the textbook formula
// written out, so results match the formulas term by term (no std::complex scaling tricks).
#include <type_traits>

template <class T> struct Cx
{
    T re, im;

    constexpr Cx() : re(0), im(0) {}
    constexpr Cx(T r, T i) : re(r), im(i) {}

    // An 80-bit value fills 10 of its 16 bytes. The compiler copies a trivially copyable pair
    // of them as two 16-byte blocks; read back right after the x87 unit stored the parts, such a
    // block cannot be forwarded from the pending stores and waits for them to reach the cache,
    // on every pixel's start values. Copying part by part keeps each copy an 80-bit load and
    // store (exact, and raising no flag). A pair of them is then passed by reference, where it
    // would otherwise be copied onto the stack at each call.
    constexpr Cx(const Cx &) = default;
    constexpr Cx(const Cx &o) requires std::is_same_v<T, long double> : re(o.re), im(o.im) {}
    constexpr Cx &operator=(const Cx &) = default;
    constexpr Cx &operator=(const Cx &o) requires std::is_same_v<T, long double>
    {
        re = o.re;
        im = o.im;
        return *this;
    }

    constexpr Cx operator+(Cx b) const { return {re + b.re, im + b.im}; }
    constexpr Cx operator-(Cx b) const { return {re - b.re, im - b.im}; }
    constexpr Cx operator-() const { return {-re, -im}; }
    // (a + ib)(c + id) = (ac - bd) + i(ad + bc)
    constexpr Cx operator*(Cx b) const { return {re * b.re - im * b.im, re * b.im + im * b.re}; }
    constexpr Cx operator*(T s) const { return {re * s, im * s}; }
    constexpr Cx &operator+=(Cx b) { re += b.re; im += b.im; return *this; }
    constexpr Cx &operator-=(Cx b) { re -= b.re; im -= b.im; return *this; }
    constexpr bool operator==(const Cx &) const = default;
};

// |v|^2 = re^2 + im^2
template <class T> constexpr T Norm(Cx<T> v) { return v.re * v.re + v.im * v.im; }
template <class T> constexpr Cx<T> Conj(Cx<T> v) { return {v.re, -v.im}; }
// v^2 = (re^2 - im^2, 2 re im)
template <class T> constexpr Cx<T> Sqr(Cx<T> v) { return {v.re * v.re - v.im * v.im, 2 * v.re * v.im}; }
// v^3 = v^2 v, by complex multiplication like every other power. The expanded form
// (re (re^2 - 3 im^2), im (3 re^2 - im^2)) rounds differently, and in the 32-bit copy that
// decides whether a Newton orbit settles on a fixed point or cycles between neighbours.
template <class T> constexpr Cx<T> Cube(Cx<T> v) { return Sqr(v) * v; }
// a / b as a conj(b) / (|b|^2 + eps)
template <class T> constexpr Cx<T> Div(Cx<T> a, Cx<T> b, T eps)
{
    const T d = b.re * b.re + b.im * b.im + eps;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
