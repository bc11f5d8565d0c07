#include "DenoiseEngine.h"

#include "DenoiseKernels.h"
#include "DenoiseProfile.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace denoise
{

namespace
{
constexpr double ln10 = 2.302585092994046;

int baseSizeOf (int quality) noexcept { return quality <= 0 ? 1024 : quality == 1 ? 2048 : 4096; }

// Longer windows at higher rates keep the bin width about the same: 48000 / 2048 and 96000 / 4096
// are both 23.4 Hz.
int multiplierFor (double fs) noexcept { return fs > 140000.0 ? 4 : fs > 70000.0 ? 2 : 1; }

/** Above 140 kHz a window's work takes longer than the shortest blocks last: it is spread over
    the hop after the window is taken, and its output comes a hop later. */
bool lateAt (double fs) noexcept { return multiplierFor (fs) == 4; }

/** Bins sorted per step at the end of a learn. */
constexpr int learnSlice = 64;
/** The transform's passes run in this many slices each, the gains' application (its scattered
    reads and writes cost the most in a long window) in applySlices. */
constexpr int fftSlices = 4;
constexpr int applySlices = 8;
/** Nanoseconds per point of a pass of the transform's butterflies and of a part of its reordering. */
constexpr double fftCost = 2.0, reorderCost = 1.3;


bool asBool (const juce::var& v) { return (bool) v; }

bool zeros (const double* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0)
            return false;
    return true;
}
} // namespace

Engine::Engine (bool spread)
    : Processor (denoise::paramCount, denoise::mixIndex, denoise::outIndex, denoise::bypassIndex), spreadWork (spread),
      prof ((size_t) profilePoints, 0.0f), pubDb ((size_t) profilePoints, 0.0f), inDb ((size_t) profilePoints, 0.0f),
      layout (fullLayout())
{
}

Engine::~Engine() = default;

int Engine::latencyFor (const float* p)
{
    const int n = baseSizeOf (ov::choiceOf (layout[qualityIndex].sanitise (p[qualityIndex]), 2)) * multiplierFor (sampleRate);
    return spreadWork && lateAt (sampleRate) ? n + n / 4 : n;
}

void Engine::start()
{
    const int mult = multiplierFor (sampleRate);
    working = nullptr;
    step = Step::done;
    for (int qi = 0; qi < 3; ++qi)
        windows[(size_t) qi] =
            std::make_unique<WindowState> (baseSizeOf (qi) * mult, baseSizeOf (qi), sampleRate,
                                           spreadWork && lateAt (sampleRate));
    current = windows[1].get();
    learning = autoFloor = false;
    lis = 0.0;
    red = 0.0;
    profPow.assign ((size_t) profilePoints, 0.0);
    profOut.assign ((size_t) profilePoints, 0.0f);
    thr = 2.5;
    beta = 0.9;
    soft = true;
    aAtt = 1.0;
    aRel = 0.2;
    derivedSerial = 0; // the first chunk works them out from its values
    derivedFor = nullptr;
    installLock.lock();
    applyInstall();
    installLock.unlock();
    if (hasProfile)
        for (int i = 0; i < profilePoints; ++i)
            profPow[(size_t) i] = std::pow (10.0, prof[(size_t) i] / 10.0);
}

WindowState* Engine::windowOfLatency (int n)
{
    for (auto& w : windows)
        if (w != nullptr && w->latency() == n)
            return w.get();
    return nullptr;
}

void Engine::select (WindowState& w)
{
    finishWindow();
    // A learn that moves to another window size starts its stretch table afresh there, so it
    // never mixes in the stretches of an earlier learn at that size.
    if (learning && current != &w)
    {
        std::fill (w.sacc.begin(), w.sacc.end(), 0.0);
        w.sn = 0;
        w.sLen = 4;
        w.ns = 0;
    }
    current = &w;
    w.clear();
    useProfile (w);
}

void Engine::reset()
{
    finishWindow();
    quietIn = 0;
    if (auto* w = windowOfLatency (appliedLatency))
    {
        select (*w);
        red = 0.0;
        return;
    }
    current = windows[(size_t) ov::choiceOf (layout[qualityIndex].sanitise (params[qualityIndex]), 2)].get();
    if (current != nullptr)
    {
        current->clear();
        useProfile (*current);
    }
    red = 0.0;
}

void Engine::makeFloors (WindowState& w, float smoothing, float reduction, float tilt)
{
    if (smoothing != w.wKey)
    {
        // About 20 Hz of half-width at full smoothing, widening by 3 % of the bin index.
        w.wKey = smoothing;
        const double v = smoothing / 100.0;
        for (int k = 0; k <= w.half; ++k)
            w.wSm[(size_t) k] = std::min (64, (int) (20.0 * v / w.binHz + 0.5 + 0.03 * v * k));
    }

    if (reduction != w.floorKey[0] || tilt != w.floorKey[1])
    {
        w.floorKey[0] = reduction;
        w.floorKey[1] = tilt;
        const double t = tilt / 100.0, c = -reduction * ln10 / 20.0;
        for (int k = 0; k <= w.half; ++k)
        {
            const double x = w.logF[(size_t) k];
            w.floorGain[(size_t) k] = t >= 0.0 ? std::exp (c * (1.0 - t * x)) : std::exp (c * (1.0 + t * (1.0 - x)));
        }
    }
}

