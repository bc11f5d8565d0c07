/*
 * Builds parameter descriptions and converts values between plain units, the host's 0..1 position
 * and text. scaleMode settles the effective scale and curveOf turns it into a curve, which
 * toNormalised and fromNormalised both use so that they undo each other. Input that is not finite
 * is replaced by the default in these conversions. The row functions make ready specs which
 * layoutOf gathers into a layout. repairUtf8 stands apart and works on text alone.
 */
#include "OvParam.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace ov
{

ParamSpec ParamSpec::number (const juce::String& id, const juce::String& name, float min, float max, float def,
                             const juce::String& unit)
{
    // The values follow the declaration order of ParamSpec's fields, so reordering those fields
    // means changing this list and the two below.
    return { id, name, kindNumber, min, max, def, {}, unit, fromUnit };
}

ParamSpec ParamSpec::toggle (const juce::String& id, const juce::String& name, bool def)
{
    return { id, name, kindToggle, 0.0f, 1.0f, def ? 1.0f : 0.0f, {}, {}, fromUnit };
}

ParamSpec ParamSpec::choice (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                             int defaultIndex)
{
    // Three entries give 0..2. The floor of 1 keeps max above min for a list of one entry or none,
    // which toNormalised would otherwise report as 0 throughout.
    const float top = (float) juce::jmax (1, choices.size() - 1);
    return { id, name, kindChoice, 0.0f, top, (float) defaultIndex, choices, {}, fromUnit };
}

ParamRow::ParamRow (const juce::String& id, const juce::String& name, float min, float max, float def,
                    const juce::String& unit, int32_t scale)
    : spec (scaled (ParamSpec::number (id, name, min, max, def, unit), scale))
{
}

ParamRow::ParamRow (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                    int defaultIndex)
    : spec (ParamSpec::choice (id, name, choices, defaultIndex))
{
}

ParamRow::ParamRow (const juce::String& id, const juce::String& name, bool def) : spec (ParamSpec::toggle (id, name, def))
{
}

ParamRow mixRow (float def)
{
    return { "mix", "MIX", 0.0f, 100.0f, def, "%", ParamSpec::linear };
}

ParamRow outputRow (float def)
{
    // Decibel rows use a straight curve, so 0 dB sits at (0 + 24) / 48 = 0.5 of the host's range.
    return { "out", "OUTPUT", -24.0f, 24.0f, def, "dB", ParamSpec::decibel };
}

ParamRow bypassRow()
{
    return { "bypass", "Bypass", false };
}

ParamRow tempoRow()
{
    return { "tempo", "TEMPO", 40.0f, 240.0f, 120.0f, "BPM", ParamSpec::linear };
}

ParamRow stereoLinkRow()
{
    return { "link", "STEREO LINK", 0.0f, 100.0f, 100.0f, "%", ParamSpec::linear };
}

ParamRow percentRow (const juce::String& id, const juce::String& name, float def)
{
    return { id, name, 0.0f, 100.0f, def, "%", ParamSpec::linear };
}

ParamRow frequencyRow (float min, float max, float def)
{
    // min must be above 0 here and in the two cut rows, or scaleMode falls back to linear.
    return { "freq", "FREQUENCY", min, max, def, "Hz", ParamSpec::logarithmic };
}

ParamRow lowCutRow (float min, float max, float def)
{
    return { "lowcut", "LOW CUT", min, max, def, "Hz", ParamSpec::logarithmic };
}

ParamRow highCutRow (float min, float max, float def)
{
    return { "highcut", "HIGH CUT", min, max, def, "Hz", ParamSpec::logarithmic };
}

ParamRow releaseRow (float min, float max, float def)
{
    // The range picks the curve for a time row: logarithmic when min is above 0, square when it is
    // 0.
    return { "release", "RELEASE", min, max, def, "ms", ParamSpec::time };
}

ParamRow lookaheadRow (float min, float max, float def)
{
    return { "look", "LOOKAHEAD", min, max, def, "ms", ParamSpec::time };
}

ParamRow syncRow()
{
    return { "sync", "Sync", false };
}

std::vector<ParamSpec> layoutOf (std::initializer_list<ParamRow> rows)
{
    std::vector<ParamSpec> layout;
    // Row order becomes parameter order, and with it the index used to address values in parameter
    // arrays.
    layout.reserve (rows.size());
    for (const auto& row : rows)
        layout.push_back (row.spec);
    return layout;
}

int32_t ParamSpec::scaleMode() const
{
    int32_t mode = scale;
    if (mode == fromUnit)
    {
        // The unit is consulted only when no explicit scale was given; case and outer spaces do
        // not matter.
        const auto u = unit.trim().toLowerCase();
        if (u == "hz" || u == "khz")
            mode = logarithmic;
        else if (u == "ms" || u == "s" || u == "sec")
            mode = time;
        else if (u == "db")
            mode = decibel;
        else
            mode = linear;
    }
    // A logarithmic curve divides by min and takes a logarithm, so both ends must be positive.
    // Written as a negated test, it also catches limits that are not numbers.
    if (mode == logarithmic && ! (0.0f < min && min < max))
        mode = linear;
    // Toggles, choices and empty ranges are linear whatever scale they carry.
    if (kind != kindNumber || ! (max > min))
        mode = linear;
    return mode;
}

namespace
{
/** The decimal number at the start of a text: sign, digits, fraction, exponent; 0 when none. */
double leadingNumber (const juce::String& t)
{
    // The number's extent is found by hand, so strtod sees only plain decimal text: "-3.5e2hz"
    // passes "-3.5e2" and gives -350, while "0x1f" passes "0". The terminating zero stops each
    // scan.
    const auto* s = t.toRawUTF8();
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    const auto digitsFrom = [&] (size_t k) { while (s[k] >= '0' && s[k] <= '9') ++k; return k; };
    auto j = digitsFrom (i);
    bool any = j > i;
    if (s[j] == '.')
    {
        const auto k = digitsFrom (j + 1);
        // Digits on either side of the point are enough: ".5" and "5." count, "." alone does not.
        any = any || k > j + 1;
        j = k;
    }
    if (! any)
        return 0.0;
    if (s[j] == 'e' || s[j] == 'E')
    {
        auto k = j + 1;
        if (s[k] == '+' || s[k] == '-')
            ++k;
        const auto m = digitsFrom (k);
        // An exponent without digits is left out, so "2e" reads as 2.
        if (m > k)
            j = m;
    }
    return std::strtod (std::string (s, j).c_str(), nullptr);
}

enum class Curve { straight, log, square };

Curve curveOf (const ParamSpec& p)
{
    const auto mode = p.scaleMode();
    // Time ranges that start at 0 cannot use a logarithm and take the square curve, which also
    // gives short times more travel.
    if (mode == ParamSpec::logarithmic || (mode == ParamSpec::time && p.min > 0.0f))
        return Curve::log;
    if (mode == ParamSpec::time)
        return Curve::square;
    return Curve::straight;
}
} // namespace

// The curves are computed in double precision so that a value and its normalised form map back
// onto each other exactly in float: a restored state then saves the same bytes it was read from.
float ParamSpec::toNormalised (float value) const
{
    // An empty range has no position to compute, and the divisions below would be by zero.
    if (! (max > min))
        return 0.0f;
    if (! std::isfinite (value))
        value = def;
    const double lo = min, hi = max;
    const double v = juce::jlimit (lo, hi, (double) value);
    double x = (v - lo) / (hi - lo);
    switch (curveOf (*this))
    {
        // In 20..20000, 200 gives log 10 / log 1000, about 0.333.
        case Curve::log: x = std::log (v / lo) / std::log (hi / lo); break;
        // In 0..100, 25 gives the root of 0.25, so 0.5; fromNormalised squares that back to 25.
        case Curve::square: x = std::sqrt ((v - lo) / (hi - lo)); break;
        case Curve::straight: break;
    }
    // Rounding may push a result slightly outside 0..1, hence the second clamp.
    return (float) juce::jlimit (0.0, 1.0, x);
}

float ParamSpec::fromNormalised (float normalised) const
{
    // A position that is not finite becomes that of the default, so the curve below still returns
    // the default.
    if (! std::isfinite (normalised))
        normalised = toNormalised (def);
    const double lo = min, hi = max;
    const double x = juce::jlimit (0.0, 1.0, (double) normalised);
    double v = lo + (hi - lo) * x;
    switch (curveOf (*this))
    {
        case Curve::log: v = lo * std::pow (hi / lo, x); break;
        case Curve::square: v = lo + (hi - lo) * x * x; break;
        case Curve::straight: break;
    }
    return (float) juce::jlimit (lo, hi, v);
}

float ParamSpec::snap (float v) const
{
    // No rounding to steps happens here: a choice of 1.4 stays 1.4, and choiceOf does the
    // rounding.
    return sanitise (v);
}

float ParamSpec::sanitise (float v) const
{
    v = orDefault (v);
    // When max lies below min there is no range to hold to, and the value passes unclamped.
    return max >= min ? juce::jlimit (min, max, v) : v;
}

void sanitiseAll (const std::vector<ParamSpec>& layout, const float* raw, float* out, bool clampToRange) noexcept
{
    // ParamSpec::sanitise spelled out, so that a block's reads of a whole layout make no calls.
    const ParamSpec* spec = layout.data();
    // raw and out must both hold this many floats. They may be the same array, as each value is
    // read before its own slot is written.
    const size_t count = layout.size();
    if (! clampToRange)
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = spec[i].orDefault (raw[i]);
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const ParamSpec& s = spec[i];
        const float v = s.orDefault (raw[i]);
        // The comparisons must stay in step with ParamSpec::sanitise, including the case of max
        // below min.
        out[i] = s.max >= s.min ? (v < s.min ? s.min : (s.max < v ? s.max : v)) : v;
    }
}

