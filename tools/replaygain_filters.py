#!/usr/bin/env python3
"""Filter rows of the ReplayGain analysis for the rates without published coefficients.

The equal-loudness filter of every rate is a 10th-order Yule-Walker fit to the 80-phon
equal-loudness contour: the contour's points below the Nyquist frequency plus one level at the
Nyquist frequency, turned into magnitudes 10^((70 - dB) / 20) on a 513-point grid. The fit is
the modified Yule-Walker method: the autocorrelation of the squared magnitude (inverse DFT,
40 lags, tapered), a least-squares solve of the extended equations for the denominator with its
roots reflected into the unit circle, then the numerator from the minimum-phase spectral factor
(cepstrum) of the remaining additive part. Given the Nyquist levels of the nine published rates
the procedure reproduces their rows; the script checks that before it prints anything. The
Nyquist level of a new rate is interpolated, linearly in the Nyquist frequency, between the
levels of its published neighbours.

The high-pass is a 2nd-order Butterworth designed directly at the new rate (bilinear transform).
The published high-pass rows are 150 Hz from 32 kHz up but lower below it (135 Hz at 22.05 and
24 kHz, 130 Hz at 16 kHz), so the cut-off is interpolated in rate between the neighbours.

Plain Python (no numpy). Prints the C++ rows (b[0..10], a[0..10], b[0..2], a[0..2]); with
--write it puts them in place of the designed rows of ReplayGainFilters.cpp.
"""
import cmath
import math
import os
import re
import sys

ORDER = 10

# The 80-phon equal-loudness contour: frequency (Hz), level (dB SPL).
CONTOUR = [(0, 120), (20, 113), (30, 103), (40, 97), (50, 93), (60, 91), (70, 89), (80, 87), (90, 86),
           (100, 85), (200, 78), (300, 76), (400, 76), (500, 76), (600, 76), (700, 77), (800, 78),
           (900, 79.5), (1000, 80), (1500, 79), (2000, 77), (2500, 74), (3000, 71.5), (3700, 70),
           (4000, 70.5), (5000, 74), (6000, 79), (7000, 84), (8000, 86), (9000, 86), (10000, 85),
           (12000, 95), (15000, 110), (20000, 125)]

# Level at the Nyquist frequency of each published rate.
PUBLISHED_NYQUIST_LEVEL = {48000: 140, 44100: 140, 32000: 115, 24000: 95, 22050: 90, 16000: 86,
                           12000: 79, 11025: 76, 8000: 70.5}

# (rate, high-pass cut-off in Hz)
TARGETS = [(37800, 150.0), (36000, 150.0),
           (28000, 135.0 + 15.0 * (28000 - 24000) / (32000 - 24000)),
           (18900, 130.0 + 5.0 * (18900 - 16000) / (22050 - 16000))]

ROWS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tagging", "flac_tool",
                         "ReplayGainFilters.cpp")


# ---- linear algebra and transforms ---------------------------------------------------------

def dft(x, inverse=False):
    """Radix-2 FFT of a list whose length is a power of two."""
    n = len(x)
    x = [complex(v) for v in x]
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    sign = 1 if inverse else -1
    while size <= n:
        w = cmath.exp(sign * 2j * math.pi / size)
        half = size // 2
        for start in range(0, n, size):
            wk = 1
            for k in range(half):
                a = x[start + k]
                b = x[start + k + half] * wk
                x[start + k] = a + b
                x[start + k + half] = a - b
                wk *= w
        size *= 2
    return [v / n for v in x] if inverse else x


def least_squares(rows, rhs):
    """x minimising |rows x - rhs| (rows m x n, m >= n), by Householder QR."""
    m, n = len(rows), len(rows[0])
    t = [list(r) + [rhs[i]] for i, r in enumerate(rows)]
    for k in range(n):
        norm = math.sqrt(sum(t[i][k] ** 2 for i in range(k, m)))
        if norm == 0:
            continue
        alpha = -norm if t[k][k] > 0 else norm
        v = [0.0] * m
        v[k] = t[k][k] - alpha
        for i in range(k + 1, m):
            v[i] = t[i][k]
        vv = sum(v[i] ** 2 for i in range(k, m))
        for j in range(k, n + 1):
            s = 2 * sum(v[i] * t[i][j] for i in range(k, m)) / vv
            for i in range(k, m):
                t[i][j] -= s * v[i]
    x = [0.0] * n
    for k in range(n - 1, -1, -1):
        x[k] = (t[k][n] - sum(t[k][j] * x[j] for j in range(k + 1, n))) / t[k][k]
    return x


