// The denoiser's saved profile text: arbitrary text where the engine restores its noise profile.
// A text that is not a profile (wrong token count or tag) leaves no profile; one with a rate or a
// level out of range changes nothing; an accepted one saves back as a text that loads as itself.

#include "FuzzSupport.h"
#include "space/DenoiseEngine.h"
#include "space/DenoiseProfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
denoise::Engine& prepared()
{
    fuzz::model(); // JUCE's runtime
    auto* made = new denoise::Engine();
    made->prepare (48000.0, 512, 2);
    return *made;
}

/** The profile held before every input that looks like one. */
juce::String baseline()
{
    juce::String s ("ovprof1 44100.00");
    for (int i = 0; i < 2049; ++i)
        s << " " << juce::String (-70.0 - (i % 97) * 0.25, 2);
    return s;
}

FUZZ_UNTRACED bool isProfileShaped (const juce::String& text)
{
    const char* s = text.toRawUTF8();
    int tokens = *s != 0 ? 1 : 0;
    for (const char* c = s; *c != 0; ++c)
        tokens += *c == ' ' ? 1 : 0;
    return tokens == 2051 && std::strncmp (s, "ovprof1 ", 8) == 0;
}

/** A saved text as the format says: the tag, a rate in range, 2049 levels in range, each with two
    decimals, one space between. When it is, sound takes what tells profiles apart for listening:
    the rate and the lowest and highest levels, to a decibel. */
FUZZ_UNTRACED bool isWellFormed (const juce::String& text, juce::String& sound)
{
    const char* p = text.toRawUTF8();
    if (std::strncmp (p, "ovprof1 ", 8) != 0)
        return false;
    p += 8;
    double rate = 0.0, lo = 1e9, hi = -1e9;
    for (int i = 0; i <= denoise::profilePoints; ++i)
    {
        const char* end = p;
        while (*end != 0 && *end != ' ')
            ++end;
        const bool last = i == denoise::profilePoints;
        if (last != (*end == 0))
            return false;
        const auto length = (int) (end - p);
        const char* dot = static_cast<const char*> (std::memchr (p, '.', (size_t) length));
        if (length < 4 || dot != end - 3 || std::memchr (p, 'e', (size_t) length) != nullptr || std::memchr (p, 'E', (size_t) length) != nullptr)
            return false;
        char* stop = nullptr;
        const double v = std::strtod (p, &stop);
        if (stop != end)
            return false;
        if (i == 0)
        {
            if (! (v >= 8000.0 && v <= 768000.0))
                return false;
            rate = v;
        }
        else
        {
            if (! (v >= -200.0 && v <= 60.0))
                return false;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
        p = end + (last ? 0 : 1);
    }
    sound = juce::String (rate, 2) + " " + juce::String (juce::roundToInt (lo)) + " " + juce::String (juce::roundToInt (hi));
    return true;
}

void play (denoise::Engine& e)
{
    juce::AudioBuffer<float> b (2, 512);
    const float params[] = { 12, 4, 50, 120, 0, 100, 0, 0, 1, 0 };
    juce::Random r (7);
    for (int k = 0; k < 8; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                b.setSample (ch, i, r.nextFloat() * 0.2f - 0.1f);
        ov::HostInfo h;
        e.process (b, params, &h);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    fuzz::fail ("the denoiser let a broken sample out");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    static const juce::String held = baseline();
    // Two engines. One holds a profile whenever an input starts, its saved text always known
    // (the baseline at first, then the last profile accepted), for texts that look like a
    // profile. The other takes all other texts, which must leave no profile whatever it held: it
    // holds the baseline profile on the first input and every 16th after it, and no profile
    // otherwise (reading the baseline costs more than most inputs).
    static juce::String current = held;
    static denoise::Engine& holder = [] () -> denoise::Engine& {
        auto& e = prepared();
        e.loadExtra (held);
        if (! fuzz::sameText (e.saveExtra(), held))
            fuzz::fail ("the baseline profile does not save as itself", held, e.saveExtra());
        play (e);
        return e;
    }();
    static denoise::Engine& other = prepared();
    static long others = 0;

    if (! isProfileShaped (text))
    {
        if (others++ % 16 == 0)
            other.loadExtra (held);
        other.loadExtra (text);
        const auto after = other.saveExtra();
        if (after.isNotEmpty())
            fuzz::fail ("a text that is not a profile left a profile held", text, after);
        return 0;
    }

    holder.loadExtra (text);
    const auto after = holder.saveExtra();
    if (fuzz::sameText (after, current))
        return 0; // refused, or the profile held already: nothing changed
    juce::String sound;
    if (! isWellFormed (after, sound))
        fuzz::fail ("an accepted profile saves as a malformed text", text, after);
    current = after;
    if (fuzz::firstTime (after))
    {
        holder.loadExtra (after);
        const auto again = holder.saveExtra();
        if (! fuzz::sameText (again, after))
            fuzz::fail ("a saved profile does not load back as itself", after, again);
        if (fuzz::firstTime (sound))
            play (holder);
    }
    return 0;
}