void Engine::perChunk (WindowState& w)
{
    mixOverride = listenFlag.load (std::memory_order_relaxed) ? 100.0 : -1.0;

    // What follows from the values and the window alone, worked out again when either moves.
    if (qSerial != derivedSerial || &w != derivedFor)
    {
        derivedSerial = qSerial;
        derivedFor = &w;
        thr = std::pow (10.0, q[thresholdIndex] / 10.0);

        const float smoothing = q[smoothingIndex];
        const double s = std::clamp ((double) smoothing, 0.0, 100.0) / 100.0;
        const double tau = 0.4 * s * s;
        beta = tau > 0.0 ? std::exp (-w.hopT / tau) : 0.0;
        soft = smoothing > 0.0f;
        aAtt = 1.0 - std::exp (-w.hopT / 0.003);
        const double release = q[releaseIndex];
        aRel = release > 0.0 ? 1.0 - std::exp (-w.hopT / (release / 1000.0)) : 1.0;
    }

    autoFloor = std::lround (q[modeIndex]) == 1 || ! hasProfile;
}

void Engine::followLearnFlag (WindowState& w)
{
    const bool wantLearn = learnFlag.load (std::memory_order_relaxed);
    if (wantLearn && ! learning)
        startLearn();
    else if (! wantLearn && learning && endLearn())
    {
        learnMeans (w, 0, w.half + 1);
        learnLevels (w);
        learnInstall (w);
    }
}

void Engine::throughRings (WindowState& w, double* left, double* right, int n)
{
    // The output is the input delayed by the window (and the lag).
    double* inL = w.inL.data();
    double* inR = w.inR.data();
    double* outL = w.outL.data();
    double* outR = w.outR.data();
    w.untouched = false;
    for (int i = 0; i < n; ++i)
    {
        inL[w.pos] = left[i];
        inR[w.pos] = right[i];
        w.pos = (w.pos + 1) & w.mask;
        left[i] = outL[w.opos];
        right[i] = outR[w.opos];
        outL[w.opos] = outR[w.opos] = 0.0;
        w.opos = (w.opos + 1) & w.outMask;
        if (++w.fill == w.hop)
        {
            w.fill = 0;
            takeWindow (w);
        }
        else if (working != nullptr)
            advance();
    }
}

void Engine::listen (double* left, double* right, int n)
{
    // The lined-up input minus the cleaned signal, what is being taken away.
    const double l0 = lis, target = listenFlag.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    double l1 = l0 + (target - l0) * glideFactor (n);
    if (std::abs (target - l1) < 1e-5)
        l1 = target;
    lis = l1;
    if (l0 > 0.0 || l1 > 0.0)
        for (int i = 0; i < n; ++i)
        {
            const double m = l0 + (l1 - l0) * (i + 1) / n;
            left[i] += m * (dryL[i] - 2.0 * left[i]);
            right[i] += m * (dryR[i] - 2.0 * right[i]);
        }
    if (! (lis >= 0.0 && lis <= 1.0))
        lis = 0.0;
}

void Engine::copyReport()
{
    repReduction.store ((float) red, std::memory_order_relaxed);
    repLearning.store (learning, std::memory_order_relaxed);
    repLearnT.store ((float) (current->cnt * current->hopT), std::memory_order_relaxed);
    repProf.store (hasProfile, std::memory_order_relaxed);
    repAuto.store (autoFloor, std::memory_order_relaxed);
    repSize.store (current->size, std::memory_order_relaxed);
}

void Engine::run (double* left, double* right, int n)
{
    readFresh (layout, params, q.data(), qSerial);

    // 1. A profile to install. Learn and profile changes come between windows: now, when each
    // window's work is done where it is taken, else when the next window is taken.
    const bool late = current != nullptr && current->lag > 0;
    if (! late && installCmd.load (std::memory_order_acquire) != 0 && installLock.tryLock())
    {
        applyInstall();
        installLock.unlock();
    }

    // 2. The window state of the applied latency; without one the sound passes delayed.
    if (current == nullptr || current->latency() != appliedLatency)
    {
        auto* w = windowOfLatency (appliedLatency);
        if (w == nullptr)
        {
            std::copy (dryL, dryL + n, left);
            std::copy (dryR, dryR + n, right);
            return;
        }
        select (*w);
    }
    WindowState& w = *current;

    // 3.-5. A learn starting or ending, the chunk's values, the samples through the rings.
    if (w.lag == 0)
        followLearnFlag (w);
    perChunk (w);
    quietIn = zeros (left, n) && zeros (right, n) ? std::min (quietIn + n, 1 << 20) : 0;
    throughRings (w, left, right, n);

    // 6.-8. Listen, a learn's hand-over tried again, the report's copies.
    listen (left, right, n);
    if (publishPending)
        publishLearn();
    copyReport();
}

bool Engine::messagesPending() const noexcept
{
    const double listenTarget = listenFlag.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    return learning || learnFlag.load (std::memory_order_relaxed) != learning
           || installCmd.load (std::memory_order_acquire) != 0 || publishPending || lis != listenTarget
           || working != nullptr;
}

