// Engines that stop computing on silence: each sleeps once what it holds has died away, wakes on
// the first sample that is not silent, and sounds as the same engine that never sleeps.

#include "StereoRun.h"
#include "Signals.h"
#include "OvParam.h"
#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"
#include "dynamics/DeessEngine.h"
#include "dynamics/DeessLayout.h"
#include "dynamics/GateEngine.h"
#include "dynamics/GateLayout.h"
#include "dynamics/LimitEngine.h"
#include "dynamics/LimitLayout.h"
#include "space/DelayEngine.h"
#include "space/DelayLayout.h"
#include "space/DenoiseEngine.h"
#include "space/DenoiseLayout.h"
#include "space/FxboardEngine.h"
#include "space/FxboardLayout.h"
#include "tone/AfilterEngine.h"
#include "tone/AfilterLayout.h"
#include "tone/EqEngine.h"
#include "tone/EqLayout.h"
#include "tone/SatEngine.h"
#include "tone/SatLayout.h"
#include "tone/TapeEngine.h"
#include "tone/TapeLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
/** One engine under test: how to make it, its parameters, a change of a control that glides,
    and its sleep switch and state. */
struct Sleeper
{
    const char* name;
    std::function<std::unique_ptr<ov::Engine>()> make;
    std::vector<float> params;
    std::function<void (std::vector<float>&)> change;
    std::function<void (ov::Engine&, bool)> allow;
    std::function<bool (ov::Engine&)> asleep;
};

template <typename E>
Sleeper sleeper (const char* name, std::vector<float> params, std::function<void (std::vector<float>&)> change)
{
    return { name, [] { return std::make_unique<E>(); }, std::move (params), std::move (change),
             [] (ov::Engine& e, bool a) { dynamic_cast<E&> (e).allowSleep (a); },
             [] (ov::Engine& e) { return dynamic_cast<E&> (e).isAsleep(); } };
}

