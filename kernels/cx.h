#pragma once
// A small complex value in a kernel's working type. Each operation is the textbook formula
// written out, so results match the formulas term by term (no std::complex scaling tricks).
template <class T> struct Cx
{
    T re, im;

    constexpr Cx() : re(0), im(0) {}
    constexpr Cx(T r, T i) : re(r), im(i) {}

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
