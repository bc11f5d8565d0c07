// The FFT against a direct DFT, and the small numeric helpers.

#include "DspMeasure.h"
#include "dsp/OvFft.h"
#include "dsp/OvNumeric.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace dsptest;

namespace
{

// Uniform values in [-1, 1), fixed by the seed, so a failing run repeats with the same data.
std::vector<double> randomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

} // namespace

// Takes the direct sum over all inputs as the reference for the forward transform, then feeds the
// forward result straight back in place. The second half passes only if the inverse carries the
// division by n itself.
TEST (DspFft, ForwardMatchesADirectDftAndInverseUndoesIt)
{
    for (int n : { 1, 2, 4, 8, 64, 512, 2048 })
    {
        SCOPED_TRACE (n);
        // Different seeds give unrelated real and imaginary parts, so a mix-up of the two arrays
        // or a wrong sign between them shows.
        const auto re0 = randomSignal (n, 1u + (unsigned) n), im0 = randomSignal (n, 99u + (unsigned) n);
        auto re = re0, im = im0;
        const ov::Fft fft (n);
        ASSERT_EQ (fft.size(), n);
        fft.transform (re.data(), im.data(), false);

        // Twiddles in long double, indexed by k t mod n, so the reference adds no error of its own.
        std::vector<long double> cw ((size_t) n), sw ((size_t) n);
        for (int m = 0; m < n; ++m)
        {
            const long double ph = -2.0L * 3.141592653589793238462643383279502884L * m / n;
            cw[(size_t) m] = std::cos (ph);
            sw[(size_t) m] = std::sin (ph);
        }
        double worst = 0.0;
        for (int k = 0; k < n; ++k)
        {
            long double sr = 0, si = 0;
            for (int t = 0; t < n; ++t)
            {
                // The angle repeats every n steps, so the index may wrap: for n = 8, k = 3, t = 5
                // the product 15 becomes 7, the same point on the circle. The reduction is exact
                // in integers.
                const auto m = (size_t) ((long) k * t % n);
                // Complex product written out: (a + ib)(c + is) = (ac - bs) + i(as + bc).
                sr += re0[(size_t) t] * cw[m] - im0[(size_t) t] * sw[m];
                si += re0[(size_t) t] * sw[m] + im0[(size_t) t] * cw[m];
            }
            worst = std::max (worst, (double) std::max (std::abs (sr - re[(size_t) k]), std::abs (si - im[(size_t) k])));
        }
        EXPECT_LT (worst, 1e-12);

        fft.transform (re.data(), im.data(), true);
        double back = 0.0;
        for (int t = 0; t < n; ++t)
            back = std::max ({ back, std::abs (re[(size_t) t] - re0[(size_t) t]), std::abs (im[(size_t) t] - im0[(size_t) t]) });
        EXPECT_LT (back, 1e-12);
    }
}

TEST (DspFft, ImpulseAndCosineLandInTheirBins)
{
    const ov::Fft fft (16);
    std::vector<double> re (16, 0.0), im (16, 0.0);
    re[0] = 1.0;
    fft.transform (re.data(), im.data(), false);
    for (int k = 0; k < 16; ++k)
    {
        // A one at t = 0 meets only the factor e^0 = 1, so each bin is exactly that one.
        EXPECT_NEAR (re[(size_t) k], 1.0, 1e-15);
        EXPECT_NEAR (im[(size_t) k], 0.0, 1e-15);
    }

    // The transform works in place, so both arrays still hold the impulse's spectrum and must be
    // filled again.
    for (int t = 0; t < 16; ++t)
    {
        re[(size_t) t] = std::cos (2.0 * pi * 3.0 * t / 16.0);
        im[(size_t) t] = 0.0;
    }
    fft.transform (re.data(), im.data(), false);
    for (int k = 0; k < 16; ++k)
    {
        // The cosine is half of e^(+i) plus half of e^(-i) at 3 cycles, and each half sums to 16 /
        // 2 = 8, in bin 3 and in its mirror 16 - 3 = 13.
        EXPECT_NEAR (re[(size_t) k], (k == 3 || k == 13) ? 8.0 : 0.0, 1e-13) << k;
        EXPECT_NEAR (im[(size_t) k], 0.0, 1e-13) << k;
    }
}

TEST (DspFft, RoundTripOfALongFrameWithinRounding)
{
    const int n = 1 << 15;
    const ov::Fft fft (n);
    const auto re0 = randomSignal (n, 5);
    auto re = re0;
    std::vector<double> im ((size_t) n, 0.0);
    fft.transform (re.data(), im.data(), false);
    fft.transform (re.data(), im.data(), true);
    double worst = 0.0;
    // The imaginary input was zero, so what is left in im is itself the error.
    for (int t = 0; t < n; ++t)
        worst = std::max ({ worst, std::abs (re[(size_t) t] - re0[(size_t) t]), std::abs (im[(size_t) t]) });
    EXPECT_LT (worst, 1e-12);
}

// A size between powers of two goes down to the lower one, 12 to 8. The 7.0 in points 8 to 11
// marks them: any write past the size would change it. Size 0 becomes a one-point plan.
TEST (DspFft, SizeThatIsNoPowerOfTwoStaysInsideTheCallersPoints)
{
    const ov::Fft fft (12);
    EXPECT_EQ (fft.size(), 8);
    std::vector<double> re (12, 7.0), im (12, 0.0);
    re[0] = 1.0;
    fft.transform (re.data(), im.data(), false);
    for (int k = 8; k < 12; ++k)
        EXPECT_EQ (re[(size_t) k], 7.0);
    EXPECT_EQ (ov::Fft (0).size(), 1);
}