bool Engine::settled()
{
    // Silence is exact silence once the input ring holds only silence and the overlap-add rings
    // have run out: every window is then silent and leaves the gains, the tracker, a learn and the
    // display as they are. Not while a learn, a profile or listening is on its way. While
    // listening switches the frame's mix to 100 %, so asleep the mix must stand there already.
    if (current == nullptr || current->latency() != appliedLatency || messagesPending() || q[denoise::mixIndex] != 100.0f)
        return false;
    const WindowState& w = *current;
    return quietIn >= w.size + w.latency() && w.frames == 4;
}

void Engine::slept (int n)
{
    // A learn, a profile or listening that comes while asleep runs its chunk on the silence, as
    // it would awake.
    if (messagesPending())
    {
        std::fill (std::begin (hushL), std::end (hushL), 0.0);
        std::fill (std::begin (hushR), std::end (hushR), 0.0);
        run (hushL, hushR, n);
        return;
    }
    // Otherwise silence only moves the rings' positions and the count to the next window, whose
    // silence would change nothing.
    WindowState& w = *current;
    w.untouched = false;
    w.pos = (w.pos + n) & w.mask;
    w.opos = (w.opos + n) & w.outMask;
    w.fill = (w.fill + n) % w.hop;
}

void Engine::takeWindow (WindowState& w)
{
    finishWindow();
    bool learnEnds = false;
    if (w.lag > 0)
    {
        if (installCmd.load (std::memory_order_acquire) != 0 && installLock.tryLock())
        {
            applyInstall();
            installLock.unlock();
        }
        const bool wantLearn = learnFlag.load (std::memory_order_relaxed);
        if (wantLearn && ! learning)
            startLearn();
        else if (! wantLearn && learning)
            learnEnds = endLearn();
    }

    taken.adaptive = std::lround (q[modeIndex]) == 1;
    taken.learning = learning;
    taken.soft = soft;
    taken.cut = lis > 0.5;
    taken.thr = thr;
    taken.beta = beta;
    taken.aAtt = aAtt;
    taken.aRel = aRel;
    taken.smoothing = q[smoothingIndex];
    taken.reduction = q[reductionIndex];
    taken.tilt = q[tiltIndex];
    taken.outAt = w.opos + w.lag;

    const int N = w.size;
    double* re = w.re.data();
    double* im = w.im.data();
    // Done at once, the window goes straight to the transform's reordered positions; spread, it
    // is reordered in the transform's first steps (a long window's scattered writes at once
    // would make the block that takes it the slowest).
    taken.reorder = w.lag > 0 ? ov::Fft::reorderParts : 0;
    const int* order = w.fft.bitReverse.data();
    double energy = 0.0;
    for (int i = 0; i < N; ++i)
    {
        const int j = (w.pos + i) & w.mask;
        const double l = w.inL[(size_t) j], r = w.inR[(size_t) j];
        energy += l * l + r * r;
        const int at = taken.reorder > 0 ? i : order[i];
        re[at] = l * w.win[(size_t) i];
        im[at] = r * w.win[(size_t) i];
    }
    // A silent window adds nothing: gains, tracker, learn and display keep their state.
    taken.silent = energy == 0.0;
    if (taken.silent)
        w.frames = 4;
    if (taken.silent && ! learnEnds)
        return;

    working = &w;
    step = learnEnds ? Step::learnSort : Step::forward;
    stepPart = 0;
    credit = 0.0;
    if (w.lag == 0)
    {
        finishWindow();
        return;
    }
    double total = 0.0;
    for (int k = (int) step; k < (int) Step::done; ++k)
        total += costOf (w, (Step) k);
    pay = total / (0.9 * w.hop);
}

double Engine::costOf (const WindowState& w, Step s) const noexcept
{
    // Nanoseconds of each step, whole (every pass, every pass of the limit, every slice of the
    // sort), as measured for a window of 8192: what matters is their proportions.
    const double N = w.size, nb = w.half + 1;
    switch (s)
    {
        case Step::learnSort: return 360.0 * nb;
        case Step::learnLevels: return 25.0 * profilePoints + 2.0 * nb;
        case Step::learnInstall: return 25.0 * profilePoints + 3.0 * nb;
        case Step::forward:
        case Step::inverse: return fftCost * N * w.fft.butterflyPasses() + (s == Step::forward ? reorderCost * N * taken.reorder : 0.0);
        case Step::spectrum: return 2.4 * nb;
        case Step::trackLog: return 5.2 * nb;
        case Step::trackPeaks: return 12.0 * nb;
        case Step::trackExp: return 6.2 * nb;
        case Step::floors:
        {
            const bool remade = taken.smoothing != w.wKey || taken.reduction != w.floorKey[0] || taken.tilt != w.floorKey[1];
            return remade ? 6.2 * nb : 0.3 * nb;
        }
        case Step::gains: return taken.learning ? 1.0 * nb : 3.6 * nb;
        case Step::smooth: return 1.9 * nb;
        case Step::apply: return 8.5 * N;
        case Step::overlap: return 1.4 * N;
        case Step::bands: return 1.6 * nb;
        case Step::done: break;
    }
    return 0.0;
}

