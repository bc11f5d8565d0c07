#pragma once

#include "dsp/OvFft.h"

#include <vector>

namespace denoise
{

/** Everything one window size of the denoiser needs: the plan, the rings, the per-bin state of
    the gain rule, the noise tracker and a learn, and the display bands. Made once per size, off
    the audio thread; clear() starts the signal state afresh without allocating. */
struct WindowState
{
    static constexpr int bands = 96;
    static constexpr int storeRows = 6;
    static constexpr int segRows = 32;

    /** A window of n samples (a power of two) at rate fs; baseSize picks the tracker's bias. With
        late set, each window's output is added one hop later than it is taken (its work is then
        spread over that hop), and the delay is a hop longer. */
    WindowState (int n, int baseSize, double fs, bool late = false);

    /** Zeroes the rings and the signal state; the profile, floors, widths, keys and the learn's
        stretch table stay. Output already due within the next `lag` samples is kept. */
    void clear();

    /** The delay: the window plus the lag. */
    int latency() const { return size + lag; }

    int size, mask, hop, half;
    int lag = 0;     ///< samples between taking a window and adding its output (0 or hop)
    int outMask = 0; ///< the output rings' mask (they hold size + lag samples and more)
    double hopT, binHz;
    ov::Fft fft;
    std::vector<double> win;
    std::vector<double> synth; ///< win / 2 / size: the overlap-add's window with the inverse's scaling
    std::vector<double> inL, inR, outL, outR, re, im;
    std::vector<double> psd, cs;
    std::vector<double> noise, floorGain, prior, gain, tmp;
    std::vector<double> acc, sm, actMin, minSt, nAd, lg;
    std::vector<double> store;
    std::vector<double> logF;
    std::vector<double> seg, sacc;
    int sn = 0, sLen = 4, ns = 0;
    double srt[segRows] {};
    std::vector<int> wSm, wPk;
    int sub = 2, warm = 2;
    int bLo[bands] {}, bHi[bands] {};
    double aS = 0.0, bias = 1.0, refDb = 0.0;
    double bFr[bands] {};
    int pos = 0, opos = 0, fill = 0, frames = 0, cnt = 0;
    int tn = 0, tv = 0, su = 0, sf = 0, tt = 0;
    bool untouched = false; ///< nothing has come in since the last clear (a clear then has nothing to do)
    float wKey = -1.0f;
    float floorKey[2] { -1e9f, -1e9f };
};

} // namespace denoise
