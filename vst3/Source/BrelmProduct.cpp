// What Verdane Brelm gives the shell: its page size, host parameters, bypass and engine.

#include "BrelmEngine.h"
#include "BrelmPageData.h"
#include "BrelmRegistry.h"
#include "OvProductDescriptor.h"
#include "OvShellProcessor.h"

namespace ov
{

void buildProductDescriptor (ProductDescriptor& d)
{
    d.width = 1240;
    d.height = 820;

    d.params.clear();
    // These four must stay first and in this order: the engine reads input, blend and output at
    // indices 0 to 2, and its module offsets start at rackParamCount, 4.
    d.params.push_back (ParamSpec::number ("in", "Input", -24.0f, 24.0f, 0.0f, "dB"));
    auto blend = ParamSpec::number ("blend", "Blend", 0.0f, 100.0f, 100.0f, "%");
    blend.scale = ParamSpec::linear;
    d.params.push_back (blend);
    d.params.push_back (ParamSpec::number ("out", "Output", -24.0f, 24.0f, 0.0f, "dB"));
    d.params.push_back (ParamSpec::toggle ("bypass", "Bypass", false));

    // Walks the registry in the same order as the engine's constructor, so that each module's
    // parameters land at its paramOffset.
    for (const auto& row : brm::moduleRegistry())
        for (auto spec : row.params)
        {
            // The prefix keeps ids apart: the EQ's "bypass" becomes "eq_bypass", beside the rack's
            // own "bypass".
            spec.id = juce::String (row.id) + "_" + spec.id;
            spec.name = juce::String (row.name) + " " + spec.name;
            d.params.push_back (std::move (spec));
        }

    d.bypassParamId = "bypass";
    // processPiece does not read the rack bypass at index 3, so the engine leaves it to the shell.
    d.engineHandlesBypass = false;
    d.hasSidechain = false;
    d.acceptsMidi = d.isSynth = d.isMidiEffect = false;
    d.resourceNames = BrelmPage::namedResourceList;
    d.resourceCount = BrelmPage::namedResourceListSize;
    d.lookupResource = BrelmPage::getNamedResource;
    d.lookupResourceFileName = BrelmPage::getNamedResourceOriginalFilename;
    d.createEngine = brm::makeRackEngine;
}

} // namespace ov

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ov::ShellProcessor();
}
