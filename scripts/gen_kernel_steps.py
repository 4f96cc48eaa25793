#!/usr/bin/env python3
"""Reference orbits for the kernel step tests of the Newton, mixed and trigonometric families.

Evaluates the first iterations of each formula as defined, in 50-digit arithmetic (mpmath),
independently of the C++ kernels, and prints the rows of the test table
(tests/kernels/familysteps_test.cpp). Run: python3 scripts/gen_kernel_steps.py
"""
from mpmath import mp, mpf, mpc, sin, cos, sinh, cosh, exp, log, atan2, sqrt, fabs

mp.dps = 50
EPS = mpf("1e-25")  # guard constant of the quotients (64/80-bit value; the 32-bit one is
                    # 1e-10, far inside the 32-bit tolerance of the test)
SMALL = mpf("1e-15")
LOGF = mpf("0.3678794411658997")
NEWTON_EPS = mpf("1e-24")
ONE = mpc(1, 0)


def norm(w):
    return w.real ** 2 + w.imag ** 2


def conj(w):
    return mpc(w.real, -w.imag)


def q(a, b, eps=EPS):
    """a / b as a conj(b) / (norm(b) + eps)"""
    return a * conj(b) / (norm(b) + eps)


def fn(code, w):
    """The selector codes the cases use, with the 1e9 clamp around them."""
    def clamp(v):
        r, i = v.real, v.imag
        if fabs(r) > 1e9:
            r = mpf(1e9)
        if fabs(i) > 1e9:
            i = mpf(1e9)
        return mpc(r, i)
    w = clamp(w)
    if code == 0:
        pass
    elif code == 1:
        w = cos(w)
    elif code == 6:
        w = mpc(w.imag, w.real)
    elif code == 7:
        w = conj(w)
    elif code == 23:
        w = sin(w)
    elif code == 29:
        w = w * w
    else:
        raise ValueError(code)
    return clamp(w)


def slog(w):
    """The scaled logarithm of the complex power: (log2(norm + SmallValue) 0.36787..., arg)."""
    return mpc(log(norm(w) + SMALL, 2) * LOGF, atan2(w.imag, w.real))


def spow(w, e):
    return exp(e * slog(w))


def ipow(z, k):
    w = z
    for _ in range(k - 1):
        w = z * w
    return w


def degree(p1r, round_half_even, minimum):
    n = int(p1r)  # truncation toward zero
    if abs(p1r) < 3:
        t = abs(p1r * 10)
        if round_half_even:
            fl = int(t)
            frac = t - fl
            n = fl + (1 if frac > 0.5 or (frac == 0.5 and fl % 2 == 1) else 0)
        else:
            n = int(t)
    return max(n, minimum)


# Each formula: dict(
#   seed: True when c is the seed/pixel (False: c not read), fn2: Fn2 on c before the loop,
#   fn1: Fn1 on z before the step, bail: 'B' (BailOut), a number (fixed limit) or None (none),
#   newton: 'F' (under F-Set) or 'A' (always),
#   start(ctx) -> (z, c, state) optional, step(z, c, st, ctx) -> (z, c))
F = {}


def formula(n, seed=True, fn2=False, fn1=False, bail="B", newton="F", start=None):
    def deco(step):
        F[n] = dict(seed=seed, fn2=fn2, fn1=fn1, bail=bail, newton=newton, start=start, step=step)
        return step
    return deco


