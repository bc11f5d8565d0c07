// Four-lane values live only inside the inlined run bodies and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SatStereoVoice.h"

#include "SatCurves.h"

#include <cmath>

namespace sat
{

namespace
{
constexpr double pi = 3.14159265358979323846;

inline void scrubLanes (Pair& v)
{
    for (int c = 0; c < 2; ++c)
        if (! std::isfinite (v[c]) || (v[c] > -1e-20 && v[c] < 1e-20))
            v[c] = 0.0;
}

template <double (*g) (double)>
SAT_INLINE Pair eachLane (Pair v)
{
    return Pair { g (v[0]), g (v[1]) };
}

SAT_INLINE Pair sqrtLanes (Pair v)
{
#if defined(__SSE2__)
    return __builtin_ia32_sqrtpd (v);
#else
    return Pair { std::sqrt (v[0]), std::sqrt (v[1]) };
#endif
}

// Each flavour's curve and antiderivative on both channels, lane by lane the scalar curves.
struct TapeLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<tapeCurve> (v); }

    /** tapeIntegral on both lanes, the table read for both at once. */
    static SAT_INLINE Pair F (Pair v)
    {
        static const CurveTable& table = tapeTable();
        const Pair a { std::abs (v[0]), std::abs (v[1]) };
        if (__builtin_expect (! (a[0] < table.top && a[1] < table.top), 0))
            return eachLane<tapeIntegral> (v);
        return (a + table.at (a)) - 0.6931471805599453;
    }
};

struct TubeLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<tubeCurve> (v); }
    static SAT_INLINE Pair F (Pair v) { return eachLane<tubeIntegral> (v); }
};

struct DiodeLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<diodeCurve> (v); }

    /** diodeIntegral on both lanes, the cubic read for both at once. */
    static SAT_INLINE Pair F (Pair x)
    {
        static const ov::AntiderivativeTable& t = diodeTable();
        if (__builtin_expect (! (x[0] > t.lo && x[0] < t.hi && x[1] > t.lo && x[1] < t.hi), 0))
            return eachLane<diodeIntegral> (x);
        const double* Ft = t.F.data();
        const double* ft = t.f.data();
        const int last = t.cells - 1;
        const Pair u = (x - t.lo) * 128.0; // / h, exactly: h is 1/128
        const int i0 = (int) u[0] < last ? (int) u[0] : last;
        const int i1 = (int) u[1] < last ? (int) u[1] : last;
        const Pair s = u - Pair { (double) i0, (double) i1 };
        const Pair s2 = s * s, s3 = s2 * s;
        const Pair r = (2.0 * s3 - 3.0 * s2 + 1.0) * Pair { Ft[i0], Ft[i1] } + (s3 - 2.0 * s2 + s) * t.h * Pair { ft[i0], ft[i1] }
                     + (-2.0 * s3 + 3.0 * s2) * Pair { Ft[i0 + 1], Ft[i1 + 1] } + (s3 - s2) * t.h * Pair { ft[i0 + 1], ft[i1 + 1] };
        return r - t.F0;
    }
};

struct FoldLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<foldCurve> (v); }
    static SAT_INLINE Pair F (Pair v) { return eachLane<foldIntegral> (v); }
};

/** A voice's small memories, held in locals through a run so that they stay in registers (the
    rings and filters stay in the voice). */
struct Held
{
    double e0, e1, ea, invE0;
    Pair pre, sat, de, core;
    StereoAdaa adaa;

    SAT_INLINE explicit Held (const StereoVoice& s)
        : e0 (s.e0), e1 (s.e1), ea (s.ea), invE0 (s.invE0), pre (s.pre), sat (s.sat), de (s.de), core (s.core), adaa (s.adaa)
    {
    }

    SAT_INLINE void store (StereoVoice& s) const
    {
        s.pre = pre;
        s.sat = sat;
        s.de = de;
        s.core = core;
        s.adaa = adaa;
    }
};

/** The flavour's curve at one oversampled sample of both channels. */
template <int M>
SAT_INLINE Pair inner (Held& s, Pair v, const Drive& d)
{
    if constexpr (M == modelTape)
    {
        // Pre-emphasis, the curve, and the exact inverse shelf.
        const Pair p = s.e0 * v + s.pre;
        s.pre = s.e1 * v - s.ea * p;
        const Pair c = (s.adaa.flat<TapeLanes> (d.k * p + d.b) - d.rb) * d.inv;
        const Pair y = (c + s.ea * s.sat - s.e1 * s.de) * s.invE0;
        s.sat = c;
        s.de = y;
        return y;
    }
    else if constexpr (M == modelIron)
    {
        // Only the band below about 140 Hz is saturated; the rest passes.
        s.core += d.coreA * (v - s.core);
        const Pair u = 1.6 * d.k * s.core + d.b;
        const Pair iron = u / sqrtLanes (1.0 + u * u); // ironCurve on both lanes
        return (v - s.core) + (iron - d.rb) * (d.inv * 0.625);
    }
    else if constexpr (M == modelTube)
        return (s.adaa.flat<TubeLanes> (d.k * v + d.b) - d.rb) * d.inv;
    else if constexpr (M == modelDiode)
        return (s.adaa.flat<DiodeLanes> (d.k * v + d.b) - d.rb) * d.inv;
    else
        return (s.adaa.flat<FoldLanes> (d.k * v + d.b) - d.rb) * d.inv;
}

