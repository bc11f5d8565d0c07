// Cost of the limiter in ms of CPU per second of stereo 48 kHz audio (on drums driven into it and
// on pink noise at a mix-bus level), of its true-peak measure alone, and the worst true-peak
// overshoot of its output on the torture set.

#include "Bench.h"
#include "../../tests/unit/limit/LimitRig.h"
#include "Signals.h"

#include <cstdio>

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

/** Drums and a chord that keep the limiter working: drums and a chord, +6 dB into a -1 dB ceiling. */
limtest::Stereo programme()
{
    const int n = (int) rate * seconds;
    auto drums = limtest::tortureSet (rate, seconds)[1].signal;
    for (int i = 0; i < n; ++i)
    {
        const double chord = 0.2 * (std::sin (2.0 * limtest::pi * 220.0 * i / rate) + std::sin (2.0 * limtest::pi * 277.2 * i / rate));
        drums.l[(size_t) i] = (float) (0.6 * drums.l[(size_t) i] + chord);
        drums.r[(size_t) i] = (float) (0.6 * drums.r[(size_t) i] + chord);
    }
    return drums;
}

/** Stereo pink noise at -18 dBFS RMS, the level a mix bus meets most of the time: at the
    defaults the limiter acts on its loudest peaks only. */
limtest::Stereo pink()
{
    const int n = (int) rate * seconds;
    limtest::Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    std::mt19937 rng (9);
    std::normal_distribution<double> white (0.0, 1.0);
    for (auto* x : { &s.l, &s.r })
    {
        testsig::PinkFilter filter;
        double power = 0.0;
        for (auto& v : *x)
        {
            const double y = filter (white (rng));
            v = (float) y;
            power += y * y;
        }
        const double gain = limtest::fromDb (-18.0) / std::sqrt (power / n);
        for (auto& v : *x)
            v = (float) (v * gain);
    }
    return s;
}

void costOf (const char* name, int style, int block, bool onPink = false)
{
    const auto in = onPink ? pink() : programme();
    auto p = limtest::fullDefaults();
    p[limit::styleIndex] = (float) style;
    limtest::Rig rig (rate, p);
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("limit.defaults_block64") { costOf ("limit.defaults_block64", 0, 64); }
BRELM_BENCH ("limit.defaults_block512") { costOf ("limit.defaults_block512", 0, 512); }
BRELM_BENCH ("limit.pink_defaults_block64") { costOf ("limit.pink_defaults_block64", 0, 64, true); }
BRELM_BENCH ("limit.pink_defaults_block512") { costOf ("limit.pink_defaults_block512", 0, 512, true); }
BRELM_BENCH ("limit.punch_tp_block64") { costOf ("limit.punch_tp_block64", 1, 64); }
BRELM_BENCH ("limit.punch_tp_block512") { costOf ("limit.punch_tp_block512", 1, 512); }

/** One channel's true-peak measure alone, in 64-sample blocks of pink-ish noise. */
template <typename PeakType>
void measureCost (const char* name)
{
    const int n = (int) rate * seconds;
    std::vector<double> x ((size_t) n);
    std::mt19937 rng (3);
    std::normal_distribution<double> g (0.0, 0.25);
    double lp = 0.0;
    for (auto& v : x)
    {
        lp += 0.3 * (g (rng) - lp);
        v = lp;
    }
    PeakType peak;
    std::vector<double> out (64);
    const double t = bench::medianCpuSeconds ([&] {
        for (int off = 0; off + 64 <= n; off += 64)
            peak.run (x.data() + off, 64, out.data());
        bench::keep (out[5]);
    }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

BRELM_BENCH ("limit.peak_measure_double") { measureCost<limit::Peak> ("limit.peak_measure_double"); }
BRELM_BENCH ("limit.peak_measure_float") { measureCost<limit::PeakF> ("limit.peak_measure_float"); }

BRELM_BENCH ("limit.torture_worst_overshoot")
{
    const limtest::TruePeak16 reference;
    double worst = -100.0;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int style = 0; style < limit::styleCount; ++style)
            for (const auto& t : limtest::tortureSet (fs, 0.5))
            {
                auto p = limtest::fullDefaults();
                p[limit::styleIndex] = (float) style;
                limtest::Rig rig (fs, p);
                const double over = limtest::dB (reference.of (rig.run (t.signal, 512))) + 1.0;
                if (over > worst)
                {
                    worst = over;
                    std::printf ("  worst so far: %s, %s, %.0f Hz: %+.4f dB\n", t.name, limit::styles[style].name, fs, over);
                }
            }
    bench::print ("limit.torture_worst_overshoot", worst, "dB over the ceiling");
}
