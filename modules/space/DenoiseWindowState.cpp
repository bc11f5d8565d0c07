/*
 * Prepares one window size of the denoiser: the constructor allocates the buffers and works out
 * the windows, tracker timings and display bands, then calls clear() for the starting signal
 * state. Later clears reuse that memory and leave the tables alone.
 */
#include "DenoiseWindowState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace denoise
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

// The masks wrap ring positions with a bitwise and, hence the power of two. A late window needs n
// + n / 4 output samples, so its rings take the next power of two, 2 n.
WindowState::WindowState (int n, int baseSize, double fs, bool late)
    : size (n), mask (n - 1), hop (n / 4), half (n / 2), lag (late ? n / 4 : 0), outMask (late ? 2 * n - 1 : n - 1),
      hopT ((double) (n / 4) / fs), binHz (fs / (double) n), fft (n)
{
    const size_t N = (size_t) n, nb = (size_t) half + 1;
    win.resize (N);
    for (size_t i = 0; i < N; ++i)
        win[i] = std::sin (pi * ((double) i + 0.5) / (double) n);
    synth.resize (N);
    // Analysis and synthesis together weigh a sample by sine squared; over four windows a quarter
    // apart that sums to 2, which the 0.5 undoes.
    for (size_t i = 0; i < N; ++i)
        synth[i] = win[i] * 0.5 * (1.0 / (double) n);
    for (auto* v : { &inL, &inR, &re, &im })
        v->assign (N, 0.0);
    for (auto* v : { &outL, &outR })
        v->assign ((size_t) outMask + 1, 0.0);
    for (auto* v : { &psd, &noise, &floorGain, &prior, &gain, &tmp, &acc, &sm, &actMin, &minSt, &nAd, &lg, &logF,
                     &sacc })
        v->assign (nb, 0.0);
    // One entry more than there are bins, since cs[k + 1] is the sum up to and including bin k.
    cs.assign (nb + 1, 0.0);
    store.assign ((size_t) storeRows * nb, 0.0);
    seg.assign ((size_t) segRows * nb, 0.0);
    wSm.assign (nb, 0);
    wPk.assign (nb, 8);

    for (int k = 0; k <= half; ++k)
    {
        // A tenth of the bin number, held to 8 .. 48: bin 200 gets 20.
        wPk[(size_t) k] = std::clamp ((int) std::floor (0.1 * k + 0.5), 8, 48);
        // Position on a log scale from 20 Hz (0) to 20 kHz (1), about 0.5 at 632 Hz. The inner
        // maximum keeps bin 0 away from log 0.
        const double x = std::log (std::max (1.0, k * binHz) / 20.0) / std::log (1000.0);
        logF[(size_t) k] = std::clamp (x, 0.0, 1.0);
    }

    // The tracker watches 1.5 s in six sub-windows and steadies the power over about 0.12 s.
    sub = std::max (2, (int) std::floor (0.25 / hopT + 0.5));
    warm = std::max (2, (int) std::floor (0.12 / hopT + 0.5));
    aS = std::exp (-hopT / 0.12);

    // How far the minimum of the steadied power sits below its mean for steady noise.
    bias = baseSize <= 1024 ? 1.5 : baseSize <= 2048 ? 1.78 : 2.25;
    refDb = 10.0 * std::log10 (2.0 * n / (pi * pi));

    const double r = std::pow (1000.0, 1.0 / 190.0);
    for (int b = 0; b < bands; ++b)
    {
        // Centres run from 20 Hz to 20 kHz and r is half a band step. A centre at or past half the
        // rate is marked -1; a band under 1.5 bins wide is marked -2 and keeps a bin and a
        // fraction instead of a range.
        const double f = 20.0 * std::pow (1000.0, b / 95.0);
        const double xc = f / binHz, x0 = xc / r, x1 = xc * r;
        if (xc >= half)
            bLo[b] = bHi[b] = -1;
        else if (x1 - x0 < 1.5)
        {
            bLo[b] = (int) std::floor (xc);
            bHi[b] = -2;
            bFr[b] = xc - std::floor (xc);
        }
        else
        {
            bLo[b] = (int) std::ceil (x0);
            bHi[b] = std::min (half, (int) std::floor (x1));
        }
    }
    clear();
}

void WindowState::clear()
{
    if (untouched)
        return;
    // What is due within the lag belongs to windows taken before now: it moves to the front.
    for (int i = 0; i < lag; ++i)
    {
        // re and im serve as scratch here, which overwrites any transform still held in them. The
        // copy has to come before the rings are zeroed and opos returns to 0.
        re[(size_t) i] = outL[(size_t) ((opos + i) & outMask)];
        im[(size_t) i] = outR[(size_t) ((opos + i) & outMask)];
    }
    for (auto* v : { &inL, &inR, &outL, &outR, &prior, &acc, &sm, &actMin, &nAd, &store })
        std::fill (v->begin(), v->end(), 0.0);
    std::copy (re.begin(), re.begin() + lag, outL.begin());
    std::copy (im.begin(), im.begin() + lag, outR.begin());
    std::fill (gain.begin(), gain.end(), 1.0);
    // Starting at infinity lets the first finite power become the minimum.
    std::fill (minSt.begin(), minSt.end(), std::numeric_limits<double>::infinity());
    pos = opos = fill = frames = cnt = 0;
    tn = tv = su = sf = tt = 0;
    untouched = true;
}

} // namespace denoise
