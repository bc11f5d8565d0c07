// The saved state block: arbitrary bytes from a host's project file.

#include "FuzzChecks.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;
    auto& p = fuzz::shell();
    fuzz::startClean();
    const auto before = fuzz::stateOf (p);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    const bool rejected = xml == nullptr || ! xml->hasTagName ("OVPLUGIN");
    const int restores = p.stateCounter.load();
    p.setStateInformation (data, (int) size);
    const auto after = fuzz::stateOf (p);

    if (rejected)
    {
        if (after != before)
            fuzz::fail ("a rejected state block changed the state", before.toBase64Encoding(), after.toBase64Encoding());
        if (p.stateCounter.load() != restores)
            fuzz::fail ("a rejected state block counted as a restore");
    }
    else
    {
        // What was restored saves as a proper block, and that block restores as itself.
        p.setStateInformation (after.getData(), (int) after.getSize());
        const auto again = fuzz::stateOf (p);
        if (again != after)
            fuzz::fail ("a restored state does not restore as itself", after.toString(), again.toString());
        fuzz::checkChain (fuzz::rack().saveExtra());
    }
    fuzz::playNoise (p);
    return 0;
}