void Engine::advance()
{
    // Each step is paid for in its parts: a pass, a pass of the limit, a slice of the sort.
    credit += pay;
    while (working != nullptr)
    {
        const WindowState& w = *working;
        double part = costOf (w, step);
        if (step == Step::forward || step == Step::inverse)
            part = (step == Step::forward && stepPart < taken.reorder ? reorderCost : fftCost / fftSlices) * w.size;
        else if (step == Step::apply)
            part /= applySlices;
        else if (step == Step::trackPeaks)
            part /= 4.0;
        else if (step == Step::learnSort)
            part *= learnSlice / (double) (w.half + 1);
        if (credit < part)
            return;
        credit -= part;
        runStep (*working);
    }
}

void Engine::finishWindow()
{
    while (working != nullptr)
        runStep (*working);
}

void Engine::measure (WindowState& w)
{
    // Both channels in one transform: |L_k|^2 + |R_k|^2 from bins k and N - k.
    const int N = w.size, half = w.half;
    const double* re = w.re.data();
    const double* im = w.im.data();
    double* psd = w.psd.data();
    double total = 0.0;
    const double scale = 1.0 / (2.0 * N);
    for (int k = 0; k <= half; ++k)
    {
        const int j = (N - k) & w.mask;
        psd[k] = (re[k] * re[k] + im[k] * im[k] + re[j] * re[j] + im[j] * im[j]) * scale;
        total += psd[k];
    }
    ++w.frames;
    // The first windows after a clear still hold part of the zeroed ring; near-silent windows
    // are neither tracked nor learned.
    taken.heard = w.frames > 4 && total > (half + 1) * 1e-13;
    taken.trackOn = taken.heard && trackStart (w);
}

void Engine::trackBias (WindowState& w)
{
    // The lowest of few values lies nearer the mean than the lowest of many.
    const double b = 1.0 + (w.bias - 1.0) * w.tt / (6.0 * w.sub);
    kernels::logsOfMinima (w.lg.data(), w.actMin.data(), w.minSt.data(), b, 0, w.half + 1);
}

void Engine::trackFloor (WindowState& w)
{
    double* nAd = w.nAd.data();
    kernels::levelsOfLogs (nAd, w.lg.data(), 1, w.half + 1);
    nAd[0] = nAd[1];
}

void Engine::gainsOrLearn (WindowState& w)
{
    // Learned mode without a profile tracks the floor.
    taken.autoFloor = taken.adaptive || ! hasProfile;
    if (! taken.learning)
    {
        gainRule (w, taken.autoFloor ? w.nAd.data() : w.noise.data());
        return;
    }
    // While the noise is learned the sound passes unchanged.
    if (taken.heard)
    {
        const double* psd = w.psd.data();
        for (int k = 0; k <= w.half; ++k)
        {
            w.acc[(size_t) k] += psd[k];
            w.sacc[(size_t) k] += psd[k];
        }
        ++w.cnt;
        if (++w.sn >= w.sLen)
            closeSeg (w);
    }
    std::fill (w.tmp.begin(), w.tmp.end(), 1.0);
}

bool Engine::smoothGains (WindowState& w)
{
    // Across frequency (a 1-2-1 kernel), then in time: rising within about 3 ms, falling in RELEASE.
    const int half = w.half;
    const bool across = taken.soft && ! taken.learning;
    const double* tmp = w.tmp.data();
    double* gains = w.gain.data();
    double sum = 0.0;
    for (int k = 0; k <= half; ++k)
    {
        const double cur = tmp[k];
        const double nextG = k < half ? tmp[k + 1] : cur;
        const double prev = k > 0 ? tmp[k - 1] : tmp[0];
        const double want = across ? 0.25 * prev + 0.5 * cur + 0.25 * nextG : cur;
        const double was = gains[k];
        gains[k] = was + (want > was ? taken.aAtt : taken.aRel) * (want - was);
        sum += gains[k];
    }
    return sum >= 0.0 && sum < 1e9;
}

void Engine::applyGains (WindowState& w, int from, int to)
{
    // One real gain, the same at +f and -f and for both channels, keeps the channels apart.
    // Each point is lowered and moved to its reordered place for the inverse transform.
    const int N = w.size;
    double* re = w.re.data();
    double* im = w.im.data();
    const double* gains = w.gain.data();
    const int* order = w.fft.bitReverse.data();
    const auto gainAt = [&] (int i) { return gains[i <= N - i ? i : N - i]; };
    // Each pair is swapped once, from its lower index, whichever slice that lies in.
    for (int i = from; i < to; ++i)
    {
        const int r = order[i];
        if (r < i)
            continue;
        const double gi = gainAt (i);
        if (r == i)
        {
            re[i] *= gi;
            im[i] *= gi;
            continue;
        }
        const double gr = gainAt (r);
        const double ri = re[i] * gi, ii = im[i] * gi;
        re[i] = re[r] * gr;
        im[i] = im[r] * gr;
        re[r] = ri;
        im[r] = ii;
    }
}

