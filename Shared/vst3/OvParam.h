#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ov
{

/** One parameter's description: the product's host parameters and every module layout. */
struct ParamSpec
{
    enum Kind : int32_t { kindNumber = 0, kindChoice = 1, kindToggle = 2 };
    enum Scale : int32_t { fromUnit = 0, linear = 1, logarithmic = 2, time = 3, decibel = 4 };

    juce::String id;
    juce::String name;
    int32_t kind = kindNumber;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    juce::StringArray choices;
    juce::String unit;
    int32_t scale = fromUnit;

    static ParamSpec number (const juce::String& id, const juce::String& name, float min, float max, float def,
                                 const juce::String& unit = {});
    static ParamSpec toggle (const juce::String& id, const juce::String& name, bool def);
    static ParamSpec choice (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                                 int defaultIndex);

    /** The effective scaling code (1 linear, 2 logarithmic, 3 time, 4 decibel). */
    int32_t scaleMode() const;

    /** Host-facing conversions, shared by the host parameters and the tests. */
    float toNormalised (float v) const;
    float fromNormalised (float x) const;
    float snap (float v) const;
    juce::String valueToText (float v) const;
    float textToValue (const juce::String& text) const;

    /** A value that is not finite becomes the default; otherwise clamped to the range. */
    float sanitise (float v) const;
    /** A value that is not finite becomes the default; a finite one stays as it is. */
    float orDefault (float v) const noexcept { return std::isfinite (v) ? v : def; }
};

/** A parameter array read through its layout, so that a value that is not finite reads as its
    default: out[i] = layout[i].sanitise (raw[i]) for every spec, or, for an engine that takes
    finite numbers as they come (`clampToRange` false), layout[i].orDefault (raw[i]). For the
    engines' audio threads. */
void sanitiseAll (const std::vector<ParamSpec>& layout, const float* raw, float* out, bool clampToRange = true) noexcept;

/** A toggle's value read as on: above one half. */
inline bool on (float v) noexcept
{
    return v > 0.5f;
}

/** A choice's value rounded to the nearest entry and held to 0..top; 0 for one that is not finite. */
inline int choiceOf (float v, int top) noexcept
{
    if (! std::isfinite (v))
        return 0;
    return (int) std::clamp (std::lround (v), 0L, (long) top);
}

/** A copy of a spec with an explicit scaling code in place of the one its unit implies. */
inline ParamSpec scaled (ParamSpec p, int32_t scale)
{
    p.scale = scale;
    return p;
}

/** One row of a module's parameter table, standing for the ParamSpec it makes: `{ id, name, min, max,
    default, unit, scale }` a number (the unit and the scaling code may be left out; fromUnit
    lets the unit decide), `{ id, name, { entries... }, default index }` a choice and
    `{ id, name, default }` a toggle. */
struct ParamRow
{
    ParamRow (const juce::String& id, const juce::String& name, float min, float max, float def,
              const juce::String& unit = {}, int32_t scale = ParamSpec::fromUnit);
    ParamRow (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex);
    ParamRow (const juce::String& id, const juce::String& name, bool def);

    ParamSpec spec;
};

/** The rows of what the effect frame mixes, levels and bypasses, alike in every module that
    shows them this way: "mix" MIX 0..100 % (linear), "out" OUTPUT -24..24 dB and "bypass". */
ParamRow mixRow (float def);
ParamRow outputRow (float def = 0.0f);
ParamRow bypassRow();
/** The rows of two settings several modules share: "tempo" TEMPO 40..240 BPM (default 120),
    the tempo a module follows when not synced to the host, and "link" STEREO LINK 0..100 %
    (default 100), how far a detector's sides are one. */
ParamRow tempoRow();
ParamRow stereoLinkRow();
/** A share in percent, 0..100 % (linear), the commonest row of the tables: depths, sizes, amounts. */
ParamRow percentRow (const juce::String& id, const juce::String& name, float def);
/** The rows of settings several modules name alike, each module giving its own range and default:
    "freq" FREQUENCY, "lowcut" LOW CUT and "highcut" HIGH CUT in Hz (logarithmic), "release"
    RELEASE and "look" LOOKAHEAD in ms (time); and "sync" Sync, off, following the host's tempo. */
ParamRow frequencyRow (float min, float max, float def);
ParamRow lowCutRow (float min, float max, float def);
ParamRow highCutRow (float min, float max, float def);
ParamRow releaseRow (float min, float max, float def);
ParamRow lookaheadRow (float min, float max, float def);
ParamRow syncRow();

/** A layout written as a table of rows, in row order. */
std::vector<ParamSpec> layoutOf (std::initializer_list<ParamRow> rows);

/** The default value of every spec of a layout, in layout order. */
inline std::vector<float> defaultsOf (const std::vector<ParamSpec>& layout)
{
    std::vector<float> values;
    values.reserve (layout.size());
    for (const auto& spec : layout)
        values.push_back (spec.def);
    return values;
}

/** Mends texts whose UTF-8 bytes were read one byte per character. */
juce::String repairUtf8 (const juce::String& text);

} // namespace ov
