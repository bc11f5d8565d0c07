#include "CatalogText.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace brm
{

namespace
{
/** A quoted JavaScript string literal of UTF-8 text. */
std::string quoted (const juce::String& text, char quote)
{
    std::string out (1, quote);
    for (const char* s = text.toRawUTF8(); *s != 0; ++s)
    {
        const auto c = *s;
        if (c == quote || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if ((unsigned char) c < 0x20)
        {
            std::array<char, 8> esc {};
            std::snprintf (esc.data(), esc.size(), "\\x%02x", (unsigned) (unsigned char) c);
            out += esc.data();
        }
        else
        {
            out += c;
        }
    }
    out += quote;
    return out;
}

/** The shortest decimal text that reads back as the same float, never in exponent form. */
std::string number (float v)
{
    if (v == 0.0f)
        v = 0.0f; // no "-0"
    std::array<char, 64> buf {};
    const auto r = std::to_chars (buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
    return std::string (buf.data(), r.ptr);
}

const char* kindName (int32_t kind)
{
    switch (kind)
    {
        case ov::ParamSpec::kindChoice: return "choice";
        case ov::ParamSpec::kindToggle: return "toggle";
        default: return "number";
    }
}

/** Shown on a logarithmic scale: log scaling, or time scaling over a range that starts above 0. */
bool shownLog (const ov::ParamSpec& p)
{
    if (p.kind != ov::ParamSpec::kindNumber)
        return false;
    const auto mode = p.scaleMode();
    return mode == ov::ParamSpec::logarithmic || (mode == ov::ParamSpec::time && p.min > 0.0f);
}

std::string paramLine (const ov::ParamSpec& p)
{
    std::string line = "    { id: " + quoted (p.id, '\'') + ", name: " + quoted (p.name, '"') + ", kind: '"
                       + kindName (p.kind) + "', min: " + number (p.min) + ", max: " + number (p.max)
                       + ", def: " + number (p.def) + ", unit: " + quoted (p.unit, '"')
                       + ", log: " + (shownLog (p) ? "true" : "false");
    if (p.kind == ov::ParamSpec::kindChoice)
    {
        line += ", choices: [";
        for (int i = 0; i < p.choices.size(); ++i)
            line += (i > 0 ? ", " : "") + quoted (p.choices[i], '"');
        line += "]";
    }
    return line + " },\n";
}
} // namespace

std::string catalogText (const std::vector<ModuleSpec>& rows)
{
    std::string text = "// Verdane Brelm \xe2\x80\x94 the modules and their parameters, written by BrelmTest --catalog "
                       "from the plugin itself: do not edit.\n"
                       "window.BRM_CATALOG = [\n";
    for (const auto& row : rows)
    {
        text += "  { id: " + quoted (row.id, '\'') + ", name: " + quoted (row.name, '\'') + ", world: "
                + quoted (row.world, '\'') + ", params: [\n";
        for (const auto& p : row.params)
            text += paramLine (p);
        text += "  ] },\n";
    }
    return text + "];\n";
}

} // namespace brm
