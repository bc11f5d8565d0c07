/*
 * Runs the browser helper as a child process and carries frames both ways over two pipes. start()
 * spawns it and two threads: send() queues encoded frames that the writer thread puts into one
 * pipe, while the reader thread decodes what comes from the other and has handleAsyncUpdate() hand
 * it to the callbacks. The two queues and the flags ended and stopping are shared under one mutex.
 * stop() takes it all down in a fixed order, from the destructor, and pid stays set until then.
 */
#include "OvWebHelperProcess.h"

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ov
{

namespace
{
constexpr int helperIn = 3, helperOut = 4; // the helper's ends, as it expects them

// Marks the descriptor as closed, so a second call does nothing; the host may have been given the
// same number again for something else.
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}
} // namespace

WebHelperProcess::WebHelperProcess() = default;

WebHelperProcess::~WebHelperProcess()
{
    stop();
}

juce::File WebHelperProcess::findProgram()
{
    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&WebHelperProcess::findProgram), &info) == 0 || info.dli_fname == nullptr)
        return {};

    // dladdr names the main program as it was started; /proc gives its real path.
    juce::File module (juce::String::fromUTF8 (info.dli_fname));
    if (! juce::File::isAbsolutePath (info.dli_fname) || ! module.existsAsFile())
        module = juce::File ("/proc/self/exe").getLinkedTarget();
    return module.getSiblingFile (programName);
}

bool WebHelperProcess::start (const Launch& launch)
{
    // pid stays set after the helper has died, so one object never runs a second helper; after a
    // failed start it is still -1 and another try is allowed.
    if (pid > 0 || ! launch.program.existsAsFile())
        return false;

    int down[2], up[2];
    if (::pipe2 (down, O_CLOEXEC) != 0)
        return false;
    if (::pipe2 (up, O_CLOEXEC) != 0)
    {
        ::close (down[0]);
        ::close (down[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // dup2 clears close-on-exec on the copies; everything else the host holds stays closed.
    posix_spawn_file_actions_adddup2 (&actions, down[0], helperIn);
    posix_spawn_file_actions_adddup2 (&actions, up[1], helperOut);
    posix_spawn_file_actions_addclosefrom_np (&actions, helperOut + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    // A child inherits the blocked signals of the spawning thread and the ignored ones of the
    // host; the helper starts with none blocked and all at their defaults.
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto program = launch.program.getFullPathName().toStdString();
    const auto parent = std::to_string ((long) ::getpid());
    const auto socket = std::to_string (launch.socketWindow);
    const auto data = launch.userDataFolder.getFullPathName().toStdString();
    const auto background = launch.background.toStdString();
    const char* args[] = { program.c_str(), "--parent", parent.c_str(), "--socket", socket.c_str(),
                           "--data", data.c_str(), "--background", background.c_str(), nullptr };

    pid_t child = -1;
    const int failed = ::posix_spawn (&child, program.c_str(), &actions, &attributes,
                                      const_cast<char* const*> (args), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The host gives up its copies of the helper's ends next: with up[1] still open here,
    // readLoop() would never see the end of the stream.
    posix_spawnattr_destroy (&attributes);
    ::close (down[0]);
    ::close (up[1]);

    if (failed != 0)
    {
        ::close (down[1]);
        ::close (up[0]);
        return false;
    }

    // Set before the threads start, since they read the descriptors without the lock.
    pid = child;
    toHelper = down[1];
    fromHelper = up[0];
    reader = std::thread ([this] { readLoop(); });
    writer = std::thread ([this] { writeLoop(); });
    return true;
}

void WebHelperProcess::send (wire::Frame frame)
{
    if (pid <= 0)
        return;
    {
        std::lock_guard<std::mutex> g (lock);
        if (stopping)
            return;
        outgoing.push_back (wire::encode (frame));
    }
    wake.notify_one();
}

void WebHelperProcess::readLoop()
{
    wire::Decoder decoder;
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (fromHelper, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        decoder.feed (buffer, (size_t) n);

        wire::Frame f;
        auto status = wire::Decoder::Step::needMore;
        bool any = false;
        while ((status = decoder.next (f)) == wire::Decoder::Step::frame)
        {
            std::lock_guard<std::mutex> g (lock);
            incoming.push_back (std::move (f));
            any = true;
        }
        if (any)
            triggerAsyncUpdate();
        if (status == wire::Decoder::Step::broken)
            break;
    }
    {
        // Set after the last frame is queued, so handleAsyncUpdate() delivers what came before the
        // end and only then calls onGone.
        std::lock_guard<std::mutex> g (lock);
        ended = true;
    }
    triggerAsyncUpdate();
}

void WebHelperProcess::writeLoop()
{
    // A helper that died must not take the host down with SIGPIPE: this thread gets EPIPE instead.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

    for (;;)
    {
        std::string bytes;
        {
            std::unique_lock<std::mutex> g (lock);
            wake.wait (g, [this] { return stopping || ! outgoing.empty(); });
            // Stopping with frames still queued goes on sending, so the "quit" that stop() adds
            // last is written after them.
            if (outgoing.empty())
                return;
            // Taken out under the lock but written without it: a full pipe can block the write,
            // and send() must not wait for that.
            bytes = std::move (outgoing.front());
            outgoing.pop_front();
        }
        if (! wire::writeAll (toHelper, bytes))
        {
            std::lock_guard<std::mutex> g (lock);
            outgoing.clear();
            stopping = true;
            return;
        }
    }
}

void WebHelperProcess::handleAsyncUpdate()
{
    // Swapped out so the callbacks run without the lock: a listener may call send(), which takes
    // the same mutex.
    std::deque<wire::Frame> frames;
    bool hasEnded = false;
    {
        std::lock_guard<std::mutex> g (lock);
        frames.swap (incoming);
        hasEnded = ended;
    }
    for (auto& f : frames)
        if (onFrame != nullptr && ! gone)
            onFrame (f);

    if (hasEnded && ! gone)
    {
        // Set first, so isRunning() is already false inside onGone and a later update can't call
        // it twice.
        gone = true;
        if (onGone != nullptr)
            onGone();
    }
}

void WebHelperProcess::stop()
{
    cancelPendingUpdate();
    if (pid <= 0)
        return;

    {
        std::lock_guard<std::mutex> g (lock);
        if (! stopping)
            outgoing.push_back (wire::encode ({ wire::Type::quit, {} }));
        stopping = true;
    }
    wake.notify_one();
    if (writer.joinable())
        writer.join();
    closeFd (toHelper); // the helper quits when its input ends, in case "quit" didn't reach it

    // Give it a moment to leave by itself, then insist.
    int status = 0;
    bool reaped = false;
    // 50 tries 4 ms apart: about 200 ms before SIGKILL.
    for (int i = 0; i < 50 && ! reaped; ++i)
    {
        const auto r = ::waitpid (pid, &status, WNOHANG);
        reaped = r == pid || (r < 0 && errno == ECHILD); // a host that ignores SIGCHLD reaps for us
        if (! reaped)
            ::usleep (4000);
    }
    if (! reaped)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    if (reader.joinable())
        reader.join(); // the pipe closes with the helper
    closeFd (fromHelper);
    pid = -1;
    // The reader posts an update as it ends; with that thread joined, this cancel removes the last
    // one that could still be waiting.
    cancelPendingUpdate();
}

} // namespace ov
