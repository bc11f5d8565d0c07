// The denoiser's saved profile text: arbitrary text where the engine restores its noise profile.
// A text that is not a profile (wrong token count or tag) leaves no profile; one with a rate or a
// level out of range changes nothing; an accepted one saves back as a text that loads as itself.

#include "FuzzSupport.h"
#include "space/DenoiseEngine.h"

#include <cmath>
#include <cstdlib>

namespace
{
denoise::Engine& engine()
{
    static denoise::Engine* e = [] {
        fuzz::shell(); // JUCE's runtime
        auto* made = new denoise::Engine();
        made->prepare (48000.0, 512, 2);
        return made;
    }();
    return *e;
}

/** A profile held before every input. */
juce::String baseline()
{
    juce::String s ("ovprof1 44100.00");
    for (int i = 0; i < 2049; ++i)
        s << " " << juce::String (-70.0 - (i % 97) * 0.25, 2);
    return s;
}

bool isProfileShaped (const juce::String& text)
{
    const std::string s = text.toStdString();
    int tokens = s.empty() ? 0 : 1;
    for (char c : s)
        tokens += c == ' ' ? 1 : 0;
    return tokens == 2051 && s.rfind ("ovprof1 ", 0) == 0;
}

/** A saved text as the format says: the tag, a rate in range, 2049 levels in range, two decimals. */
bool isWellFormed (const juce::String& text)
{
    auto tokens = juce::StringArray::fromTokens (text, " ", "");
    if (tokens.size() != 2051 || tokens[0] != "ovprof1")
        return false;
    for (int i = 1; i < tokens.size(); ++i)
    {
        const auto t = tokens[i];
        if (t.indexOfChar ('.') != t.length() - 3 || t.containsAnyOf ("eE"))
            return false;
        const double v = std::strtod (t.toRawUTF8(), nullptr);
        if (i == 1 ? ! (v >= 8000.0 && v <= 768000.0) : ! (v >= -200.0 && v <= 60.0))
            return false;
    }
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
    auto& e = engine();
    static const juce::String held = baseline();
    e.loadExtra (held);
    const auto before = e.saveExtra();
    if (before != held)
        fuzz::fail ("the baseline profile does not save as itself", held, before);

    e.loadExtra (text);
    const auto after = e.saveExtra();
    if (! isProfileShaped (text))
    {
        if (after.isNotEmpty())
            fuzz::fail ("a text that is not a profile left a profile held", text, after);
    }
    else if (after != before)
    {
        if (! isWellFormed (after))
            fuzz::fail ("an accepted profile saves as a malformed text", text, after);
        e.loadExtra (after);
        const auto again = e.saveExtra();
        if (again != after)
            fuzz::fail ("a saved profile does not load back as itself", after, again);
    }
    play (e);
    return 0;
}
