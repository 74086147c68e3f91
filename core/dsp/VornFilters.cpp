/*
 * Derives each response's biquad coefficients from the shared omega, cosine and alpha.
 * calculateCoefficients fills them in b0, b1, b2, a0, a1, a2 order through the subclass's
 * coefficientsFor and hands them to design.
 */
#include "core/dsp/VornFilters.h"

#include <cmath>

void VornFrequencyFilter::calculateCoefficients()
{
    // A zero frequency or q_ leaves the coefficients as they were, since alpha divides by q_.
    if (frequency_ == 0.0f || q_ == 0.0f)
        return;
    // No digital filter exists at or above half the sampling rate: such a filter stays flat.
    if (!(frequency_ < samplingRate() / 2)) {
        // With 1, 0, 0 over 1, 0, 0, every sample passes unchanged.
        design(1, 0, 0, 1, 0, 0);
        return;
    }
    intermediateVariables(frequency_, q_);
    float c[6];
    coefficientsFor(c);
    design(c[0], c[1], c[2], c[3], c[4], c[5]);
}

float VornGainFilter::amplitude() const
{
    // A = 10^(g_/40); for example, a g_ of 6 gives about 1.413.
    return static_cast<float>(std::sqrt(std::pow(10.0, static_cast<double>(g_) / 20.0)));
}

float VornGainFilter::shelfTerm(float a) const
{
    return omegaS() * std::sqrt(a / q_);
}

void VornLowpassFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha();
    c[0] = (1 - k) / 2, c[1] = 1 - k, c[2] = (1 - k) / 2;
    c[3] = 1 + al, c[4] = -2 * k, c[5] = 1 - al;
}

void VornHighpassFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha();
    c[0] = (1 + k) / 2, c[1] = -(1 + k), c[2] = (1 + k) / 2;
    c[3] = 1 + al, c[4] = -2 * k, c[5] = 1 - al;
}

void VornBandpassFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha();
    // Zero gain at DC and at Nyquist: b0 + b1 + b2 is 0, and so is b0 - b1 + b2.
    c[0] = al, c[1] = 0, c[2] = -al;
    c[3] = 1 + al, c[4] = -2 * k, c[5] = 1 - al;
}

void VornBandpassQPeakGainFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha();
    // Scaling the numerator by q_ makes the gain at the centre q_ instead of 1.
    c[0] = q_ * al, c[1] = 0, c[2] = -q_ * al;
    c[3] = 1 + al, c[4] = -2 * k, c[5] = 1 - al;
}

void VornNotchFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha();
    // The numerator 1 - 2cos(omega)z^-1 + z^-2 has its zeros on the unit circle at omega, which
    // removes that frequency.
    c[0] = 1, c[1] = -2 * k, c[2] = 1;
    c[3] = 1 + al, c[4] = -2 * k, c[5] = 1 - al;
}

void VornAllpassFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha();
    // The numerator is the denominator reversed, which keeps every magnitude at 1 and changes only
    // the phase.
    c[0] = 1 - al, c[1] = -2 * k, c[2] = 1 + al;
    c[3] = 1 + al, c[4] = -2 * k, c[5] = 1 - al;
}

void VornPeakingEQFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), al = alpha(), a = amplitude();
    // With g_ at 0, A is 1 and the numerator equals the denominator, which gives a flat response.
    c[0] = 1 + al * a, c[1] = -2 * k, c[2] = 1 - al * a;
    c[3] = 1 + al / a, c[4] = -2 * k, c[5] = 1 - al / a;
}

void VornLowShelvingFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), a = amplitude(), d = shelfTerm(a);
    c[0] = a * ((a + 1) - (a - 1) * k + d);
    c[1] = 2 * a * ((a - 1) - (a + 1) * k);
    c[2] = a * ((a + 1) - (a - 1) * k - d);
    c[3] = (a + 1) + (a - 1) * k + d;
    c[4] = -2 * ((a - 1) + (a + 1) * k);
    c[5] = (a + 1) + (a - 1) * k - d;
}

void VornHighShelvingFilter::coefficientsFor(float (&c)[6]) const
{
    const float k = omegaC(), a = amplitude(), d = shelfTerm(a);
    c[0] = a * ((a + 1) + (a - 1) * k + d);
    c[1] = -2 * a * ((a - 1) + (a + 1) * k);
    c[2] = a * ((a + 1) + (a - 1) * k - d);
    c[3] = (a + 1) - (a - 1) * k + d;
    c[4] = 2 * ((a - 1) - (a + 1) * k);
    c[5] = (a + 1) - (a - 1) * k - d;
}