std::vector<Sleeper> sleepers()
{
    auto eq = ov::defaultsOf (quarl::fullLayout());
    eq[quarl::lmgainIndex] = 6.0f;
    eq[quarl::lconIndex] = 1.0f;
    eq[quarl::lcfreqIndex] = 80.0f;
    eq[quarl::hconIndex] = 1.0f;
    eq[quarl::hcfreqIndex] = 9000.0f;
    auto satDrive = ov::defaultsOf (sat::fullLayout());
    satDrive[sat::driveIndex] = 24.0f;
    // The strip's limiter runs with the full defaults; the driven one limits hard, with a long
    // look-ahead, true peak, the transient clipper and the channels half linked.
    auto limitDriven = ov::defaultsOf (limit::fullLayout());
    limitDriven[limit::gainIndex] = 18.0f;
    limitDriven[limit::lookIndex] = 5.0f;
    limitDriven[limit::releaseIndex] = 400.0f;
    limitDriven[limit::styleIndex] = 1.0f;
    limitDriven[limit::linkIndex] = 50.0f;
    limitDriven[limit::tpIndex] = 1.0f;

    // The compressor: the strip's (Clean, auto gain); Vari-Mu with look-ahead, auto release, the
    // side-chain low cut and its colour; FET, a feedback circuit with colour, half linked.
    auto compLook = ov::defaultsOf (comp::fullLayout());
    compLook[comp::modelIndex] = 4.0f;
    compLook[comp::thrIndex] = -36.0f;
    compLook[comp::ratioIndex] = 8.0f;
    compLook[comp::lookIndex] = 5.0f;
    compLook[comp::autoRelIndex] = 1.0f;
    compLook[comp::scfIndex] = 120.0f;
    auto compFet = ov::defaultsOf (comp::fullLayout());
    compFet[comp::modelIndex] = 2.0f;
    compFet[comp::thrIndex] = -30.0f;
    compFet[comp::linkIndex] = 50.0f;
    compFet[comp::mixIndex] = 70.0f;

    // The tape: its defaults (hiss on, gated out two seconds into the silence); a worn cassette
    // with every noise, wide wobble, drop-outs, crosstalk and print-through; an over-biased
    // tube machine at 7.5 ips.
    auto tapeWorn = ov::defaultsOf (tape::fullLayout());
    tapeWorn[tape::machineIndex] = 3.0f;
    tapeWorn[tape::wowIndex] = 400.0f;
    tapeWorn[tape::flutterIndex] = 400.0f;
    tapeWorn[tape::widthIndex] = 100.0f;
    tapeWorn[tape::dropIndex] = 100.0f;
    tapeWorn[tape::hissIndex] = 30.0f;
    tapeWorn[tape::humIndex] = -40.0f;
    tapeWorn[tape::xtalkIndex] = -20.0f;
    tapeWorn[tape::printIndex] = -30.0f;
    auto tapeHot = ov::defaultsOf (tape::fullLayout());
    tapeHot[tape::biasIndex] = 200.0f;
    tapeHot[tape::machineIndex] = 2.0f;
    tapeHot[tape::speedIndex] = 0.0f;
    tapeHot[tape::inputIndex] = 18.0f;

    // Controls that glide: the EQ's output gain, the saturator's drive and tone, the limiter's
    // drive; the compressor's output, and its attack and release, which ramp from the last
    // coefficients.
    const auto eqOut = [] (std::vector<float>& p) { p[quarl::outputIndex] = -9.0f; };
    const auto satDriveTone = [] (std::vector<float>& p) {
        p[sat::driveIndex] += 6.0f;
        p[sat::toneIndex] = 40.0f;
    };
    const auto limitGain = [] (std::vector<float>& p) { p[limit::gainIndex] -= 4.0f; };
    const auto compTimes = [] (std::vector<float>& p) {
        p[comp::outIndex] = -6.0f;
        p[comp::attIndex] *= 3.0f;
        p[comp::relIndex] *= 0.5f;
    };
    // The delay in each flavour, with repeats that die away within the silence: the tape with
    // its wow, flutter and wander; Digital in ping-pong with its LFO; Diffuse synced, ducking;
    // Analog in Dual. Its time and feedback change in the silence: the heads move while asleep.
    const auto delayWith = [] (float flavour, float mode, float timeMs, float feedback) {
        auto p = ov::defaultsOf (delay::fullLayout());
        p[delay::flavourIndex] = flavour;
        p[delay::modeIndex] = mode;
        p[delay::timeIndex] = timeMs;
        p[delay::feedbackIndex] = feedback;
        return p;
    };
    auto delayPingPong = delayWith (0.0f, 1.0f, 200.0f, 35.0f);
    delayPingPong[delay::moddepthIndex] = 40.0f;
    delayPingPong[delay::modrateIndex] = 3.0f;
    auto delaySynced = delayWith (3.0f, 0.0f, 380.0f, 40.0f);
    delaySynced[delay::syncIndex] = 1.0f;
    delaySynced[delay::divIndex] = 5.0f;
    delaySynced[delay::duckIndex] = 50.0f;
    auto delayDual = delayWith (2.0f, 2.0f, 90.0f, 30.0f);
    delayDual[delay::spreadIndex] = 50.0f;
    delayDual[delay::widthIndex] = 150.0f;
    const auto delayTime = [] (std::vector<float>& p) {
        p[delay::timeIndex] *= 1.5f;
        p[delay::feedbackIndex] += 10.0f;
    };
    // The gate: shut on silence, an expander resting at the reduction silence asks for, a
    // ducker open with both key filters and no look-ahead, and one listening to its key.
    auto gateExpander = ov::defaultsOf (gate::fullLayout());
    gateExpander[gate::modeIndex] = 1.0f;
    gateExpander[gate::ratioIndex] = 4.0f;
    gateExpander[gate::holdIndex] = 200.0f;
    gateExpander[gate::lookIndex] = 5.0f;
    auto gateDuck = ov::defaultsOf (gate::fullLayout());
    gateDuck[gate::modeIndex] = 2.0f;
    gateDuck[gate::keyhpIndex] = 300.0f;
    gateDuck[gate::keylpIndex] = 6000.0f;
    gateDuck[gate::lookIndex] = 0.0f;
    gateDuck[gate::linkIndex] = 40.0f;
    auto gateListen = ov::defaultsOf (gate::fullLayout());
    gateListen[gate::listenIndex] = 1.0f;
    gateListen[gate::mixIndex] = 50.0f;
    gateListen[gate::keyhpIndex] = 1000.0f;
    // The de-esser: the strip's, and a dynamic bell reading absolute levels with a slow release
    // and no look-ahead.
    auto deessBell = ov::defaultsOf (deess::fullLayout());
    deessBell[deess::modeIndex] = 2.0f;
    deessBell[deess::detectIndex] = 1.0f;
    deessBell[deess::lookIndex] = 0.0f;
    deessBell[deess::relIndex] = 200.0f;
    deessBell[deess::rangeIndex] = 20.0f;
    // The denoiser: its defaults (no profile, so it tracks the floor), and the fast window
    // tracking without smoothing, its floor tilted.
    auto denoiseFast = ov::defaultsOf (denoise::fullLayout());
    denoiseFast[denoise::modeIndex] = 1.0f;
    denoiseFast[denoise::qualityIndex] = 0.0f;
    denoiseFast[denoise::smoothingIndex] = 0.0f;
    denoiseFast[denoise::tiltIndex] = 40.0f;

    // RANGE glides and a new threshold engages the gate's smoother; the ducker's key filter
    // glides; the de-esser's design glides with its threshold; the denoiser's floors change.
    const auto gateRange = [] (std::vector<float>& p) {
        p[gate::rangeIndex] = 20.0f;
        p[gate::thresholdIndex] -= 6.0f;
    };
    const auto gateKey = [] (std::vector<float>& p) { p[gate::keyhpIndex] = 1200.0f; };
    const auto deessMove = [] (std::vector<float>& p) {
        p[deess::freqIndex] = 9000.0f;
        p[deess::thrIndex] -= 6.0f;
    };
    const auto denoiseFloor = [] (std::vector<float>& p) {
        p[denoise::reductionIndex] = 25.0f;
        p[denoise::tiltIndex] = -30.0f;
    };

    // The auto filter: its defaults (a free sine); the ladder, driven and resonant, on a stereo
    // sample-and-hold LFO synced to the tempo with the envelope moving the cutoff and a slow
    // release that still falls while it sleeps; Bite, high-pass at full resonance, on a fast drift.
    auto afLadder = ov::defaultsOf (afilter::fullLayout());
    afLadder[afilter::circuitIndex] = 1.0f;
    afLadder[afilter::resIndex] = 90.0f;
    afLadder[afilter::driveIndex] = 40.0f;
    afLadder[afilter::amountIndex] = 3.0f;
    afLadder[afilter::releaseIndex] = 2000.0f;
    afLadder[afilter::shapeIndex] = 5.0f;
    afLadder[afilter::phaseIndex] = 90.0f;
    afLadder[afilter::syncIndex] = 1.0f;
    afLadder[afilter::divIndex] = 5.0f;
    auto afBite = ov::defaultsOf (afilter::fullLayout());
    afBite[afilter::circuitIndex] = 2.0f;
    afBite[afilter::typeIndex] = 1.0f;
    afBite[afilter::slopeIndex] = 0.0f;
    afBite[afilter::resIndex] = 100.0f;
    afBite[afilter::driveIndex] = 60.0f;
    afBite[afilter::shapeIndex] = 6.0f;
    afBite[afilter::rateIndex] = 7.0f;
    const auto afMove = [] (std::vector<float>& p) {
        p[afilter::freqIndex] *= 2.0f;
        p[afilter::amountIndex] -= 2.0f;
        p[afilter::phaseIndex] = 20.0f;
    };

    // The FX board: its defaults (the chorus alone); every modulated effect on, synced, with the
    // vibrato's rise and the rotary fast; and the loops at their hardest with the rotary braking.
    // The change moves mixes and the rotary's microphones, and switches the vibrato over.
    auto fxAll = ov::defaultsOf (fxboard::fullLayout());
    for (int on : { fxboard::phOnIndex, fxboard::flOnIndex, fxboard::chOnIndex, fxboard::vbOnIndex, fxboard::trOnIndex,
                    fxboard::roOnIndex, fxboard::syncIndex })
        fxAll[(size_t) on] = 1.0f;
    fxAll[fxboard::chModeIndex] = 1.0f;
    fxAll[fxboard::vbRiseIndex] = 500.0f;
    fxAll[fxboard::trTypeIndex] = 1.0f;
    fxAll[fxboard::trShapeIndex] = 60.0f;
    fxAll[fxboard::roSpeedIndex] = 1.0f;
    auto fxHard = fxAll;
    fxHard[fxboard::syncIndex] = 0.0f;
    fxHard[fxboard::phStagesIndex] = 3.0f;
    fxHard[fxboard::phFeedbackIndex] = -95.0f;
    fxHard[fxboard::flFeedbackIndex] = 95.0f;
    fxHard[fxboard::flManualIndex] = 6.0f;
    fxHard[fxboard::chModeIndex] = 2.0f;
    fxHard[fxboard::trTypeIndex] = 2.0f;
    fxHard[fxboard::trShapeIndex] = 100.0f;
    fxHard[fxboard::roSpeedIndex] = 2.0f;
    const auto fxMove = [] (std::vector<float>& p) {
        p[fxboard::chMixIndex] = 80.0f;
        p[fxboard::phMixIndex] = 20.0f;
        p[fxboard::roDistIndex] = 90.0f;
        p[fxboard::vbOnIndex] = 1.0f - p[fxboard::vbOnIndex];
    };

    // The tape's input, saturation, bias (which redesigns its head) and wow.
    const auto tapeDrive = [] (std::vector<float>& p) {
        p[tape::inputIndex] += 6.0f;
        p[tape::satIndex] = 70.0f;
        p[tape::biasIndex] -= 30.0f;
        p[tape::wowIndex] += 50.0f;
    };
    // Both limiters fall asleep while their slow followers still come back up (over tens of
    // seconds), and wake while they do.
    return { sleeper<quarl::Engine> ("eq", eq, eqOut), sleeper<quarl::Engine> ("eq defaults", ov::defaultsOf (quarl::fullLayout()), eqOut),
             sleeper<sat::Engine> ("sat defaults", ov::defaultsOf (sat::fullLayout()), satDriveTone),
             sleeper<sat::Engine> ("sat driven", satDrive, satDriveTone),
             sleeper<limit::Engine> ("limit defaults", ov::defaultsOf (limit::fullLayout()), limitGain),
             sleeper<limit::Engine> ("limit driven", limitDriven, limitGain),
             sleeper<comp::Engine> ("comp defaults", ov::defaultsOf (comp::fullLayout()), compTimes),
             sleeper<comp::Engine> ("comp look-ahead", compLook, compTimes), sleeper<comp::Engine> ("comp feedback", compFet, compTimes),
             sleeper<delay::Engine> ("delay tape", delayWith (1.0f, 0.0f, 120.0f, 30.0f), delayTime),
             sleeper<delay::Engine> ("delay digital ping-pong", delayPingPong, delayTime),
             sleeper<delay::Engine> ("delay diffuse synced", delaySynced, delayTime),
             sleeper<delay::Engine> ("delay analog dual", delayDual, delayTime),
             sleeper<gate::Engine> ("gate defaults", ov::defaultsOf (gate::fullLayout()), gateRange),
             sleeper<gate::Engine> ("gate expander", gateExpander, gateRange), sleeper<gate::Engine> ("gate duck", gateDuck, gateKey),
             sleeper<gate::Engine> ("gate key listen", gateListen, gateRange),
             sleeper<deess::Engine> ("deess defaults", ov::defaultsOf (deess::fullLayout()), deessMove),
             sleeper<deess::Engine> ("deess bell", deessBell, deessMove),
             sleeper<denoise::Engine> ("denoise defaults", ov::defaultsOf (denoise::fullLayout()), denoiseFloor),
             sleeper<denoise::Engine> ("denoise fast", denoiseFast, denoiseFloor),
             sleeper<afilter::Engine> ("afilter defaults", ov::defaultsOf (afilter::fullLayout()), afMove),
             sleeper<afilter::Engine> ("afilter ladder", afLadder, afMove), sleeper<afilter::Engine> ("afilter bite", afBite, afMove),
             sleeper<fxboard::Engine> ("fxboard defaults", ov::defaultsOf (fxboard::fullLayout()), fxMove),
             sleeper<fxboard::Engine> ("fxboard all on", fxAll, fxMove), sleeper<fxboard::Engine> ("fxboard hard", fxHard, fxMove) ,
             sleeper<tape::Engine> ("tape defaults", ov::defaultsOf (tape::fullLayout()), tapeDrive),
             sleeper<tape::Engine> ("tape worn", tapeWorn, tapeDrive), sleeper<tape::Engine> ("tape over-biased", tapeHot, tapeDrive) };
}