juce::String ParamSpec::valueToText (float v) const
{
    if (! std::isfinite (v))
        v = def;
    // The magnitude sets the decimals: 440.6 shows as "441", 12.34 as "12.3" and 0.5 as "0.50".
    // The unit is not added.
    const auto a = std::abs (v);
    if (a >= 100.0f)
        return juce::String ((int64_t) std::nearbyint (v)); // default rounding mode: halves to even
    if (a >= 10.0f)
        return juce::String (v, 1);
    return juce::String (v, 2);
}

float ParamSpec::textToValue (const juce::String& text) const
{
    const auto t = text.trim().toLowerCase();

    // Text that names a non-finite number ("nan", "inf", "-infinity") means the default.
    {
        // Signs go first so that "-inf" is caught too. Without this test leadingNumber would find
        // no digits and return 0 instead of the default.
        auto rest = t.trimCharactersAtStart ("+-");
        if (rest.startsWith ("nan") || rest.startsWith ("inf"))
            return sanitise (def);
    }

    double v = leadingNumber (t);
    // What is left after dropping digits, signs, separators and spaces is taken as the typed unit.
    const auto suffix = t.removeCharacters ("+-0123456789., ").trim();
    const auto u = unit.trim().toLowerCase();

    // A leading "k" means thousands in any unit, so "2.5 khz" gives 2500. The next two cases
    // convert between seconds and milliseconds: "2 s" gives 2000 in an ms parameter, "250 ms"
    // gives 0.25 in an s one.
    if (suffix.startsWith ("k"))
        v *= 1000.0;
    else if (u == "ms" && (suffix == "s" || suffix.startsWith ("sec")))
        v *= 1000.0;
    else if (u == "s" && suffix.startsWith ("ms"))
        v /= 1000.0;

    auto f = (float) v;
    // A number too large to represent, such as "1e999", becomes the default rather than max. Text
    // without a number is 0 at this point and is then clamped.
    if (! std::isfinite (f))
        f = def;
    return max >= min ? juce::jlimit (min, max, f) : f;
}

