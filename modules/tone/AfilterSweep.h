#pragma once

#include "AfilterLfo.h"

#include <cstdint>

namespace afilter
{

/** Passes over a block of the modulation's per-sample values: the LFO's sine and the cutoff
    coefficients, four samples at a time where the processor allows it, each lane the same
    operations in the same order as the one-sample forms below, so that both give the same bits. */
namespace sweep
{

/** The cutoff in table units is base + env e + lfo v for envelope e and LFO value v. */
struct Reach
{
    double base, env, lfo;
};

/** Table units of the cutoff for an LFO value v and envelope e, held to 0 .. 4096. */
inline double unitsOf (const Reach& r, double v, double e) noexcept
{
    const double u = r.base + r.env * e + r.lfo * v;
    if (! (u > 0.0))
        return 0.0;
    return u < 4096.0 ? u : 4096.0;
}

/** The coefficient at u table units (0 .. 4096), linear between the entries of table. */
inline double coefficientAt (const double* table, double u) noexcept
{
    const int i = (int) u;
    const double a = table[i];
    return a + (u - i) * (table[i + 1] - a);
}

/** out[i] = lfoValue (shape, ph[i], n[i], w) for i < m. */
void lfoValues (int shape, const double* ph, const uint32_t* n, double w, double* out, int m) noexcept;

/** u[i] = unitsOf (r, v[i], e[i]) and g[i] = coefficientAt (table, u[i]) for i < m. */
void cutoffs (const Reach& r, const double* table, const double* v, const double* e, double* u, double* g, int m) noexcept;

} // namespace sweep
} // namespace afilter
