#!/usr/bin/env python3
"""Independent evaluation of the first iterations of the mixed-II, ZR and late formulas.

Each formula is written out again here from its definition, in 50-digit arithmetic (mpmath),
together with the skeleton (inversion, seed, Fn2 on c, the escape and Newton tests, Fn1 on z)
and the complex functions and selector clamp the kernels use. The output is the case table of
tests/kernels/latekernels_test.cpp (printed to stdout):

    python3 scripts/gen_late_kernel_cases.py > /tmp/cases.inc
"""
from mpmath import mp, mpf, mpc, exp, log, sin, cos, atan2, sqrt, fabs

mp.dps = 50

DIVEPS = mpf('1e-25')
SMALL = mpf('1e-15')
EXPLIMIT = mpf(350)
CLAMP = mpf('1e9')
POWLOG = mpf('0.3678794411658997')


def clampexp(t):
    return max(-EXPLIMIT, min(EXPLIMIT, t))


def halves(t):
    e = exp(clampexp(t)) / 2
    return e, mpf('0.25') / e


def div(a, b, eps=DIVEPS):
    d = b.real ** 2 + b.imag ** 2 + eps
    return mpc((a.real * b.real + a.imag * b.imag) / d, (a.imag * b.real - a.real * b.imag) / d)


def csin(v):
    E, F = halves(v.imag)
    return mpc(sin(v.real) * (E + F), cos(v.real) * (E - F))


def csinh(v):
    E, F = halves(v.real)
    return mpc((E - F) * cos(v.imag), (E + F) * sin(v.imag))


def ctan(v):
    E, F = halves(2 * v.imag)
    d = cos(2 * v.real) + (E + F)
    return mpc(sin(2 * v.real) / d, (E - F) / d)


def ctanh(v):
    E, F = halves(2 * v.real)
    d = (E + F) + cos(2 * v.imag)
    return mpc((E - F) / d, sin(2 * v.imag) / d)


def catan(v):
    x, y = v.real, v.imag
    q = div(mpc(1 + y, -x), mpc(1 - y, x))
    return mpc(-atan2(q.imag, q.real) / 2, log(q.real ** 2 + q.imag ** 2 + DIVEPS) / 4)


def csqrt(v):
    r = sqrt(sqrt(v.real ** 2 + v.imag ** 2))
    t = atan2(v.imag, v.real)
    return mpc(r * cos(t / 2), r * sin(t / 2))


def clog(v):
    return mpc(log(v.real ** 2 + v.imag ** 2 + DIVEPS) / 2, atan2(v.imag, v.real))


def cpow(z, e, eps=DIVEPS):
    L = log(z.real ** 2 + z.imag ** 2 + eps, 2) * POWLOG
    t = atan2(z.imag, z.real)
    u = clampexp(L * e.real - t * e.imag)
    v = t * e.real + L * e.imag
    return mpc(exp(u) * cos(v), exp(u) * sin(v))


def clampsel(v):
    x = CLAMP if fabs(v.real) > CLAMP else v.real
    y = CLAMP if fabs(v.imag) > CLAMP else v.imag
    return mpc(x, y)


FUNCS = {
    0: lambda v: v,
    2: ctan,
    3: ctanh,
    6: lambda v: mpc(v.imag, v.real),
    7: lambda v: mpc(v.real, -v.imag),
    13: catan,
    17: csqrt,
    23: csin,
    25: csinh,
    29: lambda v: v * v,
}


def sel(code, v):
    """The selector with its clamps (a fixed code or Fn1/Fn2 with a non-zero code)."""
    return clampsel(FUNCS[code](clampsel(v)))


def fn(code, v):
    return v if code == 0 else sel(code, v)


def times(k, v):
    return mpc(k * v.real, k * v.imag)


def cube(v):
    return v * v * v


ONE = mpc(1, 0)


# Each formula: (options, init, step). init(ctx) -> state dict; step(ctx, st, z) -> z.
# ctx holds pixel (after inversion), c, p1..p4 (complex), f1, f2, julia.
# options: fn2c (Fn2 on c), fn1z (Fn1 on z), newton ('fm', 'always', 'never'),
#          bail ('bailout', 'big'), seed (False: the seed is not read, c = pixel).
def opts(fn2c=False, fn1z=True, newton='fm', bail='bailout', seed=True):
    return dict(fn2c=fn2c, fn1z=fn1z, newton=newton, bail=bail, seed=seed)


