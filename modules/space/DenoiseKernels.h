#pragma once

// The denoiser's per-bin loops that run every window, each in a plain form and a vector form.
// The peak limit and the gain rule compute every value by the same operations (so bit for bit
// the same results, whatever the inputs, not-a-number included); the levels from their logs
// are within three units in the last place of std::exp, and the logs of the tracked minima
// within 1e-8 of std::log (the floor they make moves by 1e-8 of itself: far below what the
// output's float samples can show). The engine runs the vector forms.

namespace denoise::kernels
{

/** One pass of the tracked floor's peak limit, on bins 1 .. half of the log levels lg: each
    level is held to ln 2 above the mean of lg over bins max(1, k - width[k]) .. min(half,
    k + width[k]), the means taken from the running sums cs (cs[k + 1] - cs[lo] over the count)
    made at the pass's start. */
void limitPeaksPlain (double* lg, const double* cs, const int* width, int half) noexcept;
/** wide: four lanes (only where the processor has them, ov::Fft::fourLanes), else two. */
void limitPeaks (double* lg, const double* cs, const int* width, int half, bool wide) noexcept;

/** lg[k] = ln (bias min (a[k], b[k]) + 1e-30) for k = from .. to - 1 (a and b not negative). */
void logsOfMinimaPlain (double* lg, const double* a, const double* b, double bias, int from, int to) noexcept;
void logsOfMinima (double* lg, const double* a, const double* b, double bias, int from, int to) noexcept;

/** out[k] = e^lg[k] for k = from .. to - 1 (lg within -708 .. 709: logs of levels). */
void levelsOfLogsPlain (double* out, const double* lg, int from, int to) noexcept;
void levelsOfLogs (double* out, const double* lg, int from, int to) noexcept;

/** What the gain rule reads and writes, one value per bin 0 .. half (cs has half + 2). */
struct GainBins
{
    const double* psd;   ///< power per bin
    const double* cs;    ///< running sums of psd, cs[0] = 0
    const int* width;    ///< half-width of the neighbourhood each bin's power is taken over (0: its own)
    const double* noise; ///< the noise in use
    const double* floor; ///< the lowest gain of each bin
    double* prior;       ///< the previous window's signal-to-noise estimate, updated
    double* gain;        ///< the rule's gain
    int half = 0;
    double thr = 1.0, beta = 0.0;
    bool wide = false;   ///< four lanes (only where the processor has them, ov::Fft::fourLanes), else two
};

/** Decision-directed signal-to-noise estimate with a Wiener gain, for every bin. */
void gainRulePlain (const GainBins& b) noexcept;
void gainRule (const GainBins& b) noexcept;

} // namespace denoise::kernels
