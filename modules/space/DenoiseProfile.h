#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace denoise
{

/** A noise profile: 2049 levels in dB from 0 Hz to half the rate it was taken at. */
constexpr int profilePoints = 2049;
constexpr double profileMinDb = -200.0, profileMaxDb = 60.0;
constexpr double profileMinRate = 8000.0, profileMaxRate = 768000.0;

/** Reads nDst points out of nSrc, point i at src position i * step: interpolated when stepping by
    at most one point, averaged over the step when stepping further. */
void resample (const double* src, int nSrc, double* dst, int nDst, double step) noexcept;

/** What a saved profile text asks for. */
enum class ProfileText
{
    clear,   ///< wrong token count or tag: forget the profile
    keep,    ///< a bad rate or level: change nothing
    install, ///< levels and rate read
};

/** The profile's text form: "ovprof1 ", the rate and the 2049 levels, two decimals each, with
    a point whatever the locale. */
juce::String writeProfile (double fs, const float* levels);

/** Parses a profile text; on `install` fills levels (2049, clamped to the level range) and fs.
    A rate or level token that is not wholly a number, or is out of range, gives `keep`. */
ProfileText readProfile (const juce::String& text, std::vector<float>& levels, double& fs);

/** A level rounded to 0.01 dB, half away from zero. */
inline float roundLevel (double db) { return (float) (std::round (db * 100.0) / 100.0); }

} // namespace denoise