void Engine::overlapAdd (WindowState& w)
{
    // Four windows overlap and the squared sine windows sum to 2; the inverse transform's 1 / N
    // (a power of two, so exactly) is in the synthesis window.
    const double* re = w.re.data();
    const double* im = w.im.data();
    for (int i = 0; i < w.size; ++i)
    {
        const int j = (taken.outAt + i) & w.outMask;
        const double sc = w.synth[(size_t) i];
        w.outL[(size_t) j] += re[i] * sc;
        w.outR[(size_t) j] += im[i] * sc;
    }
}

void Engine::runStep (WindowState& w)
{
    const double* nz = taken.autoFloor ? w.nAd.data() : w.noise.data();
    const auto next = [this] (Step s) {
        step = s;
        stepPart = 0;
    };
    // A step that is one piece of work, done when `runs`, and then the step after it.
    const auto once = [&] (void (Engine::*work) (WindowState&), bool runs, Step then) {
        if (runs)
            (this->*work) (w);
        next (then);
    };

    switch (step)
    {
        case Step::learnSort:
            learnMeans (w, stepPart, std::min (w.half + 1, stepPart + learnSlice));
            stepPart += learnSlice;
            if (stepPart > w.half)
                next (Step::learnLevels);
            break;

        case Step::learnLevels: once (&Engine::learnLevels, true, Step::learnInstall); break;

        case Step::learnInstall:
            learnInstall (w);
            next (taken.silent ? Step::done : Step::forward);
            break;

        case Step::forward:
        case Step::inverse:
        {
            const int first = step == Step::forward ? taken.reorder : 0;
            if (stepPart < first)
                w.fft.pass (w.re.data(), w.im.data(), false, stepPart);
            else
                w.fft.butterflyPass (w.re.data(), w.im.data(), step == Step::inverse, (stepPart - first) / fftSlices,
                                     (stepPart - first) % fftSlices, fftSlices);
            if (++stepPart >= first + w.fft.butterflyPasses() * fftSlices)
                next (step == Step::forward ? Step::spectrum : Step::overlap);
            break;
        }

        case Step::spectrum: once (&Engine::measure, true, Step::trackLog); break;
        case Step::trackLog: once (&Engine::trackBias, taken.trackOn, Step::trackPeaks); break;

        case Step::trackPeaks:
            if (taken.trackOn)
                trackLimit (w);
            if (++stepPart == 4)
                next (Step::trackExp);
            break;

        case Step::trackExp: once (&Engine::trackFloor, taken.trackOn, Step::floors); break;

        case Step::floors:
            makeFloors (w, taken.smoothing, taken.reduction, taken.tilt);
            next (Step::gains);
            break;

        case Step::gains: once (&Engine::gainsOrLearn, true, Step::smooth); break;

        case Step::smooth:
            if (! smoothGains (w))
            {
                // A broken sum: the window adds nothing and its state starts afresh.
                working = nullptr;
                next (Step::done);
                w.clear();
                useProfile (w);
                return;
            }
            next (Step::apply);
            break;

        case Step::apply:
            applyGains (w, w.size / applySlices * stepPart, w.size / applySlices * (stepPart + 1));
            if (++stepPart == applySlices)
                next (Step::inverse);
            break;

        case Step::overlap: once (&Engine::overlapAdd, true, Step::bands); break;

        case Step::bands:
            showBands (w, nz);
            snapBands.publish (bandsNow);
            next (Step::done);
            break;

        case Step::done: break;
    }
    if (step == Step::done)
        working = nullptr;
}

void Engine::gainRule (WindowState& w, const double* nz)
{
    // Decision-directed signal-to-noise estimate with a Wiener gain.
    const int half = w.half;
    const double* psd = w.psd.data();
    double* cs = w.cs.data();
    cs[0] = 0.0;
    for (int k = 0; k <= half; ++k)
        cs[k + 1] = cs[k] + psd[k];

    kernels::GainBins bins;
    bins.psd = psd;
    bins.cs = cs;
    bins.width = w.wSm.data();
    bins.noise = nz;
    bins.floor = w.floorGain.data();
    bins.prior = w.prior.data();
    bins.gain = w.tmp.data();
    bins.half = half;
    bins.thr = taken.thr;
    bins.beta = taken.beta;
    bins.wide = w.fft.wide;
    kernels::gainRule (bins);
}

bool Engine::trackStart (WindowState& w)
{
    // Minimum statistics: the power steadied over about 0.12 s, its lowest value in the last
    // 1.5 s, corrected for how far a minimum sits below the mean.
    const size_t nb = (size_t) w.half + 1;
    const double* psd = w.psd.data();
    double* sm = w.sm.data();
    double* actMin = w.actMin.data();
    double* minSt = w.minSt.data();

    if (w.tn < w.warm)
    {
        for (size_t k = 0; k < nb; ++k)
            sm[k] += (psd[k] - sm[k]) / (w.tn + 1);
        if (++w.tn < w.warm)
            return false;
        std::copy (sm, sm + nb, actMin);
        w.tv = 0;
        w.tt = 0;
        return true;
    }
    const double a = w.aS;
    for (size_t k = 0; k < nb; ++k)
    {
        sm[k] = a * sm[k] + (1.0 - a) * psd[k];
        actMin[k] = std::min (actMin[k], sm[k]);
    }
    if (++w.tv == w.sub)
    {
        std::copy (actMin, actMin + nb, w.store.data() + (size_t) w.su * nb);
        w.su = (w.su + 1) % WindowState::storeRows;
        w.sf = std::min (w.sf + 1, WindowState::storeRows);
        std::copy (w.store.data(), w.store.data() + nb, minSt);
        for (int r = 1; r < w.sf; ++r)
        {
            const double* row = w.store.data() + (size_t) r * nb;
            for (size_t k = 0; k < nb; ++k)
                minSt[k] = std::min (minSt[k], row[k]);
        }
        std::copy (sm, sm + nb, actMin);
        w.tv = 0;
    }
    if (w.tt < 6 * w.sub)
        ++w.tt;
    return true;
}

