#pragma once

#include "SatLanes.h"

#include <cstddef>
#include <cstring>
#include <vector>

// Four-lane values are passed only between always-inlined functions, so the ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace sat
{

/** A smooth function on 0..top as one polynomial of degree 9 per cell, so that it costs a handful of
    multiplies and adds where the library would make one or two transcendental calls. Each cell's
    polynomial interpolates the function at the cell's Chebyshev points, worked out in extended
    precision when the table is made; built once, never on the audio thread. */
class CurveTable
{
public:
    using Exact = long double (*) (long double);

    /** The polynomials' degree. */
    static constexpr int degree = 9;

    CurveTable (Exact f, double top, int cells);

    /** The function at a, for 0 <= a < top (the caller keeps a in range). The polynomial is
        summed in pairs (Estrin's scheme), so its terms do not wait on one another. */
    [[gnu::always_inline]] double at (double a) const
    {
        const double u = a * scale;
        const int i = (int) u;
        const double t = 2.0 * (u - (double) i) - 1.0;
        const double* p = c.data() + (std::size_t) i * (degree + 1);
        const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        const double p01 = p[0] + p[1] * t, p23 = p[2] + p[3] * t, p45 = p[4] + p[5] * t;
        const double p67 = p[6] + p[7] * t, p89 = p[8] + p[9] * t;
        return ((p01 + p23 * t2) + (p45 + p67 * t2) * t4) + p89 * t8;
    }

    /** The table's read-out by value: held in locals, its fields stay in registers through a loop
        that stores doubles (which the table's own fields might otherwise alias). */
    struct Reader
    {
        double top, scale;
        const double* c;

        /** at() for two values at once (both 0 <= a < top): lane by lane the same operations. */
        [[gnu::always_inline]] ov::Pair at (ov::Pair a) const
        {
            using ov::Pair;
            const Pair u = a * scale;
            const int i0 = (int) u[0], i1 = (int) u[1];
            const Pair t = 2.0 * (u - Pair { (double) i0, (double) i1 }) - 1.0;
            const double* p = c + (std::size_t) i0 * (degree + 1);
            const double* q = c + (std::size_t) i1 * (degree + 1);
            const Pair t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
            const Pair p01 = Pair { p[0], q[0] } + Pair { p[1], q[1] } * t, p23 = Pair { p[2], q[2] } + Pair { p[3], q[3] } * t;
            const Pair p45 = Pair { p[4], q[4] } + Pair { p[5], q[5] } * t, p67 = Pair { p[6], q[6] } + Pair { p[7], q[7] } * t;
            const Pair p89 = Pair { p[8], q[8] } + Pair { p[9], q[9] } * t;
            return ((p01 + p23 * t2) + (p45 + p67 * t2) * t4) + p89 * t8;
        }

        /** at() for four values at once (all 0 <= a < top): lane by lane the same operations.
            Each lane's cell is read as rows of coefficients, turned into one column per
            coefficient with shuffles rather than gathered one double at a time. */
        [[gnu::always_inline]] Quad at (const Quad& a) const
        {
            using Index = int __attribute__ ((vector_size (16)));
            const Quad u = a * scale;
            const Index i = __builtin_convertvector (u, Index);
            const Quad t = 2.0 * (u - __builtin_convertvector (i, Quad)) - 1.0;
            const Index o = i * (degree + 1);
            const double* p[4] = { c + (unsigned) o[0], c + (unsigned) o[1], c + (unsigned) o[2], c + (unsigned) o[3] };
            Quad k[degree + 1];
            for (int j = 0; j < 8; j += 4)
            {
                const Quad r0 = rowOf (p[0] + j), r1 = rowOf (p[1] + j), r2 = rowOf (p[2] + j), r3 = rowOf (p[3] + j);
                const Quad even01 = __builtin_shufflevector (r0, r1, 0, 4, 2, 6), odd01 = __builtin_shufflevector (r0, r1, 1, 5, 3, 7);
                const Quad even23 = __builtin_shufflevector (r2, r3, 0, 4, 2, 6), odd23 = __builtin_shufflevector (r2, r3, 1, 5, 3, 7);
                k[j] = __builtin_shufflevector (even01, even23, 0, 1, 4, 5);
                k[j + 1] = __builtin_shufflevector (odd01, odd23, 0, 1, 4, 5);
                k[j + 2] = __builtin_shufflevector (even01, even23, 2, 3, 6, 7);
                k[j + 3] = __builtin_shufflevector (odd01, odd23, 2, 3, 6, 7);
            }
            const Quad last02 = quadOf (pairOf (p[0] + 8), pairOf (p[2] + 8)), last13 = quadOf (pairOf (p[1] + 8), pairOf (p[3] + 8));
            k[8] = __builtin_shufflevector (last02, last13, 0, 4, 2, 6);
            k[9] = __builtin_shufflevector (last02, last13, 1, 5, 3, 7);
            const Quad t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
            const Quad p01 = k[0] + k[1] * t, p23 = k[2] + k[3] * t, p45 = k[4] + k[5] * t;
            const Quad p67 = k[6] + k[7] * t, p89 = k[8] + k[9] * t;
            return ((p01 + p23 * t2) + (p45 + p67 * t2) * t4) + p89 * t8;
        }

    private:
        [[gnu::always_inline]] static Quad rowOf (const double* q)
        {
            Quad v;
            std::memcpy (&v, q, sizeof v);
            return v;
        }

        [[gnu::always_inline]] static ov::Pair pairOf (const double* q)
        {
            ov::Pair v;
            std::memcpy (&v, q, sizeof v);
            return v;
        }
    };

    Reader reader() const { return { top, scale, c.data() }; }

    /** at() for two values at once (both 0 <= a < top). */
    [[gnu::always_inline]] ov::Pair at (ov::Pair a) const { return reader().at (a); }

    const double top;

private:
    const int cells;
    const double scale;
    std::vector<double> c; ///< per cell, the degree + 1 coefficients in t = -1..1 across the cell
};

} // namespace sat

#pragma GCC diagnostic pop
