// Which path the page's browser draws on: the renderer names Mesa's software OpenGL gives,
// real GPUs, no OpenGL at all, and the environment variable that forces either path.

#include "OvWebRendering.h"

#include <gtest/gtest.h>

namespace
{

using ov::rendering::Mode;
using ov::rendering::Path;

TEST (WebRendering, SoftwareRenderersAndMissingOpenGLTakeTheCpuPath)
{
    struct Case { bool probed; const char* renderer; Path path; };
    const Case cases[] = {
        { true, "llvmpipe (LLVM 15.0.6, 256 bits)", Path::cpu },
        { true, "softpipe", Path::cpu },
        { true, "Software Rasterizer", Path::cpu },
        { true, "Mesa swrast", Path::cpu },
        { true, "LLVMPIPE (LLVM 19.1.7, 128 bits)", Path::cpu },
        { true, "", Path::cpu },                                           // a context, but no name
        { false, "no EGL display", Path::cpu },
        { false, "the probe crashed (signal 11)", Path::cpu },
        { true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", Path::gpu },
        { true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Path::gpu },
        { true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Path::gpu },
        { true, "virgl (AMD Radeon RX 6600)", Path::gpu },
    };
    for (const auto& c : cases)
    {
        const auto choice = ov::rendering::choose (Mode::automatic, c.probed, c.renderer);
        EXPECT_EQ (choice.path, c.path) << c.renderer;
        EXPECT_FALSE (choice.reason.empty()) << c.renderer;
    }
    // The renderer's name is what the log and the editor see.
    EXPECT_EQ (ov::rendering::choose (Mode::automatic, true, "llvmpipe (LLVM 15)").reason, "llvmpipe (LLVM 15)");
}

TEST (WebRendering, TheVariableForcesEitherPath)
{
    struct Case { const char* value; Mode mode; };
    const Case cases[] = {
        { nullptr, Mode::automatic }, { "", Mode::automatic }, { "auto", Mode::automatic },
        { "cpu", Mode::cpu }, { "CPU", Mode::cpu }, { "gpu", Mode::gpu }, { "Gpu", Mode::gpu },
        { "opengl", Mode::unknown }, { "cpu ", Mode::unknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ov::rendering::parseMode (c.value), c.mode) << (c.value != nullptr ? c.value : "(unset)");

    // Forced, the renderer does not count either way.
    EXPECT_EQ (ov::rendering::choose (Mode::gpu, true, "llvmpipe").path, Path::gpu);
    EXPECT_EQ (ov::rendering::choose (Mode::gpu, false, "no EGL display").path, Path::gpu);
    EXPECT_EQ (ov::rendering::choose (Mode::cpu, true, "AMD Radeon RX 6600").path, Path::cpu);
}

} // namespace