testsig::Stereo silence (int n) { return { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) }; }
testsig::Stereo noise (int n, unsigned seed)
{
    return { testsig::noise (n, 0.3f, seed), testsig::noise (n, 0.3f, seed + 7) };
}

/** Runs the engine over the parts in turn, block by block; after each part, whether it was asleep. */
testsig::Stereo runParts (ov::Engine& e, const float* p, const std::vector<testsig::Stereo>& parts, int block,
                          const Sleeper& s, std::vector<bool>& asleepAfter)
{
    testsig::Stereo out;
    for (const auto& part : parts)
    {
        out.append (testsig::runEngine (e, p, part, block));
        asleepAfter.push_back (s.asleep (e));
    }
    return out;
}

double largestDifference (const testsig::Stereo& a, const testsig::Stereo& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max ({ d, (double) std::abs (a.l[i] - b.l[i]), (double) std::abs (a.r[i] - b.r[i]) });
    return d;
}
} // namespace

TEST (SleepOnSilence, SleepsOnceSettledWakesOnSoundAndSoundsAsNeverSleeping)
{
    for (double fs : { 44100.0, 96000.0 })
        for (int block : { 64, 512 })
            for (const auto& s : sleepers())
            {
                SCOPED_TRACE (std::string (s.name) + " at " + std::to_string ((int) fs) + " Hz, block " + std::to_string (block));
                const int second = (int) fs;
                // Sound, a long silence, a single click, a short silence, sound again.
                auto click = silence (second / 2);
                click.l[100] = 0.5f;
                const int quiet = 20 * second;
                const std::vector<testsig::Stereo> parts { noise (second, 3), silence (quiet), click, silence (second / 4),
                                                           noise (second, 5) };
                auto dozing = s.make(), awake = s.make();
                awake->prepare (fs, 512, 2);
                dozing->prepare (fs, 512, 2);
                s.allow (*awake, false);
                std::vector<bool> asleepAfter, neverAsleep;
                const auto slept = runParts (*dozing, s.params.data(), parts, block, s, asleepAfter);
                const auto plain = runParts (*awake, s.params.data(), parts, block, s, neverAsleep);

                EXPECT_TRUE (asleepAfter[1]) << "asleep after the long silence";
                EXPECT_FALSE (asleepAfter[4]) << "awake after the sound";
                for (bool a : neverAsleep)
                    EXPECT_FALSE (a);
                EXPECT_LE (largestDifference (slept, plain), 1e-6);
                EXPECT_GT (testsig::rms (slept.l.data() + second + quiet, second / 2), 0.0) << "the click is heard";
            }
}