F = {}


def formula(n, o):
    def deco(f):
        F[n] = (o, f)
        return f
    return deco


def sgn(v):
    return 1 if v >= 0 else -1


# ---- mixed families II ----
@formula(87, opts(fn1z=False))
def f87(k, st, z):
    x, y, c, p1 = z.real, z.imag, k['c'], k['p1']
    return mpc(x * x - y * y + sgn(x) * (p1.real - c.real), 2 * x * y + sgn(y) * (p1.imag - c.imag))


@formula(62, opts(fn1z=False, seed=False))
def f62(k, st, z):
    x, y, p1, p2 = z.real, z.imag, k['p1'], k['p2']
    return mpc(6 * p2.real * x * y * y - x ** 3 + p1.real + mpf('0.6'),
               y ** 3 - 6 * p2.imag * x * x * y + p1.imag - mpf('0.5'))


@formula(63, opts(fn1z=False))
def f63(k, st, z):
    w = fn(k['f1'], z * z)
    return (k['c'] - k['p1']) * w * w - k['c']


@formula(105, opts())
def f105(k, st, z):
    c = st.get('c', k['c'])
    zn = z * z + c
    st['c'] = c + k['p1'] * fn(k['f2'], c)
    return zn


@formula(106, opts())
def f106(k, st, z):
    return z * k['c'] - div(k['c'], z * z + k['p1'])


@formula(109, opts())
def f109(k, st, z):
    s = z * z
    q = fn(k['f2'], div(s * k['p1'] - k['c'], s * k['p2'] + k['c']))
    return q * q + k['c']


def chsh(v):
    E, F = halves(v)
    return E + F, E - F


@formula(89, opts(fn1z=False))
def f89(k, st, z):
    x, y = z.real, z.imag
    w = z * z + k['c']
    chw, shw = chsh(w.imag)
    N = mpc(x - chw * cos(w.real), y + shw * sin(w.real))
    chy, shy = chsh(y)
    D = mpc(1 + k['p1'].real + chy * sin(x), k['p1'].imag + shy * cos(x))
    return z - div(N, D, mpf('1e-10'))


@formula(91, opts(fn1z=False))
def f91(k, st, z):
    x, y = z.real, z.imag
    ch, _ = chsh(2 * y)
    den = cos(2 * x) + ch
    T = mpc(sin(2 * x) / den, sin(2 * y) / den)
    n = x * x + y * y + mpf('1e-10')
    r = mpc(x / n, -y / n)
    return k['p1'] * ((T + k['c']) * r)


@formula(94, opts(fn1z=False, seed=False))
def f94(k, st, z):
    z = fn(k['f1'], z)
    t = z.imag / k['p1'].imag
    return mpc(t, k['p1'].real * t * t + z.real - 1)


@formula(92, opts(fn2c=True, fn1z=False))
def f92(k, st, z):
    a1, a2 = st.get('a1', mpc(0)), st.get('a2', mpc(0))
    zn = cpow(z, a2, SMALL) + a1
    st['a2'] = a1
    st['a1'] = fn(k['f1'], z) + k['c']
    return zn


@formula(93, opts(fn2c=True, fn1z=False))
def f93(k, st, z):
    a1, a2 = st.get('a1', mpc(0)), st.get('a2', mpc(0))
    zn = a1 * a1 + a2
    st['a2'] = a1 + k['c']
    st['a1'] = fn(k['f1'], z)
    return zn


@formula(68, opts(fn1z=False))
def f68(k, st, z):
    z = fn(k['f2'], z)
    w = z * z
    q = div(z * w - k['p1'], times(3, w))
    t = fn(k['f1'], z * k['p2'])
    return z - q * t + k['c']


@formula(100, opts(newton='always'))
def f100(k, st, z):
    c = k['c']
    u = z * z * c
    n = (u * z - k['p1']) * u.conjugate()
    z1 = z - n / (3 * (u.real ** 2 + u.imag ** 2 + mpf('1e-20')))
    return z1 * z1 * c + c


@formula(101, opts(newton='always'))
def f101(k, st, z):
    c = k['c']
    u = cube(z) * c
    N = u * z - z * k['p1'] + c
    return z - N * u.conjugate() / (4 * (u.real ** 2 + u.imag ** 2 + mpf('1e-20'))) + k['p2']


