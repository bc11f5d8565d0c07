// What the denoiser does to sound: a tone in steady noise keeps its level while the noise drops
// by REDUCTION, the tracked floor follows a noise floor that moves, TILT spares the highs or the
// lows, listen plays what is taken away, and nothing comes out louder than it went in.

#include "DenoiseRig.h"

#include <gtest/gtest.h>

using namespace denoisetest;

namespace
{
constexpr double fs = 48000.0;
constexpr int lat = 2048;

/** Output over input power in [f0, f1) Hz (leaving out 200 Hz around `skip`), in dB, over the
    output's samples [from, to) against the input lined up with them. */
double bandGainDb (const Stereo& in, const Stereo& out, size_t from, size_t to, double f0, double f1,
                   double skip = -1.0)
{
    const auto so = spectrum (out.l, from, to);
    const auto si = spectrum (in.l, from - lat, to - lat);
    return dB (bandPower (so, fs, f0, f1, skip)) - dB (bandPower (si, fs, f0, f1, skip));
}
} // namespace

// A 1 kHz tone 30 dB and more above white or pink noise, the floor tracked by itself: after the
// tracker has watched 1.5 s, the noise between 300 Hz and 15 kHz comes out REDUCTION lower and
// the tone keeps its level.
TEST (DenoiseReduction, ToneKeepsItsLevelWhileNoiseDropsByTheSetAmount)
{
    struct Case
    {
        const char* noise;
        float reduction;
    };
    for (const Case c : { Case { "white", 6.0f }, Case { "white", 12.0f }, Case { "white", 24.0f },
                          Case { "pink", 12.0f }, Case { "pink", 24.0f } })
    {
        Rig rig;
        rig[denoise::modeIndex] = 1.0f;
        rig[denoise::reductionIndex] = c.reduction;
        const int n = (int) fs * 6;
        const auto noise = std::string (c.noise) == "white" ? white (n, 0.01) : pink (n, 0.01);
        const auto in = plusTone (noise, 1000.0, 0.3);
        const auto out = rig.run (in);
        const size_t from = (size_t) fs * 3, to = (size_t) n;
        EXPECT_NEAR (bandGainDb (in, out, from, to, 300.0, 15000.0, 1000.0), -c.reduction, 1.5)
            << c.noise << " " << c.reduction;
        const double tone = amplitudeAt (out.l, 1000.0, fs, from, to) / amplitudeAt (in.l, 1000.0, fs, from - lat, to - lat);
        EXPECT_NEAR (20.0 * std::log10 (tone), 0.0, 0.2) << c.noise << " " << c.reduction;
    }
}

// The noise floor steps up by 20 dB, then back down: within two seconds of each step the tracked
// floor has followed it and the noise is again REDUCTION lower.
TEST (DenoiseReduction, TrackedFloorFollowsAMovingNoiseFloor)
{
    Rig rig;
    rig[denoise::modeIndex] = 1.0f;
    const int part = (int) fs * 4;
    const auto in = join ({ white (part, 0.003, 1), white (part, 0.03, 2), white (part, 0.003, 3) });
    const auto out = rig.run (in);
    for (int k = 0; k < 3; ++k)
    {
        const size_t from = (size_t) (k * part) + (size_t) fs * 2, to = (size_t) ((k + 1) * part);
        EXPECT_NEAR (bandGainDb (in, out, from, to, 200.0, 16000.0), -12.0, 1.5) << k;
    }
    // A step up is let through (as signal) until the tracker has seen enough of it, never boosted.
    const size_t up = (size_t) part + lat;
    EXPECT_LT (power (out.l, up, up + 4096), power (in.l, up - lat, up - lat + 4096) * 1.05);
}

// TILT moves the floor along frequency: +100 % keeps the whole REDUCTION at 20 Hz (about 19 dB
// over 20-40 Hz) and spares 20 kHz, -100 % the reverse.
TEST (DenoiseReduction, TiltSparesTheHighsOrTheLows)
{
    for (float tilt : { 100.0f, -100.0f })
    {
        Rig rig;
        rig[denoise::modeIndex] = 1.0f;
        rig[denoise::reductionIndex] = 20.0f;
        rig[denoise::tiltIndex] = tilt;
        const int n = (int) fs * 5;
        const auto in = white (n, 0.01);
        const auto out = rig.run (in);
        const double low = bandGainDb (in, out, (size_t) fs * 3, (size_t) n, 20.0, 40.0);
        const double high = bandGainDb (in, out, (size_t) fs * 3, (size_t) n, 18000.0, 20000.0);
        if (tilt > 0.0f)
        {
            EXPECT_NEAR (low, -19.0, 1.5);
            EXPECT_GT (high, -2.0);
        }
        else
        {
            EXPECT_GT (low, -2.5);
            EXPECT_NEAR (high, -20.0, 1.5);
        }
    }
}

