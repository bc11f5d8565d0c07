#include "TapeCurve.h"

#include "TapeMagnet.h"

#include <array>
#include <cmath>
#include <memory>

namespace tape
{

namespace
{
/** Langevin's function scaled to slope 1 at the centre. */
double langevin (double x)
{
    if (x < 0.001)
        return x - 0.6 * x * x * x;
    return 1.0 / std::tanh (3.0 * x) - 1.0 / (3.0 * x);
}

/** The level of the fundamental per unit input of a 0.001 sine (1024 samples a cycle) through
    the record electronics and the aligned tape, read in the sixth cycle. */
double smallSignalGain (const Curve& curve, int machine)
{
    const MachineSettings m = settingsOf (1, machine, 0);
    Magnet t;
    setTape (t, m);
    t.A = m.acal;
    clearTape (t, &curve);
    double re = 0.0, im = 0.0;
    for (int i = 0; i < 6 * 1024; ++i)
    {
        const double th = 2.0 * M_PI * (double) i / 1024.0;
        double h = 0.001 * std::sin (th);
        if (m.ev != 0.0)
            h -= m.ev * h * h / (1.0 + std::abs (h));
        const double y = tapeStep (t, curve, h);
        if (i >= 5 * 1024)
        {
            re += y * std::cos (th);
            im -= y * std::sin (th);
        }
    }
    return 2.0 * std::sqrt (re * re + im * im) / 1024.0 / 0.001;
}

std::unique_ptr<Curve> build (int machine)
{
    auto c = std::make_unique<Curve>();
    const double qm = settingsOf (1, machine, 0).q;
    for (int j = 0; j < Curve::size; ++j)
    {
        const double x = (double) j / 256.0;
        c->table[j] = (1.0 - qm) * langevin (x) + qm * std::tanh (x);
    }
    c->tail = (1.0 - qm) / 3.0;
    auto at = [&] (int j) { return j >= Curve::centre ? c->table[j - Curve::centre] : -c->table[Curve::centre - j]; };
    for (int j = 0; j + 1 < 2 * Curve::centre; ++j)
        c->spread[j] = ov::Pair { at (j), at (j + 1) - at (j) };
    c->g0 = smallSignalGain (*c, machine);
    return c;
}
} // namespace

const Curve& curveOf (int machine)
{
    static const std::array<std::unique_ptr<Curve>, 4> curves { build (0), build (1), build (2), build (3) };
    return *curves[(size_t) (machine < 0 ? 0 : machine > 3 ? 3 : machine)];
}

} // namespace tape
