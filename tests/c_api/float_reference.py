"""The nine models written from their rules in plain Python floats, for
comparing what the C face returns bit for bit.

Python floats are IEEE 754 doubles and each operator rounds once, so every line
below is exactly the arithmetic it shows. math.exp, math.log and math.cos are
the C library's, as in the library itself. Where Python raises instead of
giving the IEEE result (division by zero, an overflowing exp, a floor of NaN),
a small helper gives that result.
"""
import math

INF = math.inf
NAN = math.nan
EPSILON = 2.220446049250313e-16


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return a / b


def exp(v):
    try:
        return math.exp(v)
    except OverflowError:
        return INF


def log(v):
    if v == 0.0:
        return -INF
    return math.log(v) if v > 0.0 or math.isinf(v) else NAN


def sqrt(v):
    return math.sqrt(v) if v >= 0.0 or math.isnan(v) else NAN


def saturated_floor(t):
    """floor(t) as an unsigned 64-bit index: 0 for negative and NaN, capped at 2^64 - 1."""
    if not t > 0.0:
        return 0
    if t >= 18446744073709551616.0:
        return 18446744073709551615
    return math.floor(t)


def same_bits(want, got):
    """Equal doubles bit for bit, every NaN alike (its payload follows operand order)."""
    if len(want) != len(got):
        return False
    return all((math.isnan(a) and math.isnan(b)) or a.hex() == b.hex() for a, b in zip(map(float, want), map(float, got)))


def is_sorted(xs):
    return all(xs[i] >= xs[i - 1] for i in range(1, len(xs)))


def grid_step(x):
    if len(x) < 3:
        return None
    h = x[1] - x[0]
    if not (h > 0.0) or math.isinf(h):
        return None
    tol = abs(h) * 1e-10 + EPSILON
    for i in range(1, len(x) - 1):
        if abs((x[i + 1] - x[i]) - h) > tol:
            return None
    return h


def solve(a, b):
    """Gaussian elimination, partial pivoting (a strictly greater magnitude wins),
    back substitution; None for a pivot below 1e-12."""
    a = [row[:] for row in a]
    b = b[:]
    n = len(b)
    for k in range(n):
        p, best = k, abs(a[k][k])
        for r in range(k + 1, n):
            if abs(a[r][k]) > best:
                p, best = r, abs(a[r][k])
        a[k], a[p] = a[p], a[k]
        b[k], b[p] = b[p], b[k]
        if abs(a[k][k]) < 1e-12:
            return None
        for i in range(k + 1, n):
            f = div(a[i][k], a[k][k])
            for j in range(k, n):
                a[i][j] = a[i][j] - a[k][j] * f
            b[i] = b[i] - f * b[k]
    x = [0.0] * n
    for i in reversed(range(n)):
        s = b[i]
        for j in range(i + 1, n):
            s = s - a[i][j] * x[j]
        x[i] = div(s, a[i][i])
    return x


class Linear:
    def __init__(self, x, y):
        order = sorted(range(len(x)), key=lambda i: x[i]) if any(
            x[i - 1] >= x[i] for i in range(1, len(x))) else list(range(len(x)))
        self.x = [x[i] for i in order]
        self.y = [y[i] for i in order]
        self.s = [div(self.y[i + 1] - self.y[i], self.x[i + 1] - self.x[i]) for i in range(len(x) - 1)]
        h = grid_step(self.x)
        self.inv = None if h is None else 1.0 / h

    def _segment(self, k, q):
        return (q - self.x[k]) * self.s[k] + self.y[k]

    def single(self, q):
        x, n = self.x, len(self.x)
        if n == 1 or x[0] >= q:
            return self.y[0]
        if q >= x[n - 1]:
            return self.y[n - 1]
        if self.inv is not None:
            k = min(n - 2, saturated_floor((q - x[0]) * self.inv))
        else:
            k = 0
            while k + 1 < n and x[k + 1] <= q:
                k += 1
        return self._segment(k, q)

    def batch(self, xs):
        n = len(self.x)
        if not is_sorted(xs) or n == 1:
            return [self.single(q) for q in xs]
        out, k = [], 0
        for q in xs:
            if self.x[0] >= q:
                out.append(self.y[0])
            elif q >= self.x[n - 1]:
                out.append(self.y[n - 1])
            else:
                j = k + 1
                while j < n - 1 and q > self.x[j]:
                    j += 1
                k = j - 1
                out.append(self._segment(k, q))
        return out