@formula(102, opts(fn2c=True))
def f102(k, st, z):
    Q = times(3, k['p1'])
    return z - div(cpow(z, Q, SMALL) - ONE, Q) + k['c']


@formula(103, opts(fn2c=True))
def f103(k, st, z):
    return z - div(cpow(z, k['p1'], SMALL) - ONE, z) + k['c']


@formula(107, opts(newton='always', bail='big', seed=False))
def f107(k, st, z):
    a = z - div(cube(z) - k['p1'], times(3, z * z))
    a = fn(k['f2'], a)
    return a - div(a ** 4 - k['p2'], times(4, a * a))


@formula(108, opts(newton='always', bail='big'))
def f108(k, st, z):
    c = k['c']
    a = z - div(c * (cube(z) - z) - k['p1'], c * (times(3, z * z) - ONE))
    a = fn(k['f2'], a)
    return a - div(c * a ** 4 - a - k['p2'], c * times(4, cube(a)) - a)


def init99(k):
    c = k['c']
    d = 3 * (c.real ** 2 + c.imag ** 2 + mpf('1e-20'))
    a = (c * c + 1) * c.conjugate() / d
    b = 2 * cube(a) + (c * c - k['p1']) * c.conjugate() / d
    k['aa3'] = 3 * a * a
    k['b'] = b
    return k['pixel'] if k['julia'] else -a


@formula(99, opts(fn2c=True))
def f99(k, st, z):
    return cube(z) - k['aa3'] * z + k['b']


@formula(110, opts(fn1z=False, newton='never'))
def f110(k, st, z):
    w = fn(k['f1'], cpow(z, k['p1']))
    w = mpc(fabs(w.real), fabs(w.imag))
    r = fn(k['f2'], div(ONE, k['c']))
    return cpow(w, r)


@formula(121, opts(fn1z=False))
def f121(k, st, z):
    pt1, pt2 = times(10, k['p1']), times(10, k['p2'])
    u = fn(k['f1'], fn(k['f2'], pt2 * cpow(z, pt1)))
    v = fn(k['f2'], fn(k['f1'], pt1 * cpow(z, pt2)))
    return v * u * k['c']


@formula(129, opts(fn1z=False, seed=False))
def f129(k, st, z):
    p = div(k['p1'] * z, cube(z) + ONE)
    q = z * p
    s = k['p2'] * (fn(k['f2'], p) + fn(k['f2'], q))
    return fn(k['f1'], cpow(z, k['p3'])) + s


def delayed(func):
    def step(k, st, z):
        t = st.get('t', fn(k['f1'], k['pixel']))
        zn = func(z) - t
        st['t'] = fn(k['f2'], div(ONE, times(50, zn * k['p2'])))
        return zn
    return step


F[124] = (opts(fn1z=False, seed=False), delayed(csin))
F[125] = (opts(fn1z=False, seed=False), delayed(ctanh))

# ---- ZR series ----
INV = lambda d: 1 / mpf(d)


@formula(112, opts())
def f112(k, st, z):
    K = k['p2'] * k['c'] * INV('1.1')
    x, y, p1 = z.real, z.imag, k['p1']
    t = mpc(x * p1.real - y * p1.imag, (x + y) * p1.imag) * INV(23)
    u = fn(k['f2'], sel(2, z) + z)
    return t * u + z + K


@formula(113, opts())
def f113(k, st, z):
    K = k['p2'] * k['c'] * INV('2.14')
    return z * z * fn(k['f2'], sel(2, z) * (z * k['p1'])) + K


@formula(114, opts(fn1z=False))
def f114(k, st, z):
    px = st.get('px', k['c'])
    z = fn(k['f1'], sel(2, z) - px)
    d = 12 * (z.real ** 2 + z.imag ** 2) + DIVEPS
    st['px'] = fn(k['f2'], k['p1'] + mpc(z.real / d, z.imag / d))
    return z


@formula(115, opts())
def f115(k, st, z):
    return fn(k['f2'], z * z * sel(23, z + k['p1'])) + k['p2'] * k['c']


@formula(116, opts())
def f116(k, st, z):
    w = z * z
    return w + fn(k['f2'], (z + k['c']) * w) - sel(23, z + k['p1']) + k['p2'] * k['c']


@formula(117, opts())
def f117(k, st, z):
    a = sel(13, z + k['p1'])
    return fn(k['f2'], sel(17, z) * a) + k['c']


