#include "OvShellEditor.h"

#include "OvShellProcessor.h"

namespace ov
{

ShellEditor::ShellEditor (ShellProcessor& owner)
    : juce::AudioProcessorEditor (owner), shell (owner)
{
    const auto& d = shell.getDescriptor();
    setResizable (true, true);
    setSize (d.width, d.height);
}

ShellEditor::~ShellEditor() = default;

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0d10));
}

} // namespace ov