void Engine::trackLimit (WindowState& w)
{
    // A tracked floor stands at most 3 dB above the log-average of its neighbourhood, so a steady
    // tone is not taken for noise (one of four passes).
    const int half = w.half;
    double* lg = w.lg.data();
    double* cs = w.cs.data();
    cs[0] = 0.0;
    for (int k = 0; k <= half; ++k)
        cs[k + 1] = cs[k] + lg[k];
    kernels::limitPeaks (lg, cs, w.wPk.data(), half, w.fft.wide);
}

void Engine::showBands (WindowState& w, const double* nz)
{
    const bool cut = taken.cut;
    const double* psd = w.psd.data();
    const double* gains = w.gain.data();
    const double* acc = w.acc.data();
    const double inv = w.cnt > 0 ? 1.0 / w.cnt : 0.0;
    const auto noiseAt = [&] (int k) { return taken.learning ? acc[k] * inv : nz[k]; };
    const auto outAt = [&] (int k) {
        const double g = gains[k];
        return cut ? psd[k] * (1.0 - g) * (1.0 - g) : psd[k] * g * g;
    };

    double sum = 0.0;
    int counted = 0;
    for (int b = 0; b < WindowState::bands; ++b)
    {
        const int lo = w.bLo[b];
        if (lo < 0)
        {
            bandsNow.sIn[b] = bandsNow.sOut[b] = bandsNow.sNoise[b] = -200.0f;
            bandsNow.sGain[b] = 0.0f;
            continue;
        }
        double a = 0.0, o = 0.0, gg = 0.0, z = 0.0;
        if (w.bHi[b] == -2)
        {
            const double t = w.bFr[b];
            const int k1 = lo + 1;
            a = psd[lo] * (1.0 - t) + psd[k1] * t;
            gg = gains[lo] * gains[lo] * (1.0 - t) + gains[k1] * gains[k1] * t;
            o = outAt (lo) * (1.0 - t) + outAt (k1) * t;
            z = noiseAt (lo) * (1.0 - t) + noiseAt (k1) * t;
        }
        else
        {
            const int hi = w.bHi[b];
            for (int k = lo; k <= hi; ++k)
            {
                a += psd[k];
                o += outAt (k);
                gg += gains[k] * gains[k];
                z += noiseAt (k);
            }
            const double m = 1.0 / (hi - lo + 1);
            a *= m;
            o *= m;
            gg *= m;
            z *= m;
        }
        bandsNow.sIn[b] = (float) (10.0 * std::log10 (a + 1e-20) - w.refDb);
        bandsNow.sOut[b] = (float) (10.0 * std::log10 (o + 1e-20) - w.refDb);
        bandsNow.sNoise[b] = (float) (10.0 * std::log10 (z + 1e-20) - w.refDb);
        const double sg = 10.0 * std::log10 (gg + 1e-10);
        bandsNow.sGain[b] = (float) sg;
        sum -= sg;
        ++counted;
    }
    red = counted > 0 ? std::max (0.0, sum / counted) : 0.0;
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    out->setProperty ("reduction", (double) repReduction.load (std::memory_order_relaxed));
    out->setProperty ("learning", repLearning.load (std::memory_order_relaxed));
    out->setProperty ("learnT", (double) repLearnT.load (std::memory_order_relaxed));
    out->setProperty ("prof", repProf.load (std::memory_order_relaxed));
    out->setProperty ("auto", repAuto.load (std::memory_order_relaxed));
    out->setProperty ("size", repSize.load (std::memory_order_relaxed));

    Bands b;
    if (snapBands.take (b))
    {
        out->setProperty ("sIn", ov::toVarArray (b.sIn, WindowState::bands));
        out->setProperty ("sOut", ov::toVarArray (b.sOut, WindowState::bands));
        out->setProperty ("sNoise", ov::toVarArray (b.sNoise, WindowState::bands));
        out->setProperty ("sGain", ov::toVarArray (b.sGain, WindowState::bands));
    }

    // Learn results and profile answers.
    collectLearn();
    juce::Array<juce::var> post;
    // Taking the event clears it, so each outcome is posted once: 1 is a new profile, 2 too few
    // frames, 3 too short a passage.
    const int ev = learnEvent.exchange (0);
    if (ev == 2 || ev == 3)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", "profile");
        o->setProperty ("empty", true);
        if (ev == 3)
        {
            o->setProperty ("short", true);
            o->setProperty ("seconds", (double) shortSeconds.load());
            // The same half second that endLearn requires.
            o->setProperty ("need", 0.5);
        }
        post.add (juce::var (o));
    }
    if (ev == 1 || profileWanted.exchange (false))
    {
        const juce::ScopedLock sl (profileSection);
        if (held)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("type", "profile");
            o->setProperty ("fs", heldFs);
            o->setProperty ("db", ov::toVarArray (heldDb.data(), (int) heldDb.size()));
            if (ev == 1)
                o->setProperty ("seconds", heldSeconds);
            else
                o->setProperty ("quiet", true);
            post.add (juce::var (o));
        }
        else if (ev != 1)
        {
            // Only a request gets this answer. A finished learn whose profile has been cleared in
            // the meantime posts nothing.
            auto* o = new juce::DynamicObject();
            o->setProperty ("type", "profile");
            o->setProperty ("none", true);
            post.add (juce::var (o));
        }
    }
    if (! post.isEmpty())
        out->setProperty ("post", post);
}