@formula(118, opts())
def f118(k, st, z):
    return (k['c'] + k['p1']) * z + fn(k['f2'], cube(z) + z * z * k['p3'] + k['p2']) + k['c']


@formula(119, opts())
def f119(k, st, z):
    s = sel(25, z * mpf('3.14'))
    return fn(k['f2'], s * s + k['p1']) + k['c']


@formula(120, opts())
def f120(k, st, z):
    return fn(k['f2'], z * z + z * k['p1']) - k['c'] * z


@formula(122, opts(seed=False))
def f122(k, st, z):
    return fn(k['f2'], k['p1'] * z ** 5 + sel(3, z) + k['p2'])


def init128(k):
    return k['pixel'] if k['julia'] else k['p1']


@formula(128, opts())
def f128(k, st, z):
    u = (z * (z * INV(3) - k['p2']) + k['p3']) * k['c']
    return u * fn(k['f2'], u)


@formula(130, opts())
def f130(k, st, z):
    a = k['p1'] * div(z * z, csin(z))
    v = fn(k['f2'], div(z * k['c'], k['p2'] + 10))
    return v + a + k['c']


@formula(137, opts())
def f137(k, st, z):
    return z * z + fn(k['f2'], div(k['p1'], z)) + k['c']


@formula(140, opts(fn1z=False))
def f140(k, st, z):
    return fn(k['f1'], z * k['p2']) * z * z + k['p1'] + fn(k['f2'], z * k['p3']) * k['c'] + k['c']


@formula(126, opts())
def f126(k, st, z):
    return z * z + fn(k['f2'], cpow(k['p1'], z) * z) + k['c']


@formula(127, opts())
def f127(k, st, z):
    s = sel(23, k['c'])
    return fn(k['f2'], cpow(k['c'] * k['p1'] + z, s)) * z


@formula(123, opts(fn1z=False))
def f123(k, st, z):
    s = cpow(fn(k['f1'], z) + z, times(10, k['p1']))
    z = fn(k['f2'], z)
    return s + k['c'] + k['p2'] * z


@formula(131, opts())
def f131(k, st, z):
    return z * z * cpow(fn(k['f2'], csin(z)), ctan(z)) - k['c']


@formula(132, opts())
def f132(k, st, z):
    a = fn(k['f2'], times(3, cpow(z, csin(z)) * k['p2']))
    q = div(z ** 5 - z ** 4 - z ** 3, times(7, z ** 5) + z ** 4 + z)
    return z - q * k['p1'] - a + times(2, k['c'])


@formula(134, opts())
def f134(k, st, z):
    K = div(k['p3'], k['c'])
    q = fn(k['f2'], div(z * z, k['p1']))
    return cpow(z, csin(z + k['p2'])) * q + K


@formula(135, opts())
def f135(k, st, z):
    return div(z * z + k['p1'], cpow(z, fn(k['f2'], z + k['p2']))) + k['c']


@formula(136, opts(fn1z=False, seed=False))
def f136(k, st, z):
    t = cube(z)
    a = z - div(t - z * k['p1'], t)
    b = cpow(z, fn(k['f2'], z * k['p1']))
    return fn(k['f1'], b + a) * z


@formula(138, opts())
def f138(k, st, z):
    a = cpow(z, csin(z * k['p1']))
    v = (z + k['p2']) * z + fn(k['f2'], z * a) + k['c']
    return v * v


@formula(139, opts())
def f139(k, st, z):
    a = div(k['p1'], z) * k['c']
    b = cpow(z, fn(k['f2'], z * k['p2']))
    return a - z * b + k['c']


@formula(141, opts(fn1z=False))
def f141(k, st, z):
    f = fn(k['f1'], z)
    q = fn(k['f2'], div(cube(z), k['c']))
    return cpow(z, f) * k['p3'] + q * k['p1'] + (f * z * z) * k['p2'] + k['c']


@formula(142, opts())
def f142(k, st, z):
    kk = k['c'] * k['p1']
    a = cpow(z, fn(k['f2'], z + k['p2']))
    w = z * z
    return fn(k['f2'], w + k['p3']) * w + a * kk + kk


@formula(133, opts())
def f133(k, st, z):
    return cpow(z + k['p1'], fn(k['f2'], z + k['p2'])) + k['c']