def roots(p):
    """Roots of p[0] x^n + ... + p[n] (Durand-Kerner)."""
    n = len(p) - 1
    c = [v / p[0] for v in p]
    z = [(0.4 + 0.9j) ** k for k in range(n)]

    def value(x):
        r = 0
        for v in c:
            r = r * x + v
        return r

    for _ in range(5000):
        new = []
        for i in range(n):
            d = 1
            for j in range(n):
                if j != i:
                    d *= z[i] - z[j]
            new.append(z[i] - value(z[i]) / d)
        delta = max(abs(a - b) for a, b in zip(new, z))
        z = new
        if delta < 1e-15:
            break
    return z


def poly_from_roots(rs):
    p = [1 + 0j]
    for r in rs:
        p = [a - r * b for a, b in zip(p + [0], [0] + p)]
    return p


def stabilised(a):
    """a with its roots outside the unit circle reflected inside (same magnitude response)."""
    rs = [1 / r.conjugate() if abs(r) > 1 else r for r in roots(a)]
    return [v.real * a[0] for v in poly_from_roots(rs)]


# ---- Yule-Walker fit -----------------------------------------------------------------------

def impulse_response(a, n):
    y = []
    for i in range(n):
        v = (1.0 if i == 0 else 0.0) - sum(a[k] * y[i - k] for k in range(1, len(a)) if i >= k)
        y.append(v / a[0])
    return y


def numerator(h, a, nb):
    """Numerator of order nb such that numerator / a has impulse response h (least squares)."""
    g = impulse_response(a, len(h))
    rows = [[g[i - k] if i >= k else 0.0 for k in range(nb + 1)] for i in range(len(h))]
    return least_squares(rows, h)


def denominator(r, na):
    """Order na denominator from the autocorrelation r by the extended Yule-Walker equations."""
    rows = [[r[na + i - j] for j in range(na)] for i in range(len(r) - na - 1)]
    rhs = [-r[na + 1 + i] for i in range(len(r) - na - 1)]
    return [1.0] + least_squares(rows, rhs)


def yule_walker(na, freqs, mags, npt=512):
    """IIR filter (b, a) of order na whose magnitude follows mags at freqs (1 = Nyquist)."""
    lap = npt // 25
    npt += 1
    grid = [0.0] * (npt + 1)  # 1-based, piecewise linear between the break points
    nb = 1
    grid[1] = mags[0]
    for i in range(len(freqs) - 1):
        if freqs[i + 1] == freqs[i]:
            nb -= lap // 2
            ne = nb + lap
        else:
            ne = int(math.floor(freqs[i + 1] * npt))
        for j in range(nb, ne + 1):
            inc = 0 if ne == nb else (j - nb) / (ne - nb)
            grid[j] = inc * mags[i + 1] + (1 - inc) * mags[i]
        nb = ne + 1
    grid = grid[1:]
    grid = grid + grid[npt - 2:0:-1]  # the whole circle
    n = len(grid)
    n2 = (n + 1) // 2
    nr = 4 * na
    r = [v.real for v in dft([h * h for h in grid], inverse=True)]
    r = [r[k] * (0.54 + 0.46 * math.cos(math.pi * k / (nr - 1))) for k in range(nr)]
    a = stabilised(denominator(r, na))
    q = numerator([r[0] / 2] + r[1:nr], a, na)
    qf = dft(q + [0.0] * (n - len(q)))
    af = dft(a + [0.0] * (n - len(a)))
    spectrum = [2 * (x / y).real for x, y in zip(qf, af)]
    cepstrum = dft([cmath.log(complex(s)) for s in spectrum], inverse=True)
    window = [0.5] + [1.0] * (n2 - 1) + [0.0] * (n - n2)
    folded = [w * c for w, c in zip(window, cepstrum)]
    h = dft([cmath.exp(v) for v in dft(folded)], inverse=True)
    b = numerator([v.real for v in h[:nr]], a, na)
    return b, a


