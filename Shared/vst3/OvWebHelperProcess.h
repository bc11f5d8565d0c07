#pragma once

#include "OvWebWire.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ov
{

/** The browser helper program as a child process: started with posix_spawn, spoken to over
    two pipes. Frames from the helper reach `onFrame` on the message thread; `onGone` follows
    when the helper has ended (crash, exit or a broken stream). Writes never block the caller:
    a writer thread sends them. Ending this object ends the helper. */
class WebHelperProcess : private juce::AsyncUpdater
{
public:
    WebHelperProcess();
    ~WebHelperProcess() override;

    struct Launch
    {
        juce::File program;
        unsigned long socketWindow = 0;
        juce::File userDataFolder;
        juce::String background; // "#rrggbb"
    };

    /** Starts the helper; false when it can't be started. */
    bool start (const Launch& launch);
    bool isRunning() const noexcept { return pid > 0 && ! gone; }
    int processId() const noexcept { return pid; }

    void send (wire::Frame frame);

    std::function<void (const wire::Frame&)> onFrame;
    std::function<void()> onGone;

    /** The helper program beside the module (plug-in library or program) this code lives in. */
    static juce::File findProgram();
    static constexpr const char* programName = "brelm-webview";

private:
    void handleAsyncUpdate() override;
    void readLoop();
    void writeLoop();
    void stop();

    int pid = -1;
    int toHelper = -1, fromHelper = -1;
    bool gone = false;

    std::thread reader, writer;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> outgoing;
    std::deque<wire::Frame> incoming;
    bool ended = false, stopping = false;
};

} // namespace ov