TEST (SleepOnSilence, ANewValueWakesTheEngineSoItsGlidesRunOnAsWithoutSleep)
{
    for (const auto& s : sleepers())
    {
        SCOPED_TRACE (s.name);
        const double fs = 48000.0;
        auto dozing = s.make(), awake = s.make();
        awake->prepare (fs, 512, 2);
        dozing->prepare (fs, 512, 2);
        s.allow (*awake, false);
        auto changed = s.params;
        s.change (changed);
        testsig::Stereo slept, plain;
        std::vector<bool> asleep;
        for (auto* e : { dozing.get(), awake.get() })
        {
            auto& out = e == dozing.get() ? slept : plain;
            out.append (testsig::runEngine (*e, s.params.data(), noise (24000, 9)));
            out.append (testsig::runEngine (*e, s.params.data(), silence (20 * 48000)));
            asleep.push_back (s.asleep (*e));
            // The new value lands in silence; a few milliseconds later the sound comes back.
            out.append (testsig::runEngine (*e, changed.data(), silence (256)));
            out.append (testsig::runEngine (*e, changed.data(), noise (24000, 11)));
        }
        EXPECT_TRUE (asleep[0]);
        EXPECT_LE (largestDifference (slept, plain), 1e-6);
    }
}

TEST (SleepOnSilence, TheLimitersMeterKeepsItsClockAsleepAndReportsAsNeverSleeping)
{
    // The strip's limiter, and one whose gain comes back within a fraction of a second, so that
    // it sleeps while the short-term reading still falls.
    auto quick = ov::defaultsOf (limit::fullLayout());
    quick[limit::autoIndex] = 0.0f;
    quick[limit::releaseIndex] = 20.0f;
    const std::pair<const char*, std::vector<float>> cases[] = { { "defaults", ov::defaultsOf (limit::fullLayout()) },
                                                                 { "quick release", quick } };
    for (const auto& [name, params] : cases)
        for (int block : { 64, 512 })
        {
            SCOPED_TRACE (std::string (name) + ", block " + std::to_string (block));
            const int second = 48000;
            limit::Engine dozing, awake;
            dozing.prepare (48000.0, 512, 2);
            awake.prepare (48000.0, 512, 2);
            awake.allowSleep (false);
            const auto same = [&] (const char* when) {
                const auto a = testsig::reportOf (dozing), b = testsig::reportOf (awake);
                for (const char* key : { "lufsM", "lufsS", "lufsI", "gr", "clip", "tpk", "inLvl", "safety", "span" })
                    EXPECT_EQ ((double) a[key], (double) b[key]) << key << " " << when;
            };
            const auto both = [&] (const testsig::Stereo& in) {
                testsig::runEngine (dozing, params.data(), in, block);
                testsig::runEngine (awake, params.data(), in, block);
            };

            both (noise (4 * second, 3));
            same ("after the sound");
            bool slept = false;
            // Forty seconds of silence, half a second at a time, the gated reading restarted half way.
            for (int s = 0; s < 80; ++s)
            {
                if (s == 40)
                    for (auto* e : { &dozing, &awake })
                        e->message (juce::JSON::parse ("{\"type\": \"resetMeter\"}"));
                both (silence (second / 2));
                same ("in the silence");
                slept = slept || dozing.isAsleep();
                if (std::string (name) == "quick release" && s == 1)
                {
                    EXPECT_TRUE (dozing.isAsleep()) << "asleep within a second";
                }
            }
            EXPECT_TRUE (slept);
            EXPECT_TRUE (dozing.isAsleep());
            both (noise (second, 5));
            EXPECT_FALSE (dozing.isAsleep());
            same ("after waking");
            both (noise (second, 7));
            same ("a second later");
        }
}