def nested(c, z, x):
    p = c[-1]
    for k in range(len(c) - 2, -1, -1):
        p = p * (x - z[k]) + c[k]
    return p


class NewtonForm:
    """Coefficients c over nodes z, evaluated by nested multiplication."""

    c: list
    z: list

    def single(self, q):
        return nested(self.c, self.z, q)

    def batch(self, xs):
        return [self.single(q) for q in xs]


class Newton(NewtonForm):
    def __init__(self, x, y):
        c = list(y)
        n = len(x)
        for j in range(1, n):
            for i in range(n - 1, j - 1, -1):
                c[i] = div(c[i] - c[i - 1], x[i] - x[i - j])
        self.c, self.z = c, list(x)


class Hermite(NewtonForm):
    def __init__(self, x, y, dy):
        n, m = len(x), 2 * len(x)
        z = [v for v in x for _ in (0, 1)]
        q = [[0.0] * m for _ in range(m)]
        for i in range(n):
            q[2 * i][0] = q[2 * i + 1][0] = y[i]
        q[1][1] = dy[0]
        for i in range(1, n):
            q[2 * i + 1][1] = dy[i]
            q[2 * i][1] = div(q[2 * i][0] - q[2 * i - 1][0], z[2 * i] - z[2 * i - 1])
        for j in range(2, m):
            for i in range(j, m):
                q[i][j] = div(q[i][j - 1] - q[i - 1][j - 1], z[i] - z[i - j])
        self.c, self.z = [q[k][k] for k in range(m)], z


class Lagrange:
    def __init__(self, x, y):
        n = len(x)
        w = [1.0] * n
        for i in range(n):
            for j in range(i + 1, n):
                d = x[i] - x[j]
                w[i] = w[i] * d
                w[j] = w[j] * -d
        self.x, self.y, self.w = list(x), list(y), [div(1.0, v) for v in w]
        self.wy = [a * b for a, b in zip(self.w, self.y)]

    def update_y(self, y):
        self.y = list(y)
        self.wy = [a * b for a, b in zip(self.w, self.y)]

    def add_point(self, x_new, y_new):
        p = 1.0
        for i, xi in enumerate(self.x):
            self.w[i] = div(self.w[i], xi - x_new)
            p = p * (x_new - xi)
        self.x.append(x_new)
        self.y.append(y_new)
        self.w.append(div(1.0, p))
        self.wy = [a * b for a, b in zip(self.w, self.y)]

    def single(self, q):
        num = den = 0.0
        for xj, yj, wj, wyj in zip(self.x, self.y, self.w, self.wy):
            d = q - xj
            if d == 0.0:
                return yj
            num = num + div(wyj, d)
            den = den + div(wj, d)
        return div(num, den)

    def batch(self, xs):
        return [self.single(q) for q in xs]


def unit_cosine(k, n):
    return math.cos((float(2 * k + 1) * 3.141592653589793) / float(2 * n))