# ---- Newton family ----
@formula(14, fn2=True, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    return z - q(z * z - z, 2 * z - 1) + c, c


@formula(15, fn2=True, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    s = z * z
    return z - q(s * z - z, 3 * s - 1) + c, c


@formula(24, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    A = z * c
    return z - q(A * (z * z - 1) - 1, 3 * A * z), c


@formula(57, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    qq = q(z ** 3 - 1, 3 * z * z)
    return z - k["p1"] * qq + c, c


@formula(69, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    return z - q(z ** 4 - z, 4 * z ** 3 - 1) + c, c


@formula(70, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    return z - q(c * z ** 4 + z ** 5 - sin(z), c * z ** 3 + 5 * z ** 4 - cos(z)), c


@formula(73, fn1=True, bail="B", newton="F")
def _(z, c, st, k):
    s = z * z
    A = z * s - 1
    w = z - 3 * A * conj(s) / (9 * norm(s) + EPS)
    return w ** 3 * c, c


@formula(74, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    p1 = k["p1"]
    return z - q(z ** 4 - p1 * z, 4 * z ** 3 - z * z - p1) + c, c


@formula(76, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    return z - q(z ** 3 + z * z - z + c, 3 * z * z + 2 * z - k["p1"]) + c, c


@formula(77, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    return z - q(z ** 4 + z * z * c - z, 4 * z ** 3 - 2 * z * c - 1) + c, c


@formula(78, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    p1 = k["p1"]
    u = z ** 5
    z6 = z ** 6
    sz = sin(z)
    mre = (c * u).real + z6.real - sz.real + p1.real
    mim = c.real * u.imag + c.imag * mre + z6.imag - sz.imag + p1.imag
    D = 6 * z ** 5 + 5 * c * z ** 4 - cos(z)
    return z - q(mpc(mre, mim), D), c


@formula(79, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    return z - q(z ** 6 + k["p2"] * z ** 4 - sin(z) + k["p1"], 6 * z ** 5 + 4 * c * z ** 3 - cos(z)), c


@formula(80, fn1=True, bail="B", newton="A")
def _(z, c, st, k):
    p1 = k["p1"]
    return z - q(z ** 4 + p1 * z ** 3 - z, 4 * z ** 3 + 3 * p1 * z * z - 1) + c, c


@formula(81, seed=False, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    N = degree(k["p1r_float"], False, 3)
    w = ipow(z, N - 1)
    return q((N - 1) * z * w + k["p2"], N * w) + k["p3"], c


@formula(82, seed=False, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    N = degree(k["p1r_float"], False, 3)
    p3 = k["p3"]
    A = p3 * ipow(z, N - 1)
    return z - q((z - 1) * A - k["p2"], N * A - p3 * z - z), c


@formula(83, seed=False, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    p1 = k["p1"]
    Q = p1 * z ** 3
    return z - q((Q - k["p2"]) * z + p1, 4 * Q), c


@formula(88, fn2=True, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    N = degree(k["p1r_float"], False, 3)
    w = ipow(z, N - 2)
    A = w * z
    return z - q(z * A - A - k["p2"], N * A - (N - 1) * w) + c, c


@formula(97, fn2=True, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    N = degree(k["p1r_float"], True, 2)
    p2, p3 = k["p2"], k["p3"]
    w = ipow(z, N - 1)
    A = w * z
    M = p2 * A - p3 * z + 1
    dre = (p2 * w).real * N - p3.real
    dim = (p2.imag * dre + p2.real * w.imag) * N - p3.imag
    return z - q(M, mpc(dre, dim)) + c, c


@formula(104, fn1=True, bail=None, newton="A")
def _(z, c, st, k):
    p1 = k["p1"]
    qq = z ** 4
    return z - q(z * qq - p1 * z, 5 * qq - p1) + c, c


# ---- polynomial, second register, rational, powers ----
@formula(17, fn2=True, fn1=True)
def _(z, c, st, k):
    return z * z + c + k["p1"], c


@formula(18, seed=False, fn1=True)
def _(z, c, st, k):
    return mpc(z.imag ** 2 - z.real ** 2 + k["p1"].real, 2 * z.real * z.imag + k["p1"].imag), c


@formula(30, bail=1000)
def _(z, c, st, k):
    return (z * z + k["p1"]) * c, c


@formula(33)
def _(z, c, st, k):
    x, y = z.real, z.imag
    r = sqrt(x * x + y * y)
    qq = mpc(sqrt(fabs((x + r) / 2)), sqrt(fabs((r - x) / 2)))
    v = fn(k["f1"], c * z ** 3)
    return (1 - c) * qq + v, c + k["p1"]


@formula(51)
def _(z, c, st, k):
    return fn(k["f1"], (z - 1) ** 2 * (z + 1)) - c * k["p1"] + k["p2"], c


def start60(k, pixel, c):
    return pixel, c, {"A": 3 * pixel * pixel}


@formula(60, fn2=True, start=start60)
def _(z, c, st, k):
    f = fn(k["f1"], z)
    return z ** 3 - st["A"] * f + c, c


@formula(98)
def _(z, c, st, k):
    t = fn(k["f1"], z)
    u = fn(k["f2"], t)
    return t * u + c * k["p1"], c


@formula(37)
def _(z, c, st, k):
    zn = z * z + c
    return zn, q(k["p1"], zn) - fn(k["f1"], c)


def start42(k, pixel, c):
    return pixel, c, {"Z1": pixel, "Z2": k["p1"]}


@formula(42, seed=False, start=start42)
def _(z, c, st, k):
    t = st["Z1"]
    st["Z1"] = st["Z1"] * z + st["Z2"]
    st["Z2"] = fn(k["f1"], z)
    return t, c


@formula(58)
def _(z, c, st, k):
    u = fn(k["f2"], z ** 3 - c)
    return u, fn(k["f1"], z)


@formula(21, fn1=True)
def _(z, c, st, k):
    return q(z * z, z + k["p1"]) + c, c


@formula(25)
def _(z, c, st, k):
    return (q(z * z, k["p1"]) + c) ** 2, c


def start44(k, pixel, c):
    p = k["p"]
    return pixel, c, {"A": p * p}


@formula(44, seed=False, start=start44)
def _(z, c, st, k):
    C = q(st["A"], z) + fn(k["f1"], z)
    return (k["p"] * C) ** 2, c


def start52(k, pixel, c):
    return pixel, c, {"ic": conj(c) / (norm(c) + EPS)}


@formula(52, start=start52)
def _(z, c, st, k):
    t = z + c + k["p1"]
    rt = conj(t) / (norm(t) + EPS)
    qq = fn(k["f1"], q(st["ic"], rt))
    return qq * t, c


@formula(59)
def _(z, c, st, k):
    a = mpc(fabs(z.real), fabs(z.imag))
    qq = z ** 4
    f = fn(k["f1"], z)
    return q(a, qq) - f + c, c


@formula(64, fn1=True)
def _(z, c, st, k):
    return q(z ** 3 + k["p1"], z * z + k["p2"]) + c, c


@formula(65, fn1=True)
def _(z, c, st, k):
    t = fn(k["f1"], z)
    return q(z ** 4 + k["p1"], z * z - t + k["p2"]) + c, c


@formula(66, fn1=True)
def _(z, c, st, k):
    return q(z * z - z + k["p1"], z + k["p2"]) + c, c


@formula(84, bail=50)
def _(z, c, st, k):
    return q(z, fn(k["f1"], z)) + c, c


@formula(85, bail=50)
def _(z, c, st, k):
    a = fn(k["f1"], z + k["p1"])
    b = fn(k["f2"], z * z)
    return q(a, b) + c, c


@formula(86, bail=50)
def _(z, c, st, k):
    return q(k["p1"], fn(k["f1"], z * z)) + c, c


@formula(19, fn2=True)
def _(z, c, st, k):
    return spow(z, k["p1"]) + fn(k["f1"], c), c


def start36(k, pixel, c):
    qq = 2 * conj(pixel) / (norm(pixel) + EPS)
    if not k["julia"]:
        c = qq
    return qq, c, {"K": spow(c, mpc(k["p1"].imag, 0))}


@formula(36, start=start36)
def _(z, c, st, k):
    return spow(z, mpc(k["p1"].real, 0)) * st["K"] + c, c


@formula(45)
def _(z, c, st, k):
    w = c * z * k["p1"].real
    return fn(k["f1"], z) + slog(w), c


@formula(61, bail=50)
def _(z, c, st, k):
    return q(slog(z), fn(k["f1"], z)) + c, c


# ---- trigonometric ----
def start22(k, pixel, c):
    return pixel, c, {"C": fn(k["f2"], cos(c))}


@formula(22, bail=1000, start=start22)
def _(z, c, st, k):
    return fn(k["f1"], sin(z)) * st["C"], c


@formula(27, bail=1000)
def _(z, c, st, k):
    return sin(z * k["p1"]) * c, c


@formula(28, bail=1000)
def _(z, c, st, k):
    return sin(z * k["p1"] * c), c


@formula(29, bail=1000)
def _(z, c, st, k):
    return sin(z * z) * c, c


@formula(31, bail=1000)
def _(z, c, st, k):
    s = fn(k["f1"], z * z)
    lim = k["explimit"]
    s = mpc(s.real, max(-lim, min(lim, s.imag)))
    return (s * sin(s) + k["p1"]) * c, c


@formula(72, bail=1000)
def _(z, c, st, k):
    return cos(z * k["p1"]) * c, c


@formula(23)
def _(z, c, st, k):
    S = sin(z * z)
    f = fn(k["f1"], z)
    w = S * f / 2
    return w * w + c, c


@formula(26)
def _(z, c, st, k):
    t = fn(k["f1"], z)
    a = z * z / k["p1"].real + t
    return sin(a) + c, c


@formula(50)
def _(z, c, st, k):
    b = z * z
    r = conj(b) / norm(b)
    t = r * c + c + k["p1"]
    u = sin(t) + k["p2"]
    return u * fn(k["f1"], t), c


@formula(38, bail=100)
def _(z, c, st, k):
    return q(sin(z), z) * c, c


@formula(41)
def _(z, c, st, k):
    return q(sin(z), k["p1"]) * c, c


def start43(k, pixel, c):
    return pixel, sin(c), {}


@formula(43, start=start43)
def _(z, c, st, k):
    t = z * z + c
    return q(fn(k["f1"], t) * t, c), c


def start53(k, pixel, c):
    p1 = k["p1"]
    n = norm(pixel) + EPS
    zr = (p1.real * pixel.real + p1.imag * pixel.imag) / n
    zi = (p1.imag * zr - p1.real * pixel.imag) / n
    return mpc(zr, zi), c, {"X": sin(c)}


@formula(53, start=start53)
def _(z, c, st, k):
    t = fn(k["f1"], z * z + st["X"])
    return q(t * k["p2"], st["X"]), c


def start5456(k, pixel, c):
    return pixel, fn(k["f1"], c), {}


@formula(54, start=start5456)
def _(z, c, st, k):
    return sin(q(c, sinh(z))), c


@formula(55, start=start5456)
def _(z, c, st, k):
    return sin(q(c, sin(z))), c


@formula(56, start=start5456)
def _(z, c, st, k):
    return sin(q(c, conj(z))), c


def start75(k, pixel, c):
    p = k["p"]
    d = norm(c) + EPS
    return pixel, c, {"R": mpc(p.real / d, -p.imag / d)}


@formula(75, bail=1000, start=start75)
def _(z, c, st, k):
    kk = cos(z)
    f = fn(k["f1"], z)
    return q(kk, f * f) + st["R"], c


@formula(32, bail=1000)
def _(z, c, st, k):
    t = fn(k["f1"], z)
    zn = sin(t) - c
    u = 100 * t
    return zn, 2 * conj(u) / (norm(u) + EPS)


def start49(k, pixel, c):
    p = k["p"]
    d0 = norm(pixel)
    return pixel, c, {"inv": mpc(p.real / d0 + k["p1"].real, -p.imag / d0 + k["p1"].imag)}


@formula(49, start=start49)
def _(z, c, st, k):
    return cosh(q(st["inv"], z, 0)) + c, c


def run(n, x, y, f1, f2, julia, pj, p1, p2, p3, maxiter=4, bailout=mpf(1e6), fmethod=False):
    d = F[n]
    p = mpc(x, y)
    pixel = p  # no inversion in these cases
    k = dict(p1=mpc(*p1), p2=mpc(*p2), p3=mpc(*p3), p1r_float=p1[0], f1=f1, f2=f2, julia=julia,
             p=p, explimit=mpf(230))
    c = mpc(*pj) if (julia and d["seed"]) else pixel
    if d["seed"] and d["fn2"]:
        c = fn(f2, c)
    st = {}
    z = pixel
    if d["start"]:
        z, c, st = d["start"](k, pixel, c)
    zprev = mpc(1e12, 0)
    orbit = []
    for i in range(1, maxiter + 1):
        orbit.append(z)
        if d["bail"] is not None:
            lim = bailout if d["bail"] == "B" else d["bail"]
            if norm(z) > lim:
                return i, orbit
        if d["newton"] == "A" or fmethod:
            if norm(z - zprev) < NEWTON_EPS:
                return i, orbit
            zprev = z
        if d["fn1"]:
            z = fn(f1, z)
        z, c = d["step"](z, c, st, k)
    return 0, orbit


P1 = (0.5, -0.25)
P2 = (1.25, 0.5)
P3 = (0.25, 0.125)
Z = (0.0, 0.0)

# number, x, y, f1, f2, julia, seed, p1, p2, p3
CASES = [
    (14, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (14, 0.375, 0.25, 7, 23, True, (0.125, -0.5), Z, Z, Z),
    (15, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (24, 0.75, 0.5, 7, 0, False, Z, Z, Z, Z),
    (57, 0.75, 0.5, 7, 0, False, Z, P1, Z, Z),
    (69, 0.375, 0.25, 7, 0, False, Z, Z, Z, Z),
    (70, 0.375, 0.25, 7, 0, False, Z, Z, Z, Z),
    (73, 0.375, 0.25, 7, 0, True, (0.125, -0.5), Z, Z, Z),
    (74, 0.375, 0.25, 7, 0, False, Z, P1, Z, Z),
    (76, 0.375, 0.25, 7, 0, False, Z, P1, Z, Z),
    (77, 0.375, 0.25, 7, 0, False, Z, Z, Z, Z),
    (78, 0.375, 0.25, 7, 0, False, Z, P1, Z, Z),
    (79, 0.375, 0.25, 7, 0, False, Z, P1, P2, Z),
    (80, 0.375, 0.25, 7, 0, False, Z, P1, Z, Z),
    (81, 0.75, 0.5, 7, 0, False, Z, P1, P2, P3),
    (81, 0.75, 0.5, 0, 0, False, Z, (4.75, 0.0), P2, P3),
    (82, 0.75, 0.5, 7, 0, False, Z, P1, P2, P3),
    (83, 0.75, 0.5, 7, 0, False, Z, P1, P2, Z),
    (88, 0.75, 0.5, 7, 6, False, Z, P1, P2, Z),
    (97, 0.75, 0.5, 7, 6, False, Z, P1, P2, P3),
    (97, 0.75, 0.5, 0, 0, False, Z, (0.25, 0.0), P2, P3),
    (104, 0.375, 0.25, 7, 0, False, Z, P1, Z, Z),
    (17, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (18, 0.375, 0.25, 7, 6, True, (0.125, -0.5), P1, Z, Z),
    (19, 0.375, 0.25, 7, 6, False, Z, (2.0, 0.5), Z, Z),
    (21, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (25, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (30, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (33, 0.375, -0.25, 23, 6, False, Z, P1, Z, Z),
    (36, 0.375, 0.25, 7, 6, False, Z, (2.0, 0.5), Z, Z),
    (36, 0.375, 0.25, 7, 6, True, (0.125, -0.5), (2.0, 0.5), Z, Z),
    (37, 0.375, 0.25, 23, 6, False, Z, P1, Z, Z),
    (42, 0.375, 0.25, 23, 6, False, Z, P1, Z, Z),
    (44, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (45, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (51, 0.375, 0.25, 23, 6, False, Z, P1, P2, Z),
    (52, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (58, 0.375, 0.25, 7, 23, False, Z, Z, Z, Z),
    (59, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (60, 0.375, 0.25, 7, 6, True, (0.125, -0.5), Z, Z, Z),
    (61, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (64, 0.375, 0.25, 7, 6, False, Z, P1, P2, Z),
    (65, 0.375, 0.25, 23, 6, False, Z, P1, P2, Z),
    (66, 0.375, 0.25, 7, 6, False, Z, P1, P2, Z),
    (84, 0.375, 0.25, 23, 6, False, Z, Z, Z, Z),
    (85, 0.375, 0.25, 23, 29, False, Z, P1, Z, Z),
    (86, 0.375, 0.25, 23, 6, False, Z, P1, Z, Z),
    (98, 0.375, 0.25, 7, 23, False, Z, P1, Z, Z),
    (22, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (23, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (26, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (27, 0.375, 0.25, 7, 6, False, Z, P2, Z, Z),
    (28, 0.375, 0.25, 7, 6, False, Z, P2, Z, Z),
    (29, 0.75, 0.5, 7, 6, False, Z, Z, Z, Z),
    (31, 0.75, 0.5, 7, 6, False, Z, P1, Z, Z),
    (32, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (38, 0.75, 0.5, 7, 6, False, Z, Z, Z, Z),
    (41, 0.75, 0.5, 7, 6, False, Z, P2, Z, Z),
    (43, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (49, 0.375, 0.25, 7, 6, False, Z, P1, Z, Z),
    (50, 0.375, 0.25, 7, 6, False, Z, P1, P2, Z),
    (53, 0.375, 0.25, 7, 6, False, Z, P1, P2, Z),
    (54, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (55, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (56, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
    (72, 0.375, 0.25, 7, 6, False, Z, P2, Z, Z),
    (75, 0.375, 0.25, 7, 6, False, Z, Z, Z, Z),
]


def lit(v):
    s = mp.nstr(v, 21, strip_zeros=False, min_fixed=-30, max_fixed=30)
    return s + "L"


def flt(v):
    return repr(float(v)) + "f"


def main():
    for (n, x, y, f1, f2, julia, pj, p1, p2, p3) in CASES:
        res, orbit = run(n, mpf(x), mpf(y), f1, f2, julia, (mpf(pj[0]), mpf(pj[1])),
                         tuple(map(mpf, p1)), tuple(map(mpf, p2)), tuple(map(mpf, p3)))
        orb = ", ".join("{%s, %s}" % (lit(w.real), lit(w.imag)) for w in orbit)
        print("    {%d, %s, %s, %d, %d, %s, %s, %s, {%s, %s}, {%s, %s}, {%s, %s}, %d, %d, {%s}},"
              % (n, x, y, f1, f2, "true" if julia else "false", pj[0], pj[1],
                 flt(p1[0]), flt(p1[1]), flt(p2[0]), flt(p2[1]), flt(p3[0]), flt(p3[1]),
                 res, len(orbit), orb))


if __name__ == "__main__":
    main()
