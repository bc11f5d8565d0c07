#pragma once

#include <vector>

namespace ov
{

/** A radix-2 complex FFT plan for one power-of-two size, on separate real and imaginary arrays.
    The forward transform is unscaled, X[k] = sum x[t] e^(-2 pi i k t / n); the inverse divides by n.
    Make the plan outside the audio path; transform() allocates nothing. */
class Fft
{
public:
    /** n must be a power of two; any other value is taken down to the power of two below it
        (at least 1), so a transform never reaches past the caller's n points. */
    explicit Fft (int n);

    /** In place, n points. */
    void transform (double* re, double* im, bool inverse) const;

    /** The transform in passes that can be run apart (a long one spread over several calls):
        passes 0 .. passes() - 1 in order are exactly transform(). The reordering comes in
        reorderParts passes, then one pass per butterfly length. */
    static constexpr int reorderParts = 8;
    int passes() const { return reorderParts + (log2n < 1 ? 1 : log2n); }
    void pass (double* re, double* im, bool inverse, int index) const;

    /** The butterflies of transform() two lengths to a pass, for a caller that does the
        reordering itself (input placed at bitReverse positions) and the inverse's division by n
        (a power of two, so it can be folded into a later product exactly). Every value is
        computed by the same operations in the same order as in transform(), so the results are
        bit-identical; passes 0 .. butterflyPasses() - 1 in order make the whole transform. A pass
        can be run in `slices` calls (a power of two), slice 0 .. slices - 1 in any order (a plan too
        small for that many, or another count, does the whole pass in slice 0). */
    int butterflyPasses() const { return (log2n + 1) / 2; }
    void butterflyPass (double* re, double* im, bool inverse, int index, int slice = 0, int slices = 1) const;

    int size() const { return n; }

    int n = 1;
    int log2n = 0;
    std::vector<int> bitReverse;
    std::vector<double> cosTable;
    std::vector<double> sinTable;
    /** Each butterfly length's twiddles side by side: for half-length h, entries h - 1 .. 2h - 2
        are cosTable / sinTable at j n / (2h), j = 0 .. h - 1. */
    std::vector<double> stageCos, stageSin;
    /** The butterfly passes run four lanes wide (set when the processor has them; clear it to
        run them two wide, with the same results). */
    bool wide = false;

    /** The processor runs four-lane double arithmetic. */
    static bool fourLanes() noexcept;
};

} // namespace ov
