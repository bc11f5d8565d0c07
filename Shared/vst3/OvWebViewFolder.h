#pragma once

#include <juce_core/juce_core.h>

namespace ov
{

/** The host part of the browser's data folder: the executable's file name without folder and
    extension, ASCII letters and digits only, at most 40 characters ("My-Host 2.exe" -> "MyHost2"). */
juce::String webViewHostPart (const juce::String& executablePath);

/** base/Orvell/WebView/<host part>-a0dpi. X11 has no per-process scaling mode, so the scaling
    part is always "a0dpi". */
juce::File webViewDataFolder (const juce::File& base, const juce::String& executablePath);

/** The folder for this process: under XDG_DATA_HOME when set (absolute), else ~/.local/share. */
juce::File webViewDataFolder();

} // namespace ov
