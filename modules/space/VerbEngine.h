#pragma once

#include "OvFxProcessor.h"
#include "VerbDecay.h"
#include "VerbFlavour.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

// The per-sample work of the feed, the diffusion and the feedback loop is written as plain runs
// over memory and the loop's lines side by side; on processors that have them these also get a
// build for wider vector registers, chosen once at load time. The feed and the diffusion allow no
// fused multiply-add, so every build gives the same samples there; the loop's filters do use it
// where the processor has it, which moves their samples by rounding only (far below 1e-9), and
// on AVX-512 processors run eight lines to a register, with the twice as many registers holding
// their state.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__)
    #define VERB_WIDE __attribute__ ((target_clones ("avx2", "default")))
    #define VERB_FUSED __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
    #define VERB_WIDE
    #define VERB_FUSED
#endif

namespace verb
{

/** How close the reverb's glides come to their targets before landing on them. */
constexpr double glideSnap = 1e-6;

/** cur moved toward target by the share k of the distance, but at least `least` and at most
    `most`; the target itself once within `least`. A delay so slides like a tape changing speed and
    always arrives. */
double slew (double cur, double target, double k, double least, double most);

/** The last argument of a costly function and its value. */
struct Kept
{
    double arg = std::numeric_limits<double>::quiet_NaN();
    double value = 0.0;
};

/** Five coefficients (b0, b1, b2, a1, a2) of a second-order Butterworth high-pass or low-pass. */
void cut (double* c, bool high, double f, double fs);

/** The algorithmic reverb: a pre-delay line with early reflections, all-pass diffusion and a
    sixteen-line feedback loop through a Hadamard matrix whose lines decay at one rate at every
    frequency; five flavours, each its own build. No latency. */
class Engine : public ov::fx::Processor
{
public:
    Engine();
    ~Engine() override;

    double tailSeconds (const float* p) override;

protected:
    void start() override;
    void reset() override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;

private:
    void configure (int index, bool soft);
    void clear (bool keepInput);
    void lengths (double size);
    void chunk (double* left, double* right, int n);
    VERB_WIDE double feed (const double* left, const double* right, int n, bool snapped, double kS, double least,
                           double most, double in0, double inS);
    VERB_WIDE void diffuse (int n, bool snapped, double k20);
    VERB_WIDE double loop (int n, bool snapped, double k20, double kS, double least, double most, double rt,
                           bool hold);
    VERB_FUSED double lines (int off, int m, bool gliding);
    VERB_WIDE void finish (double* left, double* right, int n, bool snapped, double k20, double rt, double norm,
                           double fade0, double fade1, double in0, double inS);
    void publish();
    /** (MODULATION / 100)^1.5, the shape of both modulation depths. */
    double modShape();

    /** Floats from one loop line to the next in `buf`: a cache line more than a line's length,
        so that the sixteen lines' write positions do not all fall on one cache set. */
    size_t lineStride() const { return (size_t) LL + 16; }

    const Flavour* F = nullptr;
    int flav = -1;

    int RL = 256, rm = 255, rw = 0;
    int AL = 256, am = 255, aw = 0;
    int LL = 256, lm = 255, lw = 0;
    int WL = 256, wm = 255, ww = 0;

    int nT = 0;
    int apLen[12] {};
    int eI[20] {}, eS[20] {};

    std::vector<float> ringL, ringR, apb, buf, wbL, wbR;

    double Lt[16] {}, Lc[16] {}, Dc[16] {}, De[16] {}, dD[16] {}, ph[16] {}, rate[16] {}, apz[16] {}, s[16] {};
    double cL[16] {}, cR[16] {}, bL[16] {}, bR[16] {};

    double eT[20] {}, eC[20] {}, eP[20] {}, eE[20] {}, eD[20] {}, eG[20] {};

    double cLo[5] {}, cHi[5] {}, dLo[5] {}, dHi[5] {}, cT[5] {};
    double zLo[4] {}, zHi[4] {};
    double wz[2] {};
    double lc = 20.0, hc = 20000.0;

    // Loop filters, value by value with the sixteen lines side by side (value v of line j at
    // v × 16 + j): b0, b1, b2, a1, a2 of the high-shelf sections, the same of the low-shelf
    // sections, and the gain; now, step per sample, at the chunk's end. Section states likewise:
    // (section × 2 + state) × 16 + line.
    double cf[16 * 11] {}, cfS[16 * 11] {}, cfE[16 * 11] {};
    double zH[16 * 3 * 2] {}, zL[16 * 2 * 2] {};

    double mLen[16] {}, m0[16] {}, m1[16] {}, m2[16] {};
    double mQ[16] {};      // each line's share of the energy a unit of input leaves in the loop, for its cached length
    double mC[16 * 11] {}; // the filter values the cached amounts give, laid out as cf
    bool arrived = false;  // cf has reached mC: every value's glide has ended
    double mRt = -1.0, mHr = -1.0, mBs = -1.0;
    Kept keptK20, keptKS, keptKF, keptHr, keptMod; // the chunk's rates and settings' shapes
    bool mHold = false;

    ShelfPlan P;

    double fL[256] {}, fR[256] {}, eL[256] {}, eR[256] {}, tL[256] {}, tR[256] {};

    double pdC = 0.0, lateC = 0.0, lateT = 0.0, fP = 0.0;
    double depth = 0.0, wdep = 0.0, wph = 0.0, wdL = 0.0, wdR = 0.0;
    double tg = 0.0;
    double inG = -1.0;
    double dg = 0.0;
    double wid = 1.0;
    double fade = 1.0;
    double sumWet = 0.0, sumIn = 0.0;
    double rtNow = 2.2;
    double sizeFor = -1e9;
    double act = 0.0;

    int cnt = 0, quiet = 0;
    bool asleep = false, snap = false;

    std::atomic<float> repWet { 0.0f }, repInp { 0.0f }, repCount { 1.0f }, repRt { 2.2f };
    std::atomic<uint8_t> repHold { 0 };
    std::atomic<uint8_t> resetSums { 0 };
};

} // namespace verb
