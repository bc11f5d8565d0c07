/*
 * Prints a table of how far each subject's output goes over a ceiling on every signal of the
 * torture set. Each signal is copied, run through the subject in whole blocks and written back
 * over the copy, which is then measured. Subjects are prepared again for each signal so that no
 * state carries over. names must have an entry for each subject, in the same order.
 */
#include "PeerCeiling.h"

#include "../../tests/unit/limit/LimitRig.h"

#include <cstdio>

namespace peers
{

void printCeilingSafety (const std::vector<Subject*>& subjects, const std::vector<std::string>& names, double ceilingDb)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const limtest::TruePeak16 reference;
    const auto set = limtest::tortureSet (rate, 2.0);

    std::printf ("\nCeiling safety at %.1f dBFS, 48 kHz, %d-sample blocks: true peak over the ceiling in dB "
                 "(16x reference; 0 or below keeps it)\n| limiter |", ceilingDb, block);
    for (const auto& t : set)
        std::printf (" %s |", t.name);
    std::printf (" worst | samples over |\n|---|");
    // Runs once more than there are signals, to cover the "worst" column as well.
    for (size_t k = 0; k <= set.size(); ++k)
        std::printf ("---:|");
    std::printf ("---:|\n");

    juce::AudioBuffer<float> work (2, block);
    for (size_t s = 0; s < subjects.size(); ++s)
    {
        std::printf ("| %s |", names[s].c_str());
        double worst = -1000.0;
        long over = 0;
        for (const auto& t : set)
        {
            if (! subjects[s]->prepare (rate, block))
            {
                std::printf (" - |");
                continue;
            }
            limtest::Stereo out = t.signal;
            // Rounded down to whole blocks: 96000 samples become 95744. Cutting the copy to this
            // length keeps unprocessed input out of the measurement.
            const size_t n = out.size() / block * block;
            out.l.resize (n);
            out.r.resize (n);
            for (size_t off = 0; off < n; off += block)
            {
                work.copyFrom (0, 0, out.l.data() + off, block);
                work.copyFrom (1, 0, out.r.data() + off, block);
                subjects[s]->process (work);
                std::copy_n (work.getReadPointer (0), block, out.l.data() + off);
                std::copy_n (work.getReadPointer (1), block, out.r.data() + off);
            }
            const float ceiling = (float) limtest::fromDb (ceilingDb);
            // Counts sample values on each channel, so one instant can add two. Peaks between
            // samples don't show here, only in the true-peak figure below.
            for (size_t i = 0; i < n; ++i)
                over += (std::abs (out.l[i]) > ceiling) + (std::abs (out.r[i]) > ceiling);
            const double tp = limtest::dB (reference.of (out)) - ceilingDb;
            worst = std::max (worst, tp);
            std::printf (" %+.3f |", tp);
        }
        std::printf (" %+.3f | %ld |\n", worst, over);
        std::fflush (stdout);
    }
}

} // namespace peers
