#pragma once

// How the page's browser draws: on the GPU, as WebKit does by default, or all on the CPU. A
// software OpenGL (Mesa's llvmpipe, softpipe or swrast: a virtual machine, a remote desktop, a
// virtual display, a machine without GPU drivers) makes WebKit's GPU path cost several cores
// and crash; there, and where no OpenGL works at all, the CPU path is the one that works.
// BRELM_WEBVIEW_RENDERING forces a path ("cpu" or "gpu"; unset or "auto": decide from the
// renderer). Plain C++ only: the helper builds it too.

#include <string>
#include <string_view>

namespace ov::rendering
{

enum class Path { cpu, gpu };
enum class Mode { automatic, cpu, gpu, unknown };

/** The environment variable's value (null: unset). Letter case is ignored. */
Mode parseMode (const char* value);

/** True for the names Mesa's software renderers give as GL_RENDERER. */
bool isSoftwareRenderer (std::string_view renderer);

struct Choice
{
    Path path = Path::cpu;
    std::string reason; // for the log and the editor: the renderer, or why there is none
};

/** The path for a mode, given what probing found: the GL renderer's name, or, when no
    context could be made current, `probed` false and `renderer` saying why. */
Choice choose (Mode mode, bool probed, const std::string& renderer);

const char* name (Path p);

constexpr const char* environmentVariable = "BRELM_WEBVIEW_RENDERING";

} // namespace ov::rendering