TEST (SleepOnSilence, TheCompressorsMeterPacketsKeepComingAsleep)
{
    const auto params = ov::defaultsOf (comp::fullLayout());
    comp::Engine dozing, awake;
    dozing.prepare (48000.0, 512, 2);
    awake.prepare (48000.0, 512, 2);
    awake.allowSleep (false);
    const auto same = [&] {
        const auto a = testsig::reportOf (dozing)["post"], b = testsig::reportOf (awake)["post"];
        ASSERT_EQ (a.size(), b.size());
        EXPECT_GT (a.size(), 0) << "packets while asleep";
        for (int i = 0; i < a.size(); ++i)
            for (const char* key : { "inPk", "outPk", "gr", "span", "latency" })
                EXPECT_EQ ((double) a[i][key], (double) b[i][key]) << key;
    };
    for (auto* e : { &dozing, &awake })
        testsig::runEngine (*e, params.data(), noise (48000, 3), 512);
    same();
    for (int s = 0; s < 40; ++s)
    {
        for (auto* e : { &dozing, &awake })
            testsig::runEngine (*e, params.data(), silence (24000), 512);
        same();
    }
    EXPECT_TRUE (dozing.isAsleep());
}

namespace
{
/** An engine whose report runs on through its silences: what it reports, the messages the page
    sends it during a silence (by the half second they come in), and its settings. */
struct Reporter
{
    const char* name;
    Sleeper engine;
    std::vector<const char*> keys;
    std::vector<std::pair<int, juce::var>> messages;
    double rate = 48000.0;
};

juce::var pageMessage (const char* json) { return juce::JSON::parse (json); }

juce::var profileMessage (double levelDb)
{
    juce::Array<juce::var> db;
    for (int i = 0; i < 2049; ++i)
        db.add (levelDb);
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", "profile");
    o->setProperty ("fs", 48000.0);
    o->setProperty ("db", db);
    return juce::var (o);
}
} // namespace