// ---------------------------------------------------------------------------------------------
// Learning and the profile

void Engine::startLearn()
{
    learning = true;
    WindowState& w = *current;
    std::fill (w.acc.begin(), w.acc.end(), 0.0);
    std::fill (w.sacc.begin(), w.sacc.end(), 0.0);
    w.cnt = 0;
    w.sn = 0;
    w.sLen = 4;
    w.ns = 0;
}

// Stores the mean of the current stretch as the next row. Callers must have counted at least one
// frame, as it divides by sn.
void Engine::closeSeg (WindowState& w)
{
    const size_t nb = (size_t) w.half + 1;
    double* row = w.seg.data() + (size_t) w.ns * nb;
    for (size_t k = 0; k < nb; ++k)
    {
        row[k] = w.sacc[k] / w.sn;
        w.sacc[k] = 0.0;
    }
    ++w.ns;
    w.sn = 0;
    if (w.ns == WindowState::segRows)
    {
        // Pairs merged: a passage of any length is held as at most 32 stretches of equal length.
        for (int u = 0; u < WindowState::segRows / 2; ++u)
        {
            double* dst = w.seg.data() + (size_t) u * nb;
            const double* a = w.seg.data() + (size_t) (2 * u) * nb;
            const double* b = a + nb;
            for (size_t k = 0; k < nb; ++k)
                dst[k] = 0.5 * (a[k] + b[k]);
        }
        w.ns = WindowState::segRows / 2;
        // New stretches must last as long as the merged ones, 8 frames after the first merge, so
        // that rows keep equal weight.
        w.sLen *= 2;
    }
}

bool Engine::endLearn()
{
    learning = false;
    WindowState& w = *current;
    if (w.cnt <= 3)
        learnStatus = 2;
    else if (w.cnt * w.hopT < 0.5 - w.hopT)
    {
        learnSeconds = w.cnt * w.hopT;
        learnStatus = 3;
    }
    else
    {
        if (w.sn >= 2 && 2 * w.sn >= w.sLen)
            closeSeg (w);
        return true;
    }
    publishLearn();
    return false;
}

void Engine::learnMeans (WindowState& w, int from, int to)
{
    const size_t nb = (size_t) w.half + 1;
    for (size_t k = (size_t) from; k < (size_t) to; ++k)
    {
        double mean;
        if (w.ns == 0)
            mean = w.acc[k] / w.cnt;
        else
        {
            // Stretches more than 6 dB above the median (a note, a word, a click) are left out.
            const int ns = w.ns;
            for (int u = 0; u < ns; ++u)
                w.srt[u] = w.seg[(size_t) u * nb + k];
            std::sort (w.srt, w.srt + ns);
            const double median = ns % 2 == 1 ? w.srt[ns / 2] : 0.5 * (w.srt[ns / 2 - 1] + w.srt[ns / 2]);
            const double limit = 4.0 * median;
            double s = 0.0;
            int used = 0;
            while (used < ns && w.srt[used] <= limit)
                s += w.srt[used++];
            mean = used > 0 ? s / used : 0.0;
        }
        w.tmp[k] = mean;
    }
}

void Engine::learnLevels (WindowState& w)
{
    resample (w.tmp.data(), w.half + 1, profPow.data(), profilePoints, w.half / 2048.0);
    for (int i = 0; i < profilePoints; ++i)
    {
        const double db = roundLevel (10.0 * std::log10 (profPow[(size_t) i] + 1e-20));
        profOut[(size_t) i] = (float) std::clamp (db, profileMinDb, profileMaxDb);
    }
}

void Engine::learnInstall (WindowState& w)
{
    std::copy (profOut.begin(), profOut.end(), prof.begin());
    profFs = sampleRate;
    hasProfile = true;
    for (int i = 0; i < profilePoints; ++i)
        profPow[(size_t) i] = std::pow (10.0, prof[(size_t) i] / 10.0);
    useProfile (w);
    learnStatus = 1;
    learnSeconds = w.cnt * w.hopT;
    publishLearn();
}

void Engine::publishLearn()
{
    // Does not wait: if the reader holds the lock, the result is marked pending and run offers it
    // again.
    if (! publishLock.tryLock())
    {
        publishPending = true;
        return;
    }
    publishPending = false;
    pubStatus = learnStatus;
    pubSeconds = learnSeconds;
    if (learnStatus == 1)
    {
        std::copy (prof.begin(), prof.end(), pubDb.begin());
        pubFs = profFs;
    }
    pubReady.exchange (true);
    publishLock.unlock();
}

