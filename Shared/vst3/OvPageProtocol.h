#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ov
{

class ShellProcessor;

/** The editor's half of the page's conversation: it takes the page's "ov" events and builds
    the "ovState" events the editor sends. It holds the gestures the page has begun and ends
    any still held when it goes. */
class PageProtocol
{
public:
    /** What the protocol needs of the window it lives in. */
    struct Window
    {
        virtual ~Window() = default;
        virtual bool hasPage() const = 0;
        virtual double fitScale() const = 0;
        /** The visible fraction of the page's width (1 until measured). */
        virtual double visibleFraction() const = 0;
        virtual void resizeToScale (double scale) = 0;
        /** Sends the state to the page; false when the page could not hear it (hidden, gone). */
        virtual bool emitState (const juce::var& state) = 0;
    };

    PageProtocol (ShellProcessor& processor, Window& window);
    ~PageProtocol();

    /** One "ov" payload from the page. */
    void handle (const juce::var& payload);

    /** The timer's part: a full update when a state was restored since the last full update
        reached the page, or the page has not yet heard the one that answers its "ready". */
    void tick();

    /** Sends one update, when the page is there and has said "ready"; true when it went out. */
    bool sendUpdate (bool full);

    /** The page is being loaded again: its gestures end, and nothing goes out until the new
        page says "ready". */
    void pageRestarting();

    /** The "ovState" object. Reading it takes the peak meter's value (it is reported once). */
    juce::var buildState (bool full);

    /** Ends every gesture the page still holds. */
    void releaseGestures();

    bool isReady() const noexcept { return ready; }
    const juce::StringArray& heldGestures() const noexcept { return grabbed; }

    static constexpr int maxIdLength = 64;

private:
    ShellProcessor& shell;
    Window& window;
    juce::StringArray grabbed;
    bool ready = false;
    bool fullOwed = false;
    int32_t lastStateCounter = -1;
};

} // namespace ov
