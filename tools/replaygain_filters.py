#!/usr/bin/env python3
"""Filter rows of the ReplayGain analysis for the rates without published coefficients.

The equal-loudness filter of a published rate is carried to a new rate by the first-order
all-pass substitution z1^-1 = (z2^-1 - a) / (1 - a z2^-1) with a = (f2 - f1) / (f2 + f1),
which is the composition of the two bilinear maps between the rates: the analog response stays
the same, the order stays 10, and the poles stay inside the unit circle. Below a few kHz the
frequency axis is unchanged; the upper band is compressed onto the new Nyquist frequency.
The high-pass is a 2nd-order Butterworth designed directly at the new rate (bilinear transform).
The published high-pass rows are 150 Hz from 32 kHz up but lower below it (135 Hz at 22.05 and
24 kHz, 130 Hz at 16 kHz), so the cut-off is interpolated in rate between the neighbours.

Prints C++ rows in the order of ReplayGainFilters.cpp: b[0..10], a[0..10], b[0..2], a[0..2].
"""
import math

# Published rows used as sources: b0, a1, b1, ..., a10, b10 (interleaved).
SOURCES = {
    44100: [0.05418656406430, -3.47845948550071, -0.02911007808948, 6.36317777566148, -0.00848709379851,
            -8.54751527471874, -0.00851165645469, 9.47693607801280, -0.00834990904936, -8.81498681370155,
            0.02245293253339, 6.85401540936998, -0.02596338512915, -4.39470996079559, 0.01624864962975,
            2.19611684890774, -0.00240879051584, -0.75104302451432, 0.00674613682247, 0.13149317958808,
            -0.00187763777362],
    32000: [0.15457299681924, -2.37898834973084, -0.09331049056315, 2.84868151156327, -0.06247880153653,
            -2.64577170229825, 0.02163541888798, 2.23697657451713, -0.05588393329856, -1.67148153367602,
            0.04781476674921, 1.00595954808547, 0.00222312597743, -0.45953458054983, 0.03174092540049,
            0.16378164858596, -0.01390589421898, -0.05032077717131, 0.00651420667831, 0.02347897407020,
            -0.00881362733839],
    22050: [0.33642304856132, -1.49858979367799, -0.25572241425570, 0.87350271418188, -0.11828570177555,
            0.12205022308084, 0.11921148675203, -0.80774944671438, -0.07834489609479, 0.47854794562326,
            -0.00469977914380, -0.12453458140019, -0.00589500224440, -0.04067510197014, 0.05724228140351,
            0.08333755284107, 0.00832043980773, -0.04237348025746, -0.01635381384540, 0.02977207319925,
            -0.01760176568150],
}
# (rate, source row of the equal-loudness filter, high-pass cut-off in Hz)
TARGETS = [(37800, 44100, 150.0), (36000, 44100, 150.0),
           (28000, 32000, 135.0 + 15.0 * (28000 - 24000) / (32000 - 24000)),
           (18900, 22050, 130.0 + 5.0 * (18900 - 16000) / (22050 - 16000))]


def split(row):
    b = [row[0]] + [row[2 * k] for k in range(1, 11)]
    a = [1.0] + [row[2 * k - 1] for k in range(1, 11)]
    return b, a


def poly_mul(p, q):
    out = [0.0] * (len(p) + len(q) - 1)
    for i, x in enumerate(p):
        for j, y in enumerate(q):
            out[i + j] += x * y
    return out


def poly_pow(p, n):
    out = [1.0]
    for _ in range(n):
        out = poly_mul(out, p)
    return out


def transform(coeffs, alpha):
    """Sum c_k w^k with w = (x - alpha) / (1 - alpha x), times (1 - alpha x)^N; x = z^-1."""
    n = len(coeffs) - 1
    out = [0.0] * (n + 1)
    for k, c in enumerate(coeffs):
        term = poly_mul(poly_pow([-alpha, 1.0], k), poly_pow([1.0, -alpha], n - k))
        for i, t in enumerate(term):
            out[i] += c * t
    return out


def butterworth_highpass(rate, fc=150.0):
    k = math.tan(math.pi * fc / rate)
    norm = 1.0 / (1.0 + math.sqrt(2.0) * k + k * k)
    return [norm, -2.0 * norm, norm], [1.0, 2.0 * (k * k - 1.0) * norm, (1.0 - math.sqrt(2.0) * k + k * k) * norm]


def fmt(values):
    return ", ".join("%.14f" % v for v in values)


for rate, source, cutoff in TARGETS:
    b1, a1 = split(SOURCES[source])
    alpha = (rate - source) / (rate + source)
    b2, a2 = transform(b1, alpha), transform(a1, alpha)
    b2 = [v / a2[0] for v in b2]
    a2 = [v / a2[0] for v in a2]
    hb, ha = butterworth_highpass(rate, cutoff)
    print("    {%d, {%s},\n     {%s},\n     {%s}, {%s}}," % (rate, fmt(b2), fmt(a2), fmt(hb), fmt(ha)))