template <int M, int D>
SAT_INLINE void runBody (StereoVoice& voice, const double* inL, const double* inR, double* outL, double* outR,
                         const Drive* drive, int n)
{
    Held s (voice);
    int index = voice.index;
    const int pad = voice.pad;
    for (int i = 0; i < n; ++i)
    {
        const Drive d = drive[i];
        auto curveAt = [&s, &d] (Pair v) SAT_INLINE_LAMBDA { return inner<M> (s, v, d); };
        const Pair y = voice.os.step (Pair { inL[i], inR[i] }, [&voice, &index, pad, &curveAt] (Pair v) SAT_INLINE_LAMBDA {
            voice.ring[index] = v;
            const Pair u = voice.ring[(index - pad) & 31];
            index = (index + 1) & 31;
            if constexpr (D == 0)
                return curveAt (u);
            else if constexpr (D == 1)
                return voice.more[0].step (u, curveAt);
            else
                return voice.more[0].step (u, [&voice, &curveAt] (Pair w) SAT_INLINE_LAMBDA { return voice.more[1].step (w, curveAt); });
        });
        outL[i] = y[0];
        outR[i] = y[1];
    }
    voice.index = index;
    s.store (voice);
}

// Each body built twice on x86-64: for any processor, and with AVX2 (one instruction per
// four-lane operation). Without FMA both builds do the same operations in the same order and give
// the same bits. The build is picked once, when the first voice is tuned (never on the audio
// thread: the engine tunes its voices in start).
template <int M, int D>
void runAnywhere (StereoVoice& s, const double* inL, const double* inR, double* outL, double* outR, const Drive* drive,
                  int n)
{
    runBody<M, D> (s, inL, inR, outL, outR, drive, n);
}

#if defined(__x86_64__)
template <int M, int D>
__attribute__ ((target ("avx2"))) void runAvx2 (StereoVoice& s, const double* inL, const double* inR, double* outL,
                                                double* outR, const Drive* drive, int n)
{
    runBody<M, D> (s, inL, inR, outL, outR, drive, n);
}

bool hasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}
#endif

template <int M, int D>
StereoVoice::Runner runnerOf (bool wide)
{
#if defined(__x86_64__)
    if (wide)
        return &runAvx2<M, D>;
#endif
    (void) wide;
    return &runAnywhere<M, D>;
}

StereoVoice::Runner runnerFor (int m, int d)
{
#if defined(__x86_64__)
    static const bool wide = hasAvx2();
#else
    constexpr bool wide = false;
#endif
    static const StereoVoice::Runner runners[modelCount][3] = {
        { runnerOf<0, 0> (wide), runnerOf<0, 1> (wide), runnerOf<0, 2> (wide) },
        { runnerOf<1, 0> (wide), runnerOf<1, 1> (wide), runnerOf<1, 2> (wide) },
        { runnerOf<2, 0> (wide), runnerOf<2, 1> (wide), runnerOf<2, 2> (wide) },
        { runnerOf<3, 0> (wide), runnerOf<3, 1> (wide), runnerOf<3, 2> (wide) },
        { runnerOf<4, 0> (wide), runnerOf<4, 1> (wide), runnerOf<4, 2> (wide) },
    };
    return runners[m][d];
}
} // namespace

void StereoVoice::tune (int m, int d, double b, int extra, double sampleRate)
{
    model = m;
    depth = d;
    runner = runnerFor (m, d);
    pad = (int) std::lround (((double) extra - (m == modelIron ? 0.0 : OWN[d])) * 4.0);
    const double K = std::tan (pi * 3000.0 / (sampleRate * 4.0 * (double) (1 << d)));
    e0 = (2.0 + K) / (1.0 + K);
    e1 = (K - 2.0) / (1.0 + K);
    ea = (K - 1.0) / (1.0 + K);
    invE0 = 1.0 / e0;
    clear (b);
}

void StereoVoice::clear (double b)
{
    os.reset();
    more[0].reset();
    more[1].reset();
    for (auto& v : ring)
        v = Pair {};
    index = 0;
    pre = sat = de = core = Pair {};
    switch (model)
    {
        case modelTape: adaa.reset<TapeLanes> (b); break;
        case modelTube: adaa.reset<TubeLanes> (b); break;
        case modelDiode: adaa.reset<DiodeLanes> (b); break;
        case modelFold: adaa.reset<FoldLanes> (b); break;
        default: adaa.clear(); adaa.x1 = Pair { b, b }; break; // the iron curve runs without averaging
    }
}

void StereoVoice::scrub()
{
    scrubLanes (pre);
    scrubLanes (sat);
    scrubLanes (de);
    scrubLanes (core);
}

} // namespace sat