class Chebyshev:
    """The model on [lo, hi] fitted from y; the batch follows its own mapping."""

    def __init__(self, n, lo, hi, y, use_clenshaw):
        self.lo, self.hi, self.use_clenshaw = lo, hi, use_clenshaw
        mid, half = (lo + hi) * 0.5, (hi - lo) * 0.5
        self.nodes = [0.0] * n
        for i in range(n // 2):
            v = unit_cosine(i, n) * half
            self.nodes[i], self.nodes[n - 1 - i] = mid + v, mid - v
        if n % 2:
            self.nodes[n // 2] = mid
        c = [0.0] * n
        for k in range(n // 2):
            t = unit_cosine(k, n)
            s, d = y[k] + y[n - 1 - k], y[k] - y[n - 1 - k]
            tj = [1.0, t, t * (t + t) - 1.0]
            tj.append((t + t) * tj[2] - t)
            for j in range(4, n):
                tj.append((tj[2] + tj[2]) * tj[j - 2] - tj[j - 4])
            c[0] = c[0] + s
            for j in range(1, n):
                c[j] = c[j] + tj[j] * (s if j % 2 == 0 else d)
        if n % 2:
            m, w = n // 2, y[n // 2]
            c[0] = c[0] + w
            if n > 1:
                tm = unit_cosine(m, n)
                tj = [1.0, tm, tm * (tm + tm) - 1.0]
                for j in range(3, n):
                    tj.append((tm + tm) * tj[j - 1] - tj[j - 2])
                for j in range(1, n):
                    c[j] = c[j] + tj[j] * w
        c[0] = c[0] / float(n)
        f = 2.0 / float(n)
        self.c = [c[0]] + [v * f for v in c[1:]]

    def clenshaw(self, t):
        b1 = b2 = 0.0
        for ck in reversed(self.c):
            b1, b2 = ((t + t) * b1 + ck) - b2, b1
        return b1 - t * b2

    def direct(self, t):
        total = 0.0
        for j, cj in enumerate(self.c):
            prev, tj = 1.0, (1.0 if j == 0 else t)
            cur = t
            for _ in range(2, j + 1):
                tj = (t + t) * cur - prev
                prev, cur = cur, tj
            total = total + tj * cj
        return total

    def outside(self, x):
        return x < self.lo or x > self.hi

    def outside_text(self, x):
        return f"x value {x:.4f} is outside interpolation range [{self.lo:.4f}, {self.hi:.4f}]"

    def single(self, x):
        dx = x - self.lo
        t = (dx + dx) / (self.hi - self.lo) + (-1.0)
        return self.clenshaw(t) if self.use_clenshaw else self.direct(t)

    def batch(self, xs, out):
        """Fills out as the batch does; returns the error text or None."""
        if not self.use_clenshaw:
            for i, x in enumerate(xs):
                if self.outside(x):
                    return self.outside_text(x)
                out[i] = self.single(x)
            return None
        i, count = 0, len(xs)
        if self.lo == -1.0 and self.hi == 1.0:
            while count - i >= 32:
                bad = [x for x in xs[i:i + 32] if abs(x) > 1.0]
                if bad:
                    return self.outside_text(bad[0])
                out[i:i + 32] = [self.clenshaw(x) for x in xs[i:i + 32]]
                i += 32
        scale = 2.0 / (self.hi - self.lo)
        offset = -1.0 - self.lo * scale
        widths = [32] * ((count - i) // 32)
        rest = (count - i) % 32
        for w in (16, 8, 4):
            if rest >= w:
                widths.append(w)
                rest -= w
        widths += [1] * rest
        for w in widths:
            bad = [x for x in xs[i:i + w] if self.outside(x)]
            if bad:
                return self.outside_text(bad[0])
            out[i:i + w] = [self.clenshaw(x * scale + offset) for x in xs[i:i + w]]
            i += w
        return None


class Quadratic:
    def __init__(self, x, y):
        self.x, self.a = list(x), []
        for w in range(len(x) - 2):
            x0, x1, x2 = x[w:w + 3]
            y0, y1, y2 = y[w:w + 3]
            x0s, x1s, x2s = x0 * x0, x1 * x1, x2 * x2
            p = x1 * x2s - x2 * x1s
            det = (p - x0 * (x2s - x1s)) + x0s * (x2 - x1)
            if abs(det) < 1e-12:
                a1 = div(y1 - y0, x1 - x0)
                self.a.append((y0 - x0 * a1, a1, 0.0))
            else:
                q = x0 * x2s - x2 * x0s
                s = x0 * x1s - x1 * x0s
                self.a.append((((y0 * p - y1 * q) + y2 * s) / det,
                               ((y0 * x1s - y1 * x0s) + ((y1 * x2s - y2 * x1s) - (y0 * x2s - y2 * x0s))) / det,
                               ((x2 - x1) * y0 + ((x1 * y2 - x2 * y1) - x0 * (y2 - y1))) / det))
        h = grid_step(self.x)
        self.inv = None if h is None else 1.0 / h

    def _value(self, w, x):
        a0, a1, a2 = self.a[w]
        return (a2 * x + a1) * x + a0

    def _window(self, c):
        return min(len(self.x) - 3, max(c - 2, 0))

    def single(self, x):
        last = len(self.x) - 3
        if self.inv is not None:
            k = saturated_floor((x - self.x[0]) * self.inv)
            w = 0 if k <= 0 else min(last, k - 1)
        else:
            w = self._window(sum(1 for knot in self.x if x >= knot))
        return self._value(w, x)

    def batch(self, xs):
        if not is_sorted(xs):
            return [self.single(x) for x in xs]
        out, c = [], 0
        for x in xs:
            while c < len(self.x) and x >= self.x[c]:
                c += 1
            out.append(self._value(self._window(c), x))
        return out


class CubicSpline:
    def __init__(self, x, y):
        n = len(x)
        h = [x[i + 1] - x[i] for i in range(n - 1)]
        s = [(y[i + 1] - y[i]) / h[i] for i in range(n - 1)]
        if n == 2:
            c = [0.0, 0.0]
        elif n == 3:
            c = [(s[1] - s[0]) / (h[0] + h[1])] * 3
        else:
            c = self._not_a_knot(h, s)
        self.x = list(x)
        self.pieces = [(y[i], s[i] - (((c[i] + c[i]) + c[i + 1]) * h[i]) / 3.0, c[i],
                        (c[i + 1] - c[i]) / (h[i] * 3.0), x[i]) for i in range(n - 1)]
        g = grid_step(self.x)
        self.inv = None if g is None else 1.0 / g

    @staticmethod
    def _not_a_knot(h, s):
        n = len(h) + 1
        rows, last = n - 2, n - 3
        lower, diag, upper, right = [0.0] * rows, [0.0] * rows, [0.0] * rows, [0.0] * rows
        diag[0] = (((2.0 * h[1]) * h[1] + (3.0 * h[0]) * h[1]) + h[0] * h[0]) / h[1]
        upper[0] = (h[1] * h[1] - h[0] * h[0]) / h[1]
        right[0] = (s[1] - s[0]) * 3.0
        for j in range(1, last):
            lower[j], diag[j], upper[j] = h[j], 2.0 * (h[j] + h[j + 1]), h[j + 1]
            right[j] = (s[j + 1] - s[j]) * 3.0
        lower[last] = (h[n - 3] * h[n - 3] - h[n - 2] * h[n - 2]) / h[n - 3]
        diag[last] = (((2.0 * h[n - 3]) * h[n - 3] + (3.0 * h[n - 3]) * h[n - 2]) + h[n - 2] * h[n - 2]) / h[n - 3]
        right[last] = (s[n - 2] - s[n - 3]) * 3.0
        cp, dp = [0.0] * rows, [0.0] * rows
        cp[0], dp[0] = upper[0] / diag[0], right[0] / diag[0]
        for j in range(1, rows):
            m = 1.0 / (diag[j] - lower[j] * cp[j - 1])
            if j < last:
                cp[j] = upper[j] * m
            dp[j] = (right[j] - lower[j] * dp[j - 1]) * m
        sol = [0.0] * rows
        sol[last] = dp[last]
        for j in range(last - 1, -1, -1):
            sol[j] = dp[j] - cp[j] * sol[j + 1]
        c = [0.0] + sol + [0.0]
        c[0] = ((h[1] + h[0]) * c[1] - h[0] * c[2]) / h[1]
        c[n - 1] = ((h[n - 2] + h[n - 3]) * c[n - 2] - h[n - 2] * c[n - 3]) / h[n - 3]
        return c

    def _value(self, i, x):
        a, b, c, d, x_start = self.pieces[i]
        t = x - x_start
        return ((d * t + c) * t + b) * t + a

    def single(self, x):
        n, last = len(self.x), len(self.x) - 2
        if x <= self.x[0]:
            return self._value(0, x)
        if x >= self.x[n - 1]:
            return self._value(last, x)
        if self.inv is not None:
            return self._value(min(last, saturated_floor((x - self.x[0]) * self.inv)), x)
        i = 0
        while i + 1 < n and self.x[i + 1] <= x:
            i += 1
        return self._value(i, x)

    def batch(self, xs):
        if not is_sorted(xs):
            return [self.single(x) for x in xs]
        n, last, j, out = len(self.x), len(self.x) - 2, 0, []
        for x in xs:
            if x <= self.x[0]:
                piece = 0
            elif x >= self.x[n - 1]:
                piece = last
            else:
                while j < last and x > self.x[j + 1]:
                    j += 1
                piece = j
            out.append(self._value(piece, x))
        return out


class LeastSquares:
    def __init__(self, x, y, degree):
        d = degree
        s, t = [0.0] * (2 * d + 1), [0.0] * (d + 1)
        for xi, yi in zip(x, y):
            p = 1.0
            for k in range(2 * d + 1):
                s[k] = s[k] + p
                if k <= d:
                    t[k] = t[k] + yi * p
                p = p * xi
        self.c = solve([[s[r + c] for c in range(d + 1)] for r in range(d + 1)], t)

    def single(self, x):
        p = 0.0
        for ck in reversed(self.c):
            p = p * x + ck
        return p

    def batch(self, xs):
        return [self.single(x) for x in xs]


def rbf_kernel(kernel_id, e, r):
    if kernel_id == 0:
        return exp(-(((e * e) * r) * r))
    if kernel_id in (1, 2):
        root = sqrt((e * r) * (e * r) + 1.0)
        return root if kernel_id == 1 else div(1.0, root)
    if kernel_id == 3:
        return 0.0 if r == 0.0 else (r * r) * log(r)
    return r


class RBF:
    def __init__(self, kernel_id, epsilon, x, y):
        n = len(x)
        self.kernel, self.e, self.x = kernel_id, epsilon, list(x)
        diag = 1.0 if kernel_id == 0 else rbf_kernel(kernel_id, epsilon, 0.0)
        a = [[diag if i == j else rbf_kernel(kernel_id, epsilon, abs(x[i] - x[j])) for j in range(n)] for i in range(n)]
        self.w = solve(a, list(y))
        self.h = grid_step(self.x)

    def single(self, q):
        total = 0.0
        for xi, wi in zip(self.x, self.w):
            total = total + wi * rbf_kernel(self.kernel, self.e, abs(q - xi))
        return total

    def _grid(self, xq):
        h, e2 = self.h, self.e * self.e
        c, b = (h * e2) * h, (e2 + e2) * h
        invh = div(1.0, h)
        if not (math.isfinite(c) and math.isfinite(b) and math.isfinite(invh)):
            return None
        q = exp(-2.0 * c)
        n, x, w = len(self.x), self.x, self.w
        u = (xq - x[0]) * invh
        kf = u + math.copysign(0.49999999999999994, u)
        k = 0 if not kf >= 1.0 else n - 1 if kf >= n - 1 else math.trunc(kf)
        d = xq - x[k]
        g = exp((-d) * (e2 * d))
        s = w[k] * g
        if k < n - 1:
            rho = exp(b * d - c)
            p = g * rho
            s = s + w[k + 1] * p
            for j in range(k + 2, n):
                rho = rho * q
                p = p * rho
                s = s + w[j] * p
        if k > 0:
            lam = exp(d * (-b) - c)
            p = g
            for j in range(k - 1, -1, -1):
                p = p * lam
                s = s + w[j] * p
                lam = lam * q
        return s

    def batch(self, xs):
        if self.kernel == 0 and self.h is not None:
            values = [self._grid(q) for q in xs]
            if all(v is not None for v in values):
                return values
        return [self.single(q) for q in xs]
