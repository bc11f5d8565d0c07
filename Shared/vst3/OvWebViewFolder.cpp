/*
 * Derives a separate browser data folder for each host program from the running executable's path
 * and the environment. It only builds paths and creates nothing.
 */
#include "OvWebViewFolder.h"

#include <cstdlib>

namespace ov
{

juce::String webViewHostPart (const juce::String& executablePath)
{
    auto name = executablePath.fromLastOccurrenceOf ("/", false, false);
    // Only the last dot ends the name: "a.b.exe" becomes "a.b", then "ab" below.
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);

    // The c < 128 test is needed because isLetterOrDigit also accepts letters beyond ASCII. A name
    // with neither letters nor digits gives an empty string.
    juce::String out;
    for (auto c : name)
        if (out.length() < 40 && c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
            out += juce::String::charToString (c);
    return out;
}

juce::File webViewDataFolder (const juce::File& base, const juce::String& executablePath)
{
    return base.getChildFile ("Orvell").getChildFile ("WebView").getChildFile (webViewHostPart (executablePath) + "-a0dpi");
}

juce::File webViewDataFolder()
{
    juce::File base;
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (xdg);
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local").getChildFile ("share");

    const auto exe = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    return webViewDataFolder (base, exe);
}

} // namespace ov