juce::String repairUtf8 (const juce::String& text)
{
    bool high = false;
    juce::MemoryBlock bytes;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // A character above 255 cannot be a single byte, so the text was not misread this way and
        // is returned as it is.
        if (c >= 256)
            return text;
        if (c >= 128)
            high = true;
        const auto b = (char) (uint8_t) c;
        bytes.append (&b, 1);
    }
    // Plain ASCII reads the same either way and needs no mending.
    if (! high)
        return text;

    // Validate the bytes as UTF-8 with sequences of at most four bytes.
    const auto* d = static_cast<const uint8_t*> (bytes.getData());
    const auto n = bytes.getSize();
    for (size_t i = 0; i < n;)
    {
        const auto b = d[i];
        int extra = 0;
        if (b < 0x80)
            extra = 0;
        else if ((b & 0xE0) == 0xC0 && b >= 0xC2)
            extra = 1;
        else if ((b & 0xF0) == 0xE0)
            extra = 2;
        else if ((b & 0xF8) == 0xF0 && b <= 0xF4)
            extra = 3;
        else
            return text;
        // A sequence cut off by the end of the text rejects the whole text, as does a follower
        // without the top bits 10 below.
        if (i + (size_t) extra >= n)
            return text;
        for (int k = 1; k <= extra; ++k)
            if ((d[i + (size_t) k] & 0xC0) != 0x80)
                return text;
        i += (size_t) extra + 1;
    }
    // Reached only when the whole text is accepted, so a text is mended entirely or not at all:
    // the characters 0xC3 0xA9 become the single character 0xE9.
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) n);
}

} // namespace ov