def nyquist_level(rate):
    if rate in PUBLISHED_NYQUIST_LEVEL:
        return PUBLISHED_NYQUIST_LEVEL[rate]
    lower = max(r for r in PUBLISHED_NYQUIST_LEVEL if r < rate)
    upper = min(r for r in PUBLISHED_NYQUIST_LEVEL if r > rate)
    t = (rate - lower) / (upper - lower)
    return PUBLISHED_NYQUIST_LEVEL[lower] + t * (PUBLISHED_NYQUIST_LEVEL[upper] - PUBLISHED_NYQUIST_LEVEL[lower])


def equal_loudness(rate):
    nyquist = rate / 2
    points = [p for p in CONTOUR if p[0] < nyquist] + [(nyquist, nyquist_level(rate))]
    return yule_walker(ORDER, [f / nyquist for f, _ in points], [10 ** ((70 - db) / 20) for _, db in points])


def butterworth_highpass(rate, fc):
    k = math.tan(math.pi * fc / rate)
    norm = 1.0 / (1.0 + math.sqrt(2.0) * k + k * k)
    return [norm, -2.0 * norm, norm], [1.0, 2.0 * (k * k - 1.0) * norm, (1.0 - math.sqrt(2.0) * k + k * k) * norm]


# ---- checks and output ---------------------------------------------------------------------

def published_rows():
    """rate -> (b, a) of the published equal-loudness rows in ReplayGainFilters.cpp."""
    text = open(ROWS_FILE).read()
    rows = {}
    for m in re.finditer(r"\{(\d+),\s*\n\s*\{([^}]*)\},\s*\n\s*\{([^}]*)\}", text):
        rate = int(m.group(1))
        if rate in PUBLISHED_NYQUIST_LEVEL:
            rows[rate] = tuple([float(v.strip().rstrip("f")) for v in g.split(",")] for g in (m.group(2), m.group(3)))
    return rows


def check_published():
    rows = published_rows()
    if set(rows) != set(PUBLISHED_NYQUIST_LEVEL):
        sys.exit("published rows not found in " + ROWS_FILE)
    for rate, (pb, pa) in sorted(rows.items()):
        b, a = equal_loudness(rate)
        worst = max(abs(x - y) for x, y in zip(b + a, pb + pa))
        if worst > 1e-9:
            sys.exit("fit of %d Hz differs from the published row by %g" % (rate, worst))


def check_stable(a, rate):
    worst = max(abs(r) for r in roots(a))
    if worst >= 1:
        sys.exit("equal-loudness filter of %d Hz is unstable (pole radius %f)" % (rate, worst))


def fmt(values):
    return ", ".join("%.14ff" % v for v in values)


def designed_row(rate, cutoff):
    b, a = equal_loudness(rate)
    check_stable(a, rate)
    hb, ha = butterworth_highpass(rate, cutoff)
    return ("    {%d,  // designed: tools/replaygain_filters.py\n     {%s},\n     {%s},\n     {%s},\n     {%s}},"
            % (rate, fmt(b), fmt(a), fmt(hb), fmt(ha)))


def main():
    check_published()
    rows = {rate: designed_row(rate, cutoff) for rate, cutoff in TARGETS}
    if sys.argv[1:] != ["--write"]:
        print("\n".join(rows.values()))
        return
    text = open(ROWS_FILE).read()
    for rate, row in rows.items():
        pattern = r"    \{%d,  // designed: [^\n]*\n(?:[^\n]*\n){3}[^\n]*\}\}," % rate
        text, count = re.subn(pattern, lambda _: row, text)
        if count != 1:
            sys.exit("row of %d Hz not found in %s" % (rate, ROWS_FILE))
    open(ROWS_FILE, "w").write(text)


if __name__ == "__main__":
    main()