// With LISTEN on the output is what is taken away, at full mix whatever MIX says: the noise less
// its cleaned part, and hardly any of the tone; off again, it is the cleaned sound.
TEST (DenoiseReduction, ListenPlaysWhatIsTakenAway)
{
    Rig rig;
    rig[denoise::modeIndex] = 1.0f;
    rig[denoise::reductionIndex] = 20.0f;
    rig[denoise::mixIndex] = 30.0f;
    const int n = (int) fs * 4;
    const auto in = plusTone (white (n, 0.01), 1000.0, 0.3);
    rig.run (in);
    rig.set ("listen", true);
    const auto heard = rig.run (in);
    EXPECT_LT (amplitudeAt (heard.l, 1000.0, fs, 24000, (size_t) n), 0.3 * 0.03);
    EXPECT_NEAR (bandGainDb (in, heard, 24000, (size_t) n, 300.0, 15000.0, 1000.0), 20.0 * std::log10 (0.9), 1.0);

    rig.set ("listen", false);
    const auto back = rig.run (in);
    EXPECT_NEAR (amplitudeAt (back.l, 1000.0, fs, 24000, (size_t) n), 0.3, 0.01);
    // MIX at 30 % again: the noise is 30 % cleaned.
    const double mixed = 20.0 * std::log10 (0.7 + 0.3 * 0.1);
    EXPECT_NEAR (bandGainDb (in, back, 24000, (size_t) n, 300.0, 15000.0, 1000.0), mixed, 1.0);
}

// No frequency ever comes out louder than it went in, and no stretch of output is louder than the
// input around it, whatever the settings: on steady noise, noise bursts, clicks and a tone that
// starts and stops.
TEST (DenoiseReduction, NeverLouderThanTheInput)
{
    const int n = (int) fs * 4;
    Stereo bursts = white (n, 0.2, 9);
    for (size_t t = 0; t < bursts.size(); ++t)
    {
        const double gate = std::fmod ((double) t / fs, 0.4) < 0.1 ? 1.0 : 0.02;
        bursts.l[t] = (float) (bursts.l[t] * gate);
        bursts.r[t] = (float) (bursts.r[t] * gate);
    }
    Stereo clicks = white (n, 0.001, 10);
    for (size_t t = 1000; t < clicks.size(); t += 7919)
        clicks.l[t] = clicks.r[t] = 0.9f;
    Stereo tone = plusTone (white (n, 0.003, 11), 2000.0, 0.5);
    for (size_t t = 0; t < tone.size(); ++t)
        if (std::fmod ((double) t / fs, 0.5) > 0.25)
            tone.l[t] = tone.r[t] = (float) (tone.l[t] * 0.01);

    const std::pair<const char*, Stereo> signals[] = { { "noise", white (n, 0.05) }, { "bursts", bursts },
                                                       { "clicks", clicks }, { "tone", tone } };
    for (const auto& [name, in] : signals)
        for (int setting = 0; setting < 3; ++setting)
        {
            Rig rig;
            rig[denoise::modeIndex] = 1.0f;
            rig[denoise::reductionIndex] = 40.0f;
            if (setting >= 1)
                rig[denoise::smoothingIndex] = rig[denoise::releaseIndex] = 0.0f;
            if (setting == 2)
                rig[denoise::thresholdIndex] = -12.0f;
            const auto out = rig.run (in);
            const auto so = spectrum (out.l, lat, (size_t) n);
            const auto si = spectrum (in.l, 0, (size_t) n - lat);
            for (double f = 50.0; f < 20000.0; f *= 1.25)
                EXPECT_LT (dB (bandPower (so, fs, f, f * 1.25)), dB (bandPower (si, fs, f, f * 1.25)) + 0.5)
                    << name << " " << setting << " at " << f << " Hz";
            for (size_t at = 3 * lat; at + 2 * lat < (size_t) n; at += 512)
                ASSERT_LE (power (out.l, at, at + 512) * 512.0, power (in.l, at - 2 * lat, at + 512) * (512.0 + 2 * lat))
                    << name << " " << setting << " at " << at;
        }
}