# ---- late formulas ----
@formula(143, opts())
def f143(k, st, z):
    C = k['p1'] * clog(k['c'] ** 5)
    T = z * k['p2'] + C
    return fn(k['f2'], div(k['p3'] - T * T, k['p3'] + T * T)) * C


@formula(144, opts(seed=False))
def f144(k, st, z):
    p1, p2, p3 = k['p1'], k['p2'], k['p3']
    e = p1 - 1 - p3
    if not st.get('mandel', False):
        zn = div(e * cpow(z, p1) + p2, p1 * cpow(z, e))
    else:
        zn = fn(k['f2'], z) * z + k['c']
    st['mandel'] = not st.get('mandel', False)
    return zn


@formula(111, opts(fn1z=False, newton='never'))
def f111(k, st, z):
    c = k['c']
    a = fn(k['f1'], cpow(z, k['p1']))
    d = fn(k['f2'], cpow(mpc(c.real - k['p3'].real, 0), mpc(c.imag - k['p4'].imag, 0)))
    q = div(a, d)
    return q * q + c


@formula(147, opts(fn1z=False, newton='never'))
def f147(k, st, z):
    c, p1, p2 = k['c'], k['p1'], k['p2']
    h, n = mpf('0.01'), mpf('0.995')
    c1 = mpc((h * p1.real + n) * c.real, (h * p1.imag + n) * c.imag)
    z = mpc((h * p2.real + n) * z.real, (h * p2.imag + n) * z.imag)
    u = fn(k['f2'], csinh(z) * z)
    c1 = fn(k['f1'], c1)
    return u - c1 * c1


@formula(148, opts(fn1z=False, newton='never'))
def f148(k, st, z):
    w = z * z
    N = fn(k['f1'], (w + k['c']) * k['p1'])
    D = fn(k['f2'], (w * z + k['c'] + z * k['c']) * k['p2'])
    return div(N, D)


INITS = {99: init99, 128: init128, 144: lambda k: mpc(0), 129: lambda k: fn(k['f1'], k['pixel']),
         124: lambda k: k['p1'], 125: lambda k: k['p1']}


def run(case, maxiter=4, bailout=mpf(10) ** 6):
    n = case['n']
    o, step = F[n]
    x, y = mpf(case['x']), mpf(case['y'])
    X, Y = x, y
    if case.get('inv'):
        d = x * x + y * y + DIVEPS
        x, y = x / d, y / d
    pixel = mpc(x, y)
    par = lambda p: mpc(mpf(p[0]), mpf(p[1]))
    k = dict(pixel=pixel, julia=case.get('julia', False) and o['seed'],
             f1=case.get('f1', 0), f2=case.get('f2', 0),
             p1=par(case.get('p1', (0, 0))), p2=par(case.get('p2', (0, 0))),
             p3=par(case.get('p3', (0, 0))), p4=par(case.get('p4', (0, 0))))
    c = pixel
    if k['julia']:
        c = mpc(mpf(case['pj'][0]), mpf(case['pj'][1]))
    if o['fn2c'] and k['f2'] != 0:
        c = sel(k['f2'], c)
    k['c'] = c
    z = INITS[n](k) if n in INITS else pixel
    bail = mpf('inf') if o['bail'] == 'big' else bailout
    newton = o['newton'] == 'always' or (o['newton'] == 'fm' and case.get('fm', False))
    zprev = mpc(mpf(10) ** 12, 0)
    st = {}
    orbit = []
    for i in range(1, maxiter + 1):
        orbit.append(z)
        if z.real ** 2 + z.imag ** 2 > bail:
            return i, orbit
        if newton:
            if (z.real - zprev.real) ** 2 + (z.imag - zprev.imag) ** 2 < mpf('1e-24'):
                return i, orbit
            zprev = z
        if o['fn1z'] and k['f1'] != 0:
            z = sel(k['f1'], z)
        z = step(k, st, z)
    return 0, orbit


def lit(v):
    s = mp.nstr(v, 21, min_fixed=-30, max_fixed=30)
    if 'e' not in s and '.' not in s:
        s += '.0'
    return s + 'L'


P = ((0.5, -0.25), (1.25, 0.5), (0.25, 0.125), (0.75, -0.5))


def case(n, x=0.3, y=0.2, f1=0, f2=0, julia=False, pj=(0.125, -0.5), p=P, inv=False, count=4):
    return dict(n=n, x=x, y=y, f1=f1, f2=f2, julia=julia, pj=pj, p1=p[0], p2=p[1], p3=p[2], p4=p[3],
                inv=inv, count=count)


