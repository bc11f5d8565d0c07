#pragma once

// Which OpenGL renderer WebKit would get here: EGL on the X display (or, without one that
// works, Mesa's surfaceless platform), a context made current, and its GL_RENDERER. A driver
// can crash or hang while it starts, so the probe runs in a child process of its own and is
// given up after a deadline: the helper itself never meets the driver.

#include <string>

namespace brelm
{

struct RendererProbe
{
    bool ok = false;  // a context was made current
    std::string text; // the renderer's name, or why there is none
};

/** Probes in a child process; call before any thread is started (before GTK). */
RendererProbe probeRenderer (int timeoutMs);

} // namespace brelm