TEST (DspNumeric, FlushZeroesTinyAndNonFiniteValuesOnly)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        double in[2], out[2];
    };
    // The limit is 1e-20 in magnitude and is itself kept: 9.9e-21 goes to zero, 1e-20 stays. Each
    // entry of a pair is judged alone, so a NaN leaves its neighbour's result unaffected.
    const Row rows[] = {
        { { 1e-30, nan }, { 0.0, 0.0 } },      { { -0.5, 1e-19 }, { -0.5, 1e-19 } },
        { { inf, -inf }, { 0.0, 0.0 } },       { { -9.9e-21, 2e-20 }, { 0.0, 2e-20 } },
        { { 1e-20, -1e-20 }, { 1e-20, -1e-20 } }, { { 4.9e-324, -3.0 }, { 0.0, -3.0 } },
    };
    for (const auto& r : rows)
    {
        double pair[2] = { r.in[0], r.in[1] };
        ov::flush (pair);
        EXPECT_EQ (pair[0], r.out[0]) << r.in[0];
        EXPECT_EQ (pair[1], r.out[1]) << r.in[1];
    }
}

TEST (DspNumeric, LnCoshStaysFiniteWhereCoshOverflows)
{
    // The reference works only while cosh fits a double, up to about |x| = 710. The tolerance
    // grows with |x| because the rounding of the result does.
    for (double x : { 0.0, 1e-8, 0.5, -3.0, 20.0, -350.0 })
        EXPECT_NEAR (ov::lnCosh (x), std::log (std::cosh (x)), 1e-12 * std::max (1.0, std::abs (x))) << x;
    // For large |x|, cosh x is e^|x| / 2 to within rounding, which leaves |x| - ln 2.
    EXPECT_NEAR (ov::lnCosh (1000.0), 1000.0 - std::log (2.0), 1e-12);
    // Doubles near 1e6 lie about 1.2e-10 apart, hence the wider tolerance.
    EXPECT_NEAR (ov::lnCosh (-1e6), 1e6 - std::log (2.0), 1e-9);
}

TEST (DspNumeric, ToVarArrayWidensFloatsInOrder)
{
    const float values[] = { 0.5f, -1.0f, 2.0f, 0.1f };
    // Three of the four values are asked for, so the fourth must not appear.
    const auto v = ov::toVarArray (values, 3);
    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 3);
    EXPECT_TRUE (v[0].isDouble());
    EXPECT_EQ ((double) v[0], 0.5);
    EXPECT_EQ ((double) v[1], -1.0);
    EXPECT_EQ ((double) v[2], 2.0);
    EXPECT_EQ (juce::JSON::toString (v, true), "[0.5, -1.0, 2.0]");
    // The widened value is the float nearest 0.1, not the double 0.1, so the expected side goes
    // through float too.
    EXPECT_EQ ((double) ov::toVarArray (values + 3, 1)[0], (double) 0.1f);

    // A count of zero or less still gives an array, an empty one.
    for (int count : { 0, -4 })
    {
        const auto empty = ov::toVarArray (values, count);
        EXPECT_TRUE (empty.isArray()) << count;
        EXPECT_EQ (empty.size(), 0) << count;
    }
}

TEST (DspFft, ButterflyPassesAfterTheCallersReorderingAreTheTransformBitForBit)
{
    // The fast passes against the plain transform: the caller places the input at the reordered
    // positions and divides the inverse by n itself; every value must come out the same, whole
    // or in slices (a plan too small for the slices does the pass in slice 0).
    for (int n : { 1, 2, 4, 8, 16, 32, 64, 1024, 2048, 4096, 8192, 16384 })
        for (bool inverse : { false, true })
            for (bool wide : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "n " << n << (inverse ? " inverse" : " forward") << (wide ? " wide" : ""));
                const auto re0 = randomSignal (n, 7u + (unsigned) n), im0 = randomSignal (n, 70u + (unsigned) n);
                ov::Fft fft (n);
                // The flag can only be turned off here. Where the plan left it off, the wide round
                // repeats the narrow one.
                fft.wide = fft.wide && wide; // four lanes where the processor has them, and two
                auto re = re0, im = im0;
                fft.transform (re.data(), im.data(), inverse);

                std::vector<double> fr ((size_t) n), fi ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    fr[(size_t) fft.bitReverse[(size_t) i]] = re0[(size_t) i];
                    fi[(size_t) fft.bitReverse[(size_t) i]] = im0[(size_t) i];
                }
                // Each pass in eight slices, run last first.
                const int slices = 8;
                // Passes go in order, as each works on the previous one's results. Within a pass
                // the slices run backwards, so one that relied on an earlier slice's output would
                // show up as a difference.
                for (int p = 0; p < fft.butterflyPasses(); ++p)
                    for (int sl = slices - 1; sl >= 0; --sl)
                        fft.butterflyPass (fr.data(), fi.data(), inverse, p, sl, slices);
                if (inverse)
                    for (int i = 0; i < n; ++i)
                    {
                        // Each n here is a power of two, so 1.0 / n is exact and the scaling adds
                        // no rounding that could spoil the exact comparison.
                        fr[(size_t) i] *= 1.0 / n;
                        fi[(size_t) i] *= 1.0 / n;
                    }
                int differing = 0;
                for (int i = 0; i < n; ++i)
                    differing += fr[(size_t) i] != re[(size_t) i] || fi[(size_t) i] != im[(size_t) i];
                EXPECT_EQ (differing, 0);
            }
}
