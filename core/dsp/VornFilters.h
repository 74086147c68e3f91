#pragma once

#include "core/dsp/VornDSP.h"

// Filters with a frequency and Q. Every setter stores the value and recomputes the coefficients;
// a frequency or Q of 0 leaves the coefficients in force unchanged, and a frequency at or above
// half the sampling rate (or a filter without a rate) makes the filter flat.
class VornFrequencyFilter : public VornDSP {
public:
    using VornDSP::VornDSP;

    float Q() const { return q_; }
    void setQ(float q)
    {
        q_ = q;
        calculateCoefficients();
    }
    void calculateCoefficients();

protected:
    float frequency_ = 0.0f;
    float q_ = 0.0f;

private:
    // Unnormalised b0, b1, b2, a0, a1, a2 from the intermediate variables.
    virtual void coefficientsFor(float (&c)[6]) const = 0;
};

#define VORN_FREQUENCY_PROPERTY(getter, setter)                                                  \
    float getter() const { return frequency_; }                                                \
    void setter(float f)                                                                       \
    {                                                                                          \
        frequency_ = f;                                                                        \
        calculateCoefficients();                                                               \
    }

// Filters that also have a gain G in dB.
class VornGainFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(centerFrequency, setCenterFrequency)
    float G() const { return g_; }
    void setG(float g)
    {
        g_ = g;
        calculateCoefficients();
    }

protected:
    // √(10^(G/20)).
    float amplitude() const;
    // omegaS·√(A/Q): the family's shelf term.
    float shelfTerm(float a) const;

    float g_ = 0.0f;
};

class VornLowpassFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(cornerFrequency, setCornerFrequency)
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornHighpassFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(cornerFrequency, setCornerFrequency)
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornBandpassFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(centerFrequency, setCenterFrequency)
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornBandpassQPeakGainFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(centerFrequency, setCenterFrequency)
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornNotchFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(centerFrequency, setCenterFrequency)
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornAllpassFilter : public VornFrequencyFilter {
public:
    using VornFrequencyFilter::VornFrequencyFilter;
    VORN_FREQUENCY_PROPERTY(centerFrequency, setCenterFrequency)
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornPeakingEQFilter : public VornGainFilter {
public:
    using VornGainFilter::VornGainFilter;
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornLowShelvingFilter : public VornGainFilter {
public:
    using VornGainFilter::VornGainFilter;
private:
    void coefficientsFor(float (&c)[6]) const override;
};

class VornHighShelvingFilter : public VornGainFilter {
public:
    using VornGainFilter::VornGainFilter;
private:
    void coefficientsFor(float (&c)[6]) const override;
};

#undef VORN_FREQUENCY_PROPERTY