// Moves a published result to the held copy and raises its event. Reports, idle and saving all
// call it, so the flag is tested again under the lock and only one caller takes the result.
void Engine::collectLearn()
{
    if (! pubReady.load())
        return;
    publishLock.lock();
    if (pubReady.exchange (false))
    {
        if (pubStatus == 1)
        {
            const juce::ScopedLock sl (profileSection);
            heldDb = pubDb;
            heldFs = pubFs;
            heldSeconds = pubSeconds;
            held = true;
            learnEvent.exchange (1);
        }
        else if (pubStatus == 3)
        {
            shortSeconds.exchange ((float) pubSeconds);
            learnEvent.exchange (3);
        }
        else
            learnEvent.exchange (2);
    }
    publishLock.unlock();
}

// Replaces the held profile at once, so a save sees it, then leaves a command for processing: 1
// installs, 2 clears. Null levels mean clear; otherwise there must be profilePoints of them. A
// newer command overwrites one not yet taken.
void Engine::installProfile (const float* levels, double fs)
{
    {
        const juce::ScopedLock sl (profileSection);
        held = levels != nullptr;
        if (held)
        {
            heldDb.assign (levels, levels + profilePoints);
            heldFs = fs;
            heldSeconds = 0.0;
        }
    }
    installLock.lock();
    int cmd = 2;
    if (levels != nullptr)
    {
        std::copy (levels, levels + profilePoints, inDb.begin());
        inFs = fs;
        cmd = 1;
    }
    installCmd.exchange (cmd);
    installLock.unlock();
}

// The caller must hold installLock, which guards inDb and inFs. Clearing only drops the flag, and
// perChunk then falls back to the tracked floor.
void Engine::applyInstall()
{
    const int cmd = installCmd.exchange (0);
    if (cmd == 2)
        hasProfile = false;
    else if (cmd == 1)
    {
        std::copy (inDb.begin(), inDb.end(), prof.begin());
        profFs = inFs;
        hasProfile = true;
        if (profPow.size() == (size_t) profilePoints)
        {
            for (int i = 0; i < profilePoints; ++i)
                profPow[(size_t) i] = std::pow (10.0, prof[(size_t) i] / 10.0);
            if (current != nullptr)
                useProfile (*current);
        }
    }
}

void Engine::useProfile (WindowState& w)
{
    // By frequency, so a profile taken at another rate still fits; above its top it holds its last level.
    if (hasProfile && profPow.size() == (size_t) profilePoints)
        resample (profPow.data(), profilePoints, w.noise.data(), w.half + 1, w.binHz / (profFs / 2.0 / 2048.0));
}

void Engine::idle (const float*)
{
    // Collects a finished learn even when no report is asked for.
    collectLearn();
}

void Engine::set (const juce::String& key, const juce::var& value)
{
    // Only flags are set here; run acts on them in its next block. Other keys are ignored.
    if (key == "learn")
        learnFlag.exchange (asBool (value));
    else if (key == "listen")
        listenFlag.exchange (asBool (value));
}

void Engine::onMessage (const juce::var& msg)
{
    const auto type = msg.getProperty ("type", {}).toString();
    if (type == "wantProfile")
    {
        profileWanted.exchange (true);
        return;
    }
    if (type != "profile")
        return;
    if ((bool) msg.getProperty ("clear", false))
    {
        installProfile (nullptr, 0.0);
        return;
    }
    const double fs = (double) msg.getProperty ("fs", 0.0);
    const auto* db = msg.getProperty ("db", {}).getArray();
    // The length must match exactly, and the negated range also turns away a rate that is not a
    // number.
    if (db == nullptr || db->size() != profilePoints || ! (fs >= profileMinRate && fs <= profileMaxRate))
        return;
    std::vector<float> levels ((size_t) profilePoints);
    for (int i = 0; i < profilePoints; ++i)
    {
        const double v = (double) db->getReference (i);
        // One unusable level rejects the whole message before anything is installed, so the
        // present profile stays.
        if (! (v > -1e6 && v < 1e6))
            return;
        levels[(size_t) i] = roundLevel (std::clamp (v, profileMinDb, profileMaxDb));
    }
    installProfile (levels.data(), fs);
}

juce::String Engine::saveExtra()
{
    // Collecting first lets a learn that has just been published be part of what is saved. With no
    // profile held the text is empty.
    collectLearn();
    const juce::ScopedLock sl (profileSection);
    return held ? writeProfile (heldFs, heldDb.data()) : juce::String();
}

void Engine::loadExtra (const juce::String& text)
{
    std::vector<float> levels;
    double fs = 0.0;
    switch (readProfile (text, levels, fs))
    {
        case ProfileText::clear: installProfile (nullptr, 0.0); break;
        case ProfileText::install: installProfile (levels.data(), fs); break;
        // The current profile stays as it is.
        case ProfileText::keep: break;
    }
}

std::unique_ptr<ov::Engine> makeLiteEngine()
{
    return liteMap().wrap (std::make_unique<Engine>());
}

} // namespace denoise