TEST (SleepOnSilence, TheDynamicsAndTheDenoiserReportAsleepAsNeverSleepingAndTakeMessagesThere)
{
    const auto gateKeys = std::vector<const char*> { "red", "redMin", "key", "open", "flips", "ext", "span" };
    const auto deessKeys = std::vector<const char*> { "reduction", "det", "redL", "redR", "spec", "span" };
    const auto denoiseKeys =
        std::vector<const char*> { "reduction", "learning", "learnT", "prof", "auto", "size", "sIn", "sGain", "post", "span" };
    auto gateExpander = ov::defaultsOf (gate::fullLayout());
    gateExpander[gate::modeIndex] = 1.0f;
    auto deessAbsolute = ov::defaultsOf (deess::fullLayout());
    deessAbsolute[deess::detectIndex] = 1.0f;
    const auto sleeperOf = [] (const char* name, auto* kind, std::vector<float> p) {
        using E = std::remove_pointer_t<decltype (kind)>;
        return sleeper<E> (name, std::move (p), [] (std::vector<float>&) {});
    };
    const std::vector<Reporter> cases {
        { "gate", sleeperOf ("gate", (gate::Engine*) nullptr, ov::defaultsOf (gate::fullLayout())), gateKeys, {} },
        { "gate expander", sleeperOf ("gate expander", (gate::Engine*) nullptr, gateExpander), gateKeys, {} },
        // Listening switched on and over to the band while asleep: its glides run on.
        { "deess", sleeperOf ("deess", (deess::Engine*) nullptr, ov::defaultsOf (deess::fullLayout())), deessKeys,
          { { 20, pageMessage (R"({"type": "set", "k": "listen", "v": "cut"})") },
            { 30, pageMessage (R"({"type": "set", "k": "listen", "v": "band"})") } } },
        { "deess absolute", sleeperOf ("deess absolute", (deess::Engine*) nullptr, deessAbsolute), deessKeys, {} },
        // A learn of nothing but silence, a profile installed and listening switched on, all asleep.
        { "denoise", sleeperOf ("denoise", (denoise::Engine*) nullptr, ov::defaultsOf (denoise::fullLayout())), denoiseKeys,
          { { 10, pageMessage (R"({"type": "set", "k": "learn", "v": true})") },
            { 14, pageMessage (R"({"type": "set", "k": "learn", "v": false})") },
            { 20, profileMessage (-90.0) },
            { 26, pageMessage (R"({"type": "set", "k": "listen", "v": true})") } } },
        // Above 140 kHz a window's work is spread over the hop after it, and a learn starts and
        // ends where a window is taken.
        { "denoise at 192 kHz", sleeperOf ("denoise", (denoise::Engine*) nullptr, ov::defaultsOf (denoise::fullLayout())),
          denoiseKeys,
          { { 10, pageMessage (R"({"type": "set", "k": "learn", "v": true})") },
            { 14, pageMessage (R"({"type": "set", "k": "learn", "v": false})") } },
          192000.0 },
    };

    for (const auto& c : cases)
        for (int block : { 64, 512 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            const int second = (int) c.rate;
            auto dozing = c.engine.make(), awake = c.engine.make();
            for (auto* e : { dozing.get(), awake.get() })
                e->prepare (c.rate, 512, 2);
            c.engine.allow (*awake, false);
            const float* p = c.engine.params.data();
            const auto same = [&] (const char* when) {
                for (auto* e : { dozing.get(), awake.get() })
                    e->idle (p);
                const auto a = testsig::reportOf (*dozing), b = testsig::reportOf (*awake);
                for (const char* key : c.keys)
                    EXPECT_EQ (juce::JSON::toString (a[key], true), juce::JSON::toString (b[key], true)) << key << " " << when;
            };
            testsig::Stereo slept, plain;
            const auto both = [&] (const testsig::Stereo& in) {
                slept.append (testsig::runEngine (*dozing, p, in, block));
                plain.append (testsig::runEngine (*awake, p, in, block));
            };

            both (noise (second, 3));
            same ("after the sound");
            bool wasAsleep = false;
            // Twenty seconds of silence, half a second at a time, the page's messages among them.
            for (int s = 0; s < 40; ++s)
            {
                for (const auto& [at, msg] : c.messages)
                    if (at == s)
                        for (auto* e : { dozing.get(), awake.get() })
                            e->message (msg);
                both (silence (second / 2));
                same ("in the silence");
                wasAsleep = wasAsleep || c.engine.asleep (*dozing);
            }
            EXPECT_TRUE (wasAsleep);
            EXPECT_TRUE (c.engine.asleep (*dozing)) << "asleep at the end of the silence";
            both (noise (second, 5));
            EXPECT_FALSE (c.engine.asleep (*dozing));
            same ("after waking");
            EXPECT_LE (largestDifference (slept, plain), 1e-6);
        }
}
