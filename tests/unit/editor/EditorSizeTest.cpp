// The editor's window size: the fit to a display, the scale it opens at, and the browser's
// data folder.

#include "OvShellEditor.h"
#include "OvShellProcessor.h"
#include "OvWebViewFolder.h"

#include <gtest/gtest.h>

namespace
{

TEST (EditorSize, FitToTheDisplay)
{
    struct Case { int w, h; double fit; };
    const Case cases[] = {
        { 1920, 1040, 1.0907 },   // min(1040 x .86 / 820, 1920 x .88 / 1240)
        { 1366, 728, 0.7635 },
        { 3840, 2120, 2.2234 },   // no upper bound
        { 400, 300, 0.4 },        // never below 0.4
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> area (0, 0, c.w, c.h);
        EXPECT_NEAR (ov::ShellEditor::fitScaleFor (&area, 1240, 820), c.fit, 1e-4) << c.w << "x" << c.h;
    }
    // With no display area to measure, the scale is exactly 1, not a computed value.
    EXPECT_EQ (ov::ShellEditor::fitScaleFor (nullptr, 1240, 820), 1.0);
}

TEST (EditorSize, StartScaleFromTheSavedOne)
{
    struct Case { double saved, fit, scale; int w, h; };
    const Case cases[] = {
        { 0.0, 1.0907, 1.0, 1240, 820 },
        { 0.0, 0.7635, 0.7635, 947, 626 },
        { 1.5, 2.2, 1.5, 1860, 1230 },
        { 1.5, 1.0907, 1.0907, 1352, 894 },
        { 2.5, 2.2, 1.0, 1240, 820 },      // outside (0.39, 2.01): ignored
        { 0.39, 2.2, 1.0, 1240, 820 },
        { 0.4, 2.2, 0.4, 496, 328 },
        { 2.0, 2.2, 2.0, 2480, 1640 },
    };
    for (const auto& c : cases)
    {
        const double s = ov::ShellEditor::startScale (c.saved, c.fit);
        EXPECT_NEAR (s, c.scale, 1e-12) << c.saved << " " << c.fit;
        // Sizes are rounded, not cut: 1240 x 0.7635 = 946.74 opens 947 wide.
        EXPECT_EQ (juce::roundToInt (1240 * s), c.w) << c.saved << " " << c.fit;
        EXPECT_EQ (juce::roundToInt (820 * s), c.h) << c.saved << " " << c.fit;
    }
}

TEST (EditorSize, HostResizeStoresTheScale)
{
    ov::ShellProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The fit depends on the machine's display, so the expected sizes are worked out from it.
    const double fit = dynamic_cast<ov::ShellEditor&> (*editor).fitScale();
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1240 * std::min (1.0, fit)));
    // 620 / 1240 = 0.5, with the height in the same proportion.
    editor->setSize (620, 410);
    EXPECT_DOUBLE_EQ (processor.winScale.load(), 0.5);
    editor->setSize (40, 26); // too narrow to count
    EXPECT_DOUBLE_EQ (processor.winScale.load(), 0.5);
    // The processor keeps track of its active editor and must be told before that editor is
    // deleted; otherwise createEditorIfNeeded would hand back the old one.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // Reopening keeps the last size within the allowed range.
    processor.winScale = 0.5;
    editor.reset (processor.createEditorIfNeeded());
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1240 * std::min (0.5, fit)));
    EXPECT_EQ (editor->getHeight(), juce::roundToInt (820 * std::min (0.5, fit)));
    processor.editorBeingDeleted (editor.get());
}

// The name is the last part of the path without its final extension, keeping only ASCII letters
// and digits, at most 40 of them. Thus bitwig.studio.bin loses .bin and then its inner dot, and
// .hidden leaves nothing.
TEST (EditorSize, DataFolderNamedAfterTheHost)
{
    struct Case { const char* exe; const char* part; };
    const Case cases[] = {
        { "/opt/hosts/My-Host 2.exe", "MyHost2" },
        { "/usr/bin/reaper", "reaper" },
        { "/usr/lib/Verdane Brelm", "VerdaneBrelm" },
        { "/x/bitwig.studio.bin", "bitwigstudio" },
        { "/x/.hidden", "" },
        { "/x/h\xc3\xa9te", "hte" },
        { "/x/aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeee", "aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ov::webViewHostPart (juce::String::fromUTF8 (c.exe)), c.part) << c.exe;

    const juce::File base ("/home/u/.local/share");
    EXPECT_EQ (ov::webViewDataFolder (base, "/opt/hosts/My-Host 2.exe").getFullPathName(),
               "/home/u/.local/share/Orvell/WebView/MyHost2-a0dpi");
    // Only the end is compared, because the base folder differs between machines and users.
    EXPECT_TRUE (ov::webViewDataFolder().getFullPathName().endsWith ("/Orvell/WebView/brelmtests-a0dpi"));
}

} // namespace
