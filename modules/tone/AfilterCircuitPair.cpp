// Four-wide values live only inside the AVX2 build of the core pass and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "AfilterCircuitPair.h"

#include "dsp/OvAdaaPair.h"
#include "dsp/OvVectorAccess.h"

#include <cmath>
#include <cstring>

namespace afilter
{

namespace
{
#define AF_INLINE inline __attribute__ ((always_inline))

using ov::PairTwice;
using ov::simd::load;
using ov::simd::store;

/** Lanes of V: two (one copy of both channels) or four (two neighbouring copies). */
template <typename V>
constexpr int lanesOf = (int) (sizeof (V) / sizeof (double));

/** A per-channel Pair spread over V's lanes. */
template <typename V>
AF_INLINE V spread (Pair p) noexcept
{
    if constexpr (lanesOf<V> == 2)
        return p;
    else
        return __builtin_shufflevector (p, p, 0, 1, 0, 1);
}

/** The words of the copies a V covers: word i of copy c sits at mem[i * OSR + c]. */
template <typename V>
struct Words
{
    Pair* at;
    AF_INLINE V get (int word) const noexcept { return load<V> (at + word * OSR); }
    AF_INLINE void put (int word, V v) const noexcept { store (at + word * OSR, v); }
};


/** One state-variable section whose words (two integrators, last damping) start at `first`. */
template <typename V>
AF_INLINE V svfOf (const Words<V>& s, int first, V x, V g, V h, const double* v, bool nonlinear, bool lowOnly) noexcept
{
    const V s0 = s.get (first), s1 = s.get (first + 1);
    const V e = x - s1;
    V keff = V {} + v[K_];
    V b;
    if (nonlinear)
    {
        keff = dampingAt<V> ((s0 + g * e) / (1.0 + g * (g + s.get (first + 2))), v);
        s.put (first + 2, keff);
        b = (s0 + g * e) / (1.0 + g * (g + keff));
    }
    else
        b = (s0 + g * e) * h;
    const V l = s1 + g * b;
    s.put (first, 2.0 * b - s0);
    s.put (first + 1, 2.0 * l - s1);
    if (lowOnly)
        return l; // what the mix gives with weights 0, 0, 1
    return v[MH] * (x - keff * b - l) + v[MB] * b + v[ML] * l;
}

/** Circuit::core on the copies s covers, for inputs x after prev. */
template <typename V>
AF_INLINE V coreOf (const Words<V>& s, V x, V prev, const DrivePair& d, const Flags& f,
                    const ov::AntiderivativeTable& table) noexcept
{
    const double* v = d.v;
    const V g = spread<V> (d.g), h = spread<V> (d.h);
    V y {};
    if (f.svf)
    {
        y = svfOf (s, 0, shapeAt<V> (x, prev, d.v, d.soft, d.hard, table), g, h, v, f.nonlinear, f.lowOnly);
        if (f.second)
            y += v[W24] * (svfOf (s, 3, y, g, h, v, f.nonlinear, f.lowOnly) - y);
    }
    if (f.ladder)
    {
        // The ladder bends lane by lane.
        V st[4] = { s.get (6), s.get (7), s.get (8), s.get (9) };
        V ladder;
        for (int l = 0; l < lanesOf<V>; ++l)
        {
            double lane[4] = { st[0][l], st[1][l], st[2][l], st[3][l] };
            ladder[l] = ladderLane (lane, x[l], prev[l], d.G[l & 1], d.a[l & 1], v);
            for (int i = 0; i < 4; ++i)
                st[i][l] = lane[i];
        }
        for (int i = 0; i < 4; ++i)
            s.put (6 + i, st[i]);
        y += v[XF] * (ladder - y);
    }
    return y;
}

/** The core over n 8x samples: in[k] (in[-1] the sample before the first) to out[k], sample k
    on copy (first + k) mod 8 with the drive of base sample k / 8. V takes one copy or two
    neighbouring ones at a time (first even then). */
template <typename V>
AF_INLINE void coreBody (Pair* mem, const Pair* in, Pair* out, int n, int first, const DrivePair* drives, const Flags& f,
                         const ov::AntiderivativeTable& table) noexcept
{
    constexpr int copies = lanesOf<V> / 2;
    for (int k = 0; k < n; k += copies)
    {
        const Words<V> s { mem + ((first + k) & (OSR - 1)) };
        store (out + k, coreOf (s, load<V> (in + k), load<V> (in + k - 1), drives[k >> 3], f, table));
    }
}

/** The input before each of x's copies: the last one of `last` (the V before x), then x's own. */
template <typename V>
AF_INLINE V inputsBefore (V last, V x) noexcept
{
    if constexpr (lanesOf<V> == 2)
        return last;
    else
        return __builtin_shufflevector (last, x, 2, 3, 4, 5);
}

/** The state-variable section of svfOf while its damping stays put (no drive, no Bite). */
template <typename V, bool lowOnly>
AF_INLINE V linearSvfOf (const Words<V>& s, int first, V x, V g, V h, double k, double mh, double mb, double ml) noexcept
{
    const V s0 = s.get (first), s1 = s.get (first + 1);
    const V e = x - s1;
    const V keff = V {} + k;
    const V b = (s0 + g * e) * h;
    const V l = s1 + g * b;
    s.put (first, 2.0 * b - s0);
    s.put (first + 1, 2.0 * l - s1);
    if constexpr (lowOnly)
        return l;
    else
        return mh * (x - keff * b - l) + mb * b + ml * l;
}

/** coreBody for the state-variable circuit alone and linear (flags svf, neither ladder nor
    nonlinear damping), from copy 0 over whole base samples (n a multiple of 8): the same
    operations as coreOf on that path without its tests, each base sample's values read once, and
    each input's predecessor carried over from the one before so that io is filtered in place.
    `before` is the input before io[0]; returns io's last input. */
template <typename V, bool second, bool lowOnly>
AF_INLINE Pair linearBody (Pair* mem, Pair* io, int n, Pair before, const DrivePair* drives) noexcept
{
    constexpr int copies = lanesOf<V> / 2;
    V last = spread<V> (before);
    for (int j = 0; j < n / OSR; ++j)
    {
        const DrivePair& d = drives[j];
        const V g = spread<V> (d.g), h = spread<V> (d.h);
        const double k = d.v[K_], mh = d.v[MH], mb = d.v[MB], ml = d.v[ML], w24 = d.v[W24];
        Pair* at = io + j * OSR;
        for (int c = 0; c < OSR; c += copies)
        {
            const V x = load<V> (at + c);
            const V prev = inputsBefore (last, x);
            last = x;
            const Words<V> s { mem + c };
            V y = linearSvfOf<V, lowOnly> (s, 0, 0.5 * (x + prev), g, h, k, mh, mb, ml);
            if constexpr (second)
                y += w24 * (linearSvfOf<V, lowOnly> (s, 3, y, g, h, k, mh, mb, ml) - y);
            store (at + c, y);
        }
    }
    return Pair { last[lanesOf<V> - 2], last[lanesOf<V> - 1] };
}

using LinearPass = Pair (*) (Pair*, Pair*, int, Pair, const DrivePair*) noexcept;

template <bool second, bool lowOnly>
Pair linearAnywhere (Pair* mem, Pair* io, int n, Pair before, const DrivePair* drives) noexcept
{
    return linearBody<Pair, second, lowOnly> (mem, io, n, before, drives);
}

using CorePass = void (*) (Pair*, const Pair*, Pair*, int, int, const DrivePair*, const Flags&,
                           const ov::AntiderivativeTable&) noexcept;

void coreAnywhere (Pair* mem, const Pair* in, Pair* out, int n, int first, const DrivePair* drives, const Flags& f,
                   const ov::AntiderivativeTable& table) noexcept
{
    coreBody<Pair> (mem, in, out, n, first, drives, f, table);
}

#if defined(__x86_64__)
// Two copies per instruction, multiplies fused with the adds they feed (one rounding fewer there,
// so within rounding of the two-lane build).
__attribute__ ((target ("avx2,fma"))) void coreAvx2 (Pair* mem, const Pair* in, Pair* out, int n, int first,
                                                const DrivePair* drives, const Flags& f,
                                                const ov::AntiderivativeTable& table) noexcept
{
    coreBody<PairTwice> (mem, in, out, n, first, drives, f, table);
}

template <bool second, bool lowOnly>
__attribute__ ((target ("avx2,fma"))) Pair linearAvx2 (Pair* mem, Pair* io, int n, Pair before, const DrivePair* drives) noexcept
{
    return linearBody<PairTwice, second, lowOnly> (mem, io, n, before, drives);
}

const bool fused = ov::simd::hasFusedAvx2();
const CorePass widePass = fused ? coreAvx2 : coreAnywhere;
#define AF_LINEAR(second, lowOnly) (fused ? linearAvx2<second, lowOnly> : linearAnywhere<second, lowOnly>)
#else
const CorePass widePass = coreAnywhere;
#define AF_LINEAR(second, lowOnly) linearAnywhere<second, lowOnly>
#endif

/** The linear passes by [second section][low-pass alone]. */
const LinearPass linearPasses[2][2] = { { AF_LINEAR (false, false), AF_LINEAR (false, true) },
                                        { AF_LINEAR (true, false), AF_LINEAR (true, true) } };
#undef AF_LINEAR

#undef AF_INLINE
} // namespace

void CircuitPair::reset() noexcept
{
    up8.reset();
    for (auto& m : mem)
        m = Pair {};
    copy = 0;
    xp = Pair {};
}

Pair& CircuitPair::word (int copyIndex, int w) noexcept
{
    return mem[w * OSR + copyIndex];
}

void CircuitPair::run (Pair* u, int n, const DrivePair* drives, const Flags& f) noexcept
{
    Pair* w = up8.up (u, n);
    const int m = 2 * n;
    if (f.svf && ! f.ladder && ! f.nonlinear && copy == 0 && m % OSR == 0)
    {
        xp = linearPasses[f.second][f.lowOnly](mem, w, m, xp, drives);
        up8.down (u);
        return;
    }
    in[0] = xp;
    std::memcpy (in + 1, w, sizeof (Pair) * (size_t) m);
    const CorePass pass = copy % 2 == 0 && m % 2 == 0 ? widePass : coreAnywhere;
    pass (mem, in + 1, w, m, copy, drives, f, *table);
    xp = in[m];
    copy = (copy + m) & (OSR - 1);
    up8.down (u);
}

void CircuitPair::clearIdle (const Flags& f, double k) noexcept
{
    const Pair kk = Pair {} + k;
    for (int c = 0; c < OSR; ++c)
    {
        auto s = [&] (int i) -> Pair& { return word (c, i); };
        if (! f.svf)
            s (0) = s (1) = s (2) = s (3) = s (4) = s (5) = Pair {};
        else if (! f.second)
        {
            s (3) = s (4) = Pair {};
            s (5) = kk;
        }
        if (! f.nonlinear)
            s (2) = s (5) = kk;
        if (! f.ladder)
            s (6) = s (7) = s (8) = s (9) = Pair {};
    }
}

bool CircuitPair::atRest() const noexcept
{
    if (xp[0] != 0.0 || xp[1] != 0.0)
        return false;
    // A damping word holds the same value on every sample of silence: only the rest must be 0.
    for (int i = 0; i < copyWords; ++i)
        if (i != 2 && i != 5)
            for (int c = 0; c < OSR; ++c)
            {
                const Pair& s = mem[i * OSR + c];
                if (s[0] != 0.0 || s[1] != 0.0)
                    return false;
            }
    return true;
}

void CircuitPair::repair (double k) noexcept
{
    // Word by word over the eight copies, both lanes at once: a value out of range goes back to
    // rest (a damping to k, anything else to 0), a memory below 1e-20 to 0.
    const Pair kk = Pair {} + k;
    for (int i = 0; i < copyWords; ++i)
    {
        const bool damping = i == 2 || i == 5;
        for (int c = 0; c < OSR; ++c)
        {
            Pair& s = mem[i * OSR + c];
            const auto inRange = s > -1e6 && s < 1e6;
            if (damping)
                s = inRange ? s : kk;
            else
                s = inRange && ! (s > -1e-20 && s < 1e-20) ? s : Pair {};
        }
    }
    for (int lane = 0; lane < 2; ++lane)
        if (! std::isfinite (xp[lane]))
            xp[lane] = 0.0;
}

} // namespace afilter
