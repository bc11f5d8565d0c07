#pragma once

#include <algorithm>
#include <vector>

namespace ov
{

/** The largest of the last `span` levels (values never below 0), branch-free per sample, in
    blocks of `span` values: the part of the window in this block is a running maximum, the part
    in the block before is the maximum from there to that block's end, made once per block. Before
    the first values the window holds zeros, which change no maximum of levels. The same values
    as a queue of falling values with their times, in amortised constant time without the
    queue's unpredictable pops. */
class WindowMax
{
public:
    /** Memory for windows of up to `most` values (not on the audio thread). */
    void allocate (int most)
    {
        block.assign ((size_t) most, 0.0);
        fromHere.assign ((size_t) most + 1, 0.0);
        restart (std::min (span, most));
    }

    /** An empty window (all zeros) of `values` values, 1 up to the allocated size. */
    void restart (int values) noexcept
    {
        span = values;
        pos = 0;
        blockMax = 0.0;
        std::fill (fromHere.begin(), fromHere.begin() + values + 1, 0.0);
    }

    int length() const noexcept { return span; }

    /** Adds x and returns the largest of the last `span` values. */
    double push (double x) noexcept
    {
        block[(size_t) pos] = x;
        blockMax = std::max (blockMax, x);
        const double m = std::max (blockMax, fromHere[(size_t) pos + 1]);
        if (++pos == span)
            turn();
        return m;
    }

    /** push() for each of x[0..n): out[i] is what push (x[i]) returns (out may be x). */
    void pushAll (const double* x, double* out, int n) noexcept;

    /** The largest value now in the window. */
    double largest() const noexcept { return std::max (blockMax, fromHere[(size_t) pos]); }

    /** Nothing but zeros is held (this block's values and the maxima kept from the last one):
        fed zeros it gives 0 wherever its block stands. */
    bool atRest() const noexcept
    {
        return blockMax == 0.0
               && std::all_of (fromHere.begin(), fromHere.begin() + span + 1, [] (double v) { return v == 0.0; });
    }

private:
    /** A block is full: its maxima to its end, and a new block begins. */
    void turn() noexcept;

    std::vector<double> block, fromHere; ///< this block's values; the last block's maxima to its end, then a 0
    int span = 1, pos = 0;
    double blockMax = 0.0;
};

} // namespace ov