# Selectors: 6 CFlip, 7 CConj, 23 CSin, 29 CSqr; parameters are exact 32-bit floats.
SMALLP = ((0.25, 0.125), (0.5, -0.25), (0.125, 0.25), (0.25, 0.5))
CASES = [
    case(87, 0.3, -0.2), case(87, -0.3, 0.2, julia=True),
    case(62, p=((0.25, 0.125), (0.5, -0.25), (0, 0), (0, 0)), julia=True),
    case(63, f1=7), case(105, f1=7, f2=23), case(106, f1=7), case(109, f1=7, f2=6),
    case(89), case(91, p=SMALLP), case(94, f1=7, julia=True),
    case(92, f1=23, f2=7), case(93, f1=23, f2=7),
    case(68, f1=23, f2=7), case(100, 0.6, 0.4, f1=7, p=SMALLP), case(101, 0.7, 0.4, f1=7, p=SMALLP),
    case(102, f1=7, f2=6), case(103, f1=7, f2=6), case(107, 0.8, 0.5, f1=7, f2=6, julia=True),
    case(108, 0.8, 0.5, f1=7, f2=6), case(99, f1=7, f2=6), case(99, f1=7, julia=True),
    case(110, f1=23, f2=7, p=((2, 0.5), (0, 0), (0, 0), (0, 0))), case(121, f1=7, f2=6, p=SMALLP),
    case(129, f1=7, f2=6, julia=True), case(124, f1=7, f2=6, p=SMALLP), case(125, f1=7, f2=6, p=SMALLP),
    case(112, f1=7, f2=6), case(113, f1=7, f2=6), case(114, f1=7, f2=23, p=SMALLP),
    case(115, f1=7, f2=6), case(116, f1=7, f2=6), case(117, f1=7, f2=6), case(118, f1=7, f2=6),
    case(119, 0.15, 0.1, f1=7, f2=6, p=SMALLP), case(120, f1=7, f2=6), case(122, f1=7, f2=6, julia=True),
    case(128, f1=7, f2=6), case(128, f1=7, f2=6, julia=True), case(130, f1=7, f2=6),
    case(137, f1=7, f2=6), case(140, f1=7, f2=23), case(126, f1=7, f2=6), case(127, f1=7, f2=6),
    case(123, f1=7, f2=6, p=SMALLP), case(131, f1=7, f2=6), case(132, f1=7, f2=6, p=SMALLP),
    case(134, f1=7, f2=6), case(135, f1=7, f2=6), case(136, f1=7, f2=6, julia=True),
    case(138, f1=7, f2=6, p=SMALLP), case(139, f1=7, f2=6), case(141, f1=7, f2=6, p=SMALLP),
    case(142, f1=7, f2=6, p=SMALLP), case(133, f1=7, f2=6), case(143, f1=7, f2=6),
    case(144, f1=7, f2=6, p=((0.5, 0), (1, 0), (1, 0), (0, 0))),
    case(144, 1.5, 1.0, f1=7, f2=6, inv=True, p=((0.5, 0.25), (1, 0), (1, 0), (0, 0))),
    case(111, f1=7, f2=6, p=((2, 0.5), (0, 0), (0.125, 0), (0, 0.25))),
    case(147, f1=7, f2=6, p=SMALLP), case(147, -0.4, 0.3, p=((0, 0), (0, 0), (0, 0), (0, 0))), case(148, f1=7, f2=6),
]


def main():
    for c in CASES:
        r, orbit = run(c)
        count = min(c['count'], len(orbit))
        p = lambda v: '{%sf, %sf}' % (repr(float(v[0])), repr(float(v[1])))
        els = ', '.join('{%s, %s}' % (lit(z.real), lit(z.imag)) for z in orbit[:count])
        print('    {%d, %s, %s, %d, %d, %s, %s, %s, {%s, %s, %s, %s}, %d, %d, {%s}},' % (
            c['n'], lit(mpf(c['x'])), lit(mpf(c['y'])), c['f1'], c['f2'], 'true' if c['julia'] else 'false',
            'true' if c['inv'] else 'false', '%s, %s' % (lit(mpf(c['pj'][0])), lit(mpf(c['pj'][1]))),
            p(c['p1']), p(c['p2']), p(c['p3']), p(c['p4']), r, count, els))


if __name__ == '__main__':
    main()
