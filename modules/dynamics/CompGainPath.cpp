// The compressor's gain path: time constants, one sample of one configuration, and the colour stage.

#include "CompEngine.h"
#include "CompLayout.h"

#include <algorithm>
#include <cmath>

namespace comp
{

namespace
{
// The odd colour: what the soft curve u / sqrt(1 + u^2) takes off the straight line, and its antiderivative.
double oddCut (double u) { return u / std::sqrt (1.0 + u * u) - u; }
double oddCutAD (double u) { return std::sqrt (1.0 + u * u) - 0.5 * u * u; }

double square (double u) { return u * u; }
double squareAD (double u) { return u * u * u / 3.0; }

constexpr double dbPerNeper = 4.3429448190325175; // 10 / ln 10
} // namespace

Settings Engine::settingsFor (int model, const float* params, double ratio) const
{
    const Model& M = models[std::clamp (model, 0, modelCount - 1)];
    auto coef = [this] (double ms) { return 1.0 - std::exp (-1.0 / (std::max (ms, 0.001) * 0.001 * sampleRate)); };

    Settings s;
    s.model = &M;
    s.index = (int) (&M - models);
    s.aA = coef (std::max (M.minAttack, (double) params[attIndex] * M.attack));
    if (M.feedback)
        s.aA = std::min (s.aA, 1.6 / ratio);
    const bool autoRel = params[autoRelIndex] > 0.5f;
    const double relMs = (double) params[relIndex] * M.release * (autoRel ? 0.3 + 1.7 * mem : 1.0);
    s.aR = coef (M.twoStage ? 0.35 * relMs : relMs);
    s.aRslow = coef ((4.0 + 8.0 * mem) * relMs);
    s.amount = M.amount;
    s.rt = M.amount > 0.0 ? std::sqrt (M.amount) : 1.0;
    return s;
}

Settings Engine::rampSettings (Variant& v, const float* params, double ratio) const
{
    Settings s = settingsFor (v.model, params, ratio);
    const float att = params[attIndex], rel = params[relIndex], autoRel = params[autoRelIndex];
    // A value that is not a number never compares equal, so it counts as changed.
    const bool moved = v.model != v.lastModel || ! (att == v.lastAtt) || ! (rel == v.lastRel) || ! (autoRel == v.lastAutoRel);
    const double aA = s.aA, aR = s.aR, aRslow = s.aRslow;
    if (moved)
    {
        if (v.prevA >= 0.0)
        {
            s.aA = v.prevA;
            s.dA = aA - v.prevA;
        }
        if (v.prevR >= 0.0)
        {
            s.aR = v.prevR;
            s.dR = aR - v.prevR;
        }
        if (v.prevRslow >= 0.0)
        {
            s.aRslow = v.prevRslow;
            s.dRslow = aRslow - v.prevRslow;
        }
    }
    v.prevA = aA;
    v.prevR = aR;
    v.prevRslow = aRslow;
    v.lastModel = v.model;
    v.lastAtt = att;
    v.lastRel = rel;
    v.lastAutoRel = autoRel;
    return s;
}

Engine::Out Engine::stepVariant (Variant& v, const Settings& s, double xl, double xr, const Step& k) noexcept
{
    const Model& M = *s.model;
    const int di = (dpos - v.look) & delayMask;
    const int mi = (dpos - v.look - (v.colour ? COLOUR_LATENCY : 0)) & delayMask;
    const double dl = delay[0][(size_t) di], dr = delay[1][(size_t) di];
    const double ml = delay[0][(size_t) mi], mr = delay[1][(size_t) mi];

    const double a = s.aA + s.dA * k.t;
    const double r = s.aR + s.dR * k.t;
    const double rs = s.aRslow + s.dRslow * k.t;
    const double knee = std::max (k.knee, M.minKnee);
    const double x[2] = { xl, xr };
    double key[2];

    for (int c = 0; c < 2; ++c)
    {
        Channel& C = v.ch[c];
        double in = M.feedback ? C.prevOut : x[c];
        if (k.scOn)
        {
            const double y = sc[0] * in + C.z1;
            C.z1 = sc[1] * in - sc[3] * y + C.z2;
            C.z2 = sc[2] * in - sc[4] * y;
            in = y;
        }
        key[c] = in;
        C.ms += (in * in - C.ms) * k.aRms;

        const double level = M.rms ? dbPerNeper * std::log (C.ms + 1e-12) : LN * std::log (std::abs (in) + 1e-6);
        const double o = over (level - k.threshold, knee);
        double gt;
        if (M.feedback)
        {
            gt = std::max (-k.range, -o * (k.ratio - 1.0));
        }
        else
        {
            const double ratio = M.progressive ? 1.0 + (k.ratio - 1.0) * (1.0 - std::exp (-o / 10.0)) : k.ratio;
            gt = std::max (-k.range, -o * (1.0 - 1.0 / ratio));
        }

        if (v.look > 0)
        {
            // Hold the deepest reduction of the last look + 1 samples: a sliding minimum.
            while (C.qt > C.qh && C.qv[(size_t) ((C.qt - 1) & Channel::queueMask)] >= gt)
                --C.qt;
            C.qv[(size_t) (C.qt & Channel::queueMask)] = gt;
            C.qi[(size_t) (C.qt & Channel::queueMask)] = tick;
            ++C.qt;
            while (C.qi[(size_t) (C.qh & Channel::queueMask)] < tick - v.look)
                ++C.qh;
            gt = C.qv[(size_t) (C.qh & Channel::queueMask)];
        }

        C.g += (gt - C.g) * (gt < C.g ? a : r);
        C.gSlow += (gt - C.gSlow) * (gt < C.gSlow ? a : rs);
    }

    Channel& L = v.ch[0];
    Channel& R = v.ch[1];
    double ga = M.twoStage ? 0.55 * L.g + 0.45 * L.gSlow : L.g;
    double gb = M.twoStage ? 0.55 * R.g + 0.45 * R.gSlow : R.g;
    const double both = std::min (ga, gb);
    ga += k.linkAmount * (both - ga);
    gb += k.linkAmount * (both - gb);

    double yl = dl * std::exp (ga / LN);
    double yr = dr * std::exp (gb / LN);
    L.prevOut = xl * std::exp (L.g / LN);
    R.prevOut = xr * std::exp (R.g / LN);

    if (v.colour)
        colourStage (v, s, yl, yr, both);

    Out out;
    out.l = ml + k.wet * (yl * k.level - ml);
    out.r = mr + k.wet * (yr * k.level - mr);
    if (k.listen > 0.0)
    {
        out.l += k.listen * (key[0] - out.l);
        out.r += k.listen * (key[1] - out.r);
    }
    out.both = both;
    return out;
}

void Engine::colourStage (Variant& v, const Settings& s, double& yl, double& yr, double both) noexcept
{
    const int rd = (v.cp - COLOUR_LATENCY) & (Channel::colourRing - 1);
    double* y[2] = { &yl, &yr };
    const double evenAmount = s.amount * (0.4 + 0.6 * std::min (1.0, -both / 10.0));

    for (int c = 0; c < 2; ++c)
    {
        Channel& C = v.ch[c];
        const double sound = *y[c];
        const double waited = C.cy[rd];
        C.cy[v.cp] = sound;

        if (s.model->colour == 1)
        {
            const double rt = s.rt;
            auto& unit = C.odd;
            const double added = C.os.step (sound, [&unit, rt] (double u) { return unit.flat (rt * u, oddCut, oddCutAD); });
            *y[c] = waited + added / rt;
        }
        else
        {
            auto& unit = C.even;
            const double e = evenAmount * C.os.step (sound, [&unit] (double u) { return unit.flat (u, square, squareAD); });
            C.dc = dcA * (C.dc + e - C.dcx);
            C.dcx = e;
            *y[c] = waited + C.dc;
        }
    }
    v.cp = (v.cp + 1) & (Channel::colourRing - 1);
}

void Engine::clearChannel (Channel& c) noexcept
{
    c.g = c.gSlow = c.ms = c.z1 = c.z2 = c.prevOut = c.dc = c.dcx = 0.0;
    std::fill (c.qv.begin(), c.qv.end(), 0.0);
    std::fill (c.qi.begin(), c.qi.end(), (int64_t) 0);
    c.qh = c.qt = 0;
    c.os.reset();
    c.odd.clear();
    c.even.clear();
    std::fill (std::begin (c.cy), std::end (c.cy), 0.0);
}

void Engine::copyChannel (Channel& to, const Channel& from) noexcept
{
    to.g = from.g;
    to.gSlow = from.gSlow;
    to.ms = from.ms;
    to.z1 = from.z1;
    to.z2 = from.z2;
    to.prevOut = from.prevOut;
    to.dc = from.dc;
    to.dcx = from.dcx;
    std::copy (from.qv.begin(), from.qv.end(), to.qv.begin());
    std::copy (from.qi.begin(), from.qi.end(), to.qi.begin());
    to.qh = from.qh;
    to.qt = from.qt;
    to.os = from.os;
    to.odd = from.odd;
    to.even = from.even;
    std::copy (std::begin (from.cy), std::end (from.cy), std::begin (to.cy));
}

void Engine::prepareVariant (Variant& v, const Settings& s, double linkAmount) noexcept
{
    for (auto& c : v.ch)
    {
        c.os.reset();
        c.odd.clear();
        c.even.clear();
        std::fill (std::begin (c.cy), std::end (c.cy), 0.0);
        c.dc = c.dcx = 0.0;
    }
    if (! v.colour)
        return;

    // Run the colour stage over the recent past so that it starts as if it had been running.
    const bool two = s.model->twoStage;
    double ga = two ? 0.55 * v.ch[0].g + 0.45 * v.ch[0].gSlow : v.ch[0].g;
    double gb = two ? 0.55 * v.ch[1].g + 0.45 * v.ch[1].gSlow : v.ch[1].g;
    const double both = std::min (ga, gb);
    ga += linkAmount * (both - ga);
    gb += linkAmount * (both - gb);
    const double ea = std::exp (ga / LN), eb = std::exp (gb / LN);
    for (int i = 0; i < 256; ++i)
    {
        const int idx = (dpos + i - v.look - 256) & delayMask;
        double yl = delay[0][(size_t) idx] * ea;
        double yr = delay[1][(size_t) idx] * eb;
        colourStage (v, s, yl, yr, both);
    }
}

} // namespace comp
