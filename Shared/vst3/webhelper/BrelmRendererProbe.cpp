/*
 * Forks a child that tries EGL on X11 and then on Mesa's surfaceless platform, and reads its
 * verdict back over a pipe. The verdict is one digit for success or failure, followed by the
 * renderer's name or the reason there is none. The parent polls against a deadline, kills a child
 * that overruns it, and reaps the child before turning timeout, exit status or answer into one
 * RendererProbe.
 */
#include "BrelmRendererProbe.h"
#include "OvWebWire.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brelm
{

namespace
{
// Matches whole words in a space-separated list, so EGL_EXT_platform_x11 is not found inside a
// longer name that starts the same way. A null list counts as empty.
bool hasWord (const char* list, const char* word)
{
    if (list == nullptr)
        return false;
    const size_t n = std::strlen (word);
    for (const char* at = std::strstr (list, word); at != nullptr; at = std::strstr (at + 1, word))
        if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == 0))
            return true;
    return false;
}

// Nothing made here is released on any path: the child that runs this ends soon after.
RendererProbe onPlatform (EGLenum platform, void* native)
{
    EGLDisplay d = eglGetPlatformDisplay (platform, native, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || eglInitialize (d, &major, &minor) != EGL_TRUE)
        return { false, "no EGL display" };
    if (eglBindAPI (EGL_OPENGL_ES_API) != EGL_TRUE)
        return { false, "no OpenGL ES" };

    const bool surfaceless = hasWord (eglQueryString (d, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // A surface type of 0 asks for no particular surface; leaving the attribute out would ask for
    // window support, its default.
    const EGLint configWanted[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no match, so the count is checked too.
    if (eglChooseConfig (d, configWanted, &config, 1, &count) != EGL_TRUE || count < 1)
        return { false, "no EGL configuration" };

    const EGLint contextWanted[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLContext context = eglCreateContext (d, config, EGL_NO_CONTEXT, contextWanted);
    if (context == EGL_NO_CONTEXT)
        return { false, "no context" };

    EGLSurface surface = EGL_NO_SURFACE;
    if (! surfaceless)
    {
        const EGLint size[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        surface = eglCreatePbufferSurface (d, config, size);
        if (surface == EGL_NO_SURFACE)
            return { false, "no surface" };
    }
    if (eglMakeCurrent (d, surface, surface, context) != EGL_TRUE)
        return { false, "no current context" };

    const auto* renderer = reinterpret_cast<const char*> (glGetString (GL_RENDERER));
    return { true, renderer != nullptr ? renderer : "" };
}

RendererProbe probeHere()
{
    const char* platforms = eglQueryString (EGL_NO_DISPLAY, EGL_EXTENSIONS);
    RendererProbe found { false, "no EGL platform" };
    if (hasWord (platforms, "EGL_KHR_platform_x11") || hasWord (platforms, "EGL_EXT_platform_x11"))
        if (Display* x = XOpenDisplay (nullptr))
            found = onPlatform (EGL_PLATFORM_X11_KHR, x);
    // The second try replaces the result only when it works, so a failure keeps the reason from
    // X11.
    if (! found.ok && hasWord (platforms, "EGL_MESA_platform_surfaceless"))
    {
        auto other = onPlatform (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        if (other.ok)
            found = other;
    }
    return found;
}

} // namespace

RendererProbe probeRenderer (int timeoutMs)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return { false, "no pipe" };

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return { false, "no process" };
    }
    if (child == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        ::close (fds[0]);
        const auto r = probeHere();
        ov::wire::writeAll (fds[1], (r.ok ? "1" : "0") + r.text);
        ::_exit (0); // no clean-up of the driver: the process ends here
    }

    ::close (fds[1]);
    std::string answer;
    bool finished = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // End of file marks the answer as complete: the child exits after writing, and the parent's
    // own write end is already closed. The time left is worked out anew each round, so interrupted
    // calls don't extend the deadline.
    while (! finished)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p { fds[0], POLLIN, 0 };
        const int ready = ::poll (&p, 1, (int) left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        const auto n = ::read (fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            finished = true;
        else
            answer.append (buffer, (size_t) n);
    }
    ::close (fds[0]);

    int status = 0;
    if (! finished)
        ::kill (child, SIGKILL);
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // Checked before the signal, since a child killed above for its lateness would otherwise be
    // reported as a crash.
    if (! finished)
        return { false, "the probe took too long" };
    if (WIFSIGNALED (status))
        return { false, "the probe crashed (signal " + std::to_string (WTERMSIG (status)) + ")" };
    if (answer.empty())
        return { false, "the probe said nothing" };
    // For example, 1llvmpipe becomes ok with the text llvmpipe; an empty answer was ruled out
    // above.
    return { answer[0] == '1', answer.substr (1) };
}

} // namespace brelm
