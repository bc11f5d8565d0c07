/*
 * Settles whether the page is drawn on the CPU or the GPU: a setting's text becomes a Mode, and
 * choose() turns it, with what probing found, into a path and a reason.
 */
#include "OvWebRendering.h"

#include <algorithm>
#include <cctype>

namespace ov::rendering
{

namespace
{
std::string lower (std::string_view s)
{
    std::string out (s);
    // std::tolower needs a value in unsigned char's range; a negative char would be undefined.
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return out;
}
} // namespace

Mode parseMode (const char* value)
{
    if (value == nullptr)
        return Mode::automatic;
    const auto v = lower (value);
    if (v.empty() || v == "auto")
        return Mode::automatic;
    if (v == "cpu")
        return Mode::cpu;
    if (v == "gpu")
        return Mode::gpu;
    return Mode::unknown;
}

bool isSoftwareRenderer (std::string_view renderer)
{
    const auto r = lower (renderer);
    for (const char* marker : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (r.find (marker) != std::string::npos)
            return true;
    return false;
}

// A forced mode wins before the probe is looked at. Mode::unknown is decided like automatic: a
// probed "llvmpipe" gives the CPU path, with that name as the reason.
Choice choose (Mode mode, bool probed, const std::string& renderer)
{
    if (mode == Mode::cpu)
        return { Path::cpu, "forced" };
    if (mode == Mode::gpu)
        return { Path::gpu, "forced" };
    if (! probed)
        return { Path::cpu, "no OpenGL: " + renderer };
    if (renderer.empty() || isSoftwareRenderer (renderer))
        return { Path::cpu, renderer.empty() ? std::string ("no renderer name") : renderer };
    return { Path::gpu, renderer };
}

const char* name (Path p)
{
    return p == Path::cpu ? "cpu" : "gpu";
}

} // namespace ov::rendering
