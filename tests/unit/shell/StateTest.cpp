#include "BrelmEngine.h"
#include "OvShellProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
void setPlain (ov::ShellProcessor& p, const char* id, float plain)
{
    auto* param = p.getParameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

float plain (ov::ShellProcessor& p, const char* id)
{
    return p.getParameters().getRawParameterValue (id)->load();
}

// The cast is on a reference, so a processor with another engine type throws std::bad_cast instead
// of giving null.
brm::Engine& rackOf (ov::ShellProcessor& p) { return dynamic_cast<brm::Engine&> (p.getEngine()); }

juce::MemoryBlock stateOf (ov::ShellProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// Lays out 4 bytes of magic, 4 of length, the XML and a closing zero byte. The length is passed in
// apart from the text, so a case can state a false one.
juce::MemoryBlock blockOf (const std::string& xml, int lengthField)
{
    juce::MemoryBlock m;
    const uint32_t magic = 0x21324356;
    m.append (&magic, 4);
    const auto len = (uint32_t) lengthField;
    m.append (&len, 4);
    m.append (xml.data(), xml.size());
    m.append ("", 1);
    return m;
}
} // namespace

TEST (State, RoundTripIntoAFreshInstance)
{
    ov::ShellProcessor a;
    setPlain (a, "out", -6.0f);
    setPlain (a, "blend", 40.0f);
    setPlain (a, "eq_output", 3.5f);
    setPlain (a, "limit_bypass", 1.0f);
    a.setUiText ("{\"view\":1}");
    a.winScale = 1.25;
    // Leaves out three modules of the default chain and adds gate, so membership is tested as well
    // as order.
    rackOf (a).setOrder ({ "verb", "eq", "gate" });

    const auto blob = stateOf (a);
    // The binary XML wrapper: magic "VC2!", then the XML length (the block's size minus 9).
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    // The 9 bytes are the two 4-byte header fields and the closing zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), (uint32_t) blob.getSize() - 9);

    ov::ShellProcessor b;
    const int counter = b.stateCounter.load();
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plain (b, "out"), -6.0f);
    EXPECT_FLOAT_EQ (plain (b, "blend"), 40.0f);
    EXPECT_FLOAT_EQ (plain (b, "eq_output"), 3.5f);
    EXPECT_FLOAT_EQ (plain (b, "limit_bypass"), 1.0f);
    EXPECT_EQ (b.getUiText(), "{\"view\":1}");
    EXPECT_DOUBLE_EQ (b.winScale.load(), 1.25);
    EXPECT_EQ (rackOf (b).orderIds(), (juce::StringArray { "verb", "eq", "gate" }));
    EXPECT_EQ (b.stateCounter.load(), counter + 1);
    EXPECT_EQ (stateOf (b), blob); // saving the restored state gives the same bytes
}

TEST (State, CorruptedBlocksChangeNothing)
{
    ov::ShellProcessor good;
    const auto valid = stateOf (good);
    const std::string validXml (static_cast<const char*> (valid.getData()) + 8, valid.getSize() - 9);

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "too short", juce::MemoryBlock (valid.getData(), 8) });
    {
        auto m = valid;
        static_cast<char*> (m.getData())[0] = 'X';
        cases.push_back ({ "bad magic", m });
    }
    cases.push_back ({ "length 0", blockOf (validXml, 0) });
    cases.push_back ({ "length 2^31", blockOf (validXml, (int) 0x80000000u) });
    cases.push_back ({ "malformed XML", blockOf ("<OVPLUGIN ui=\"x\"><PARAM", 24) });
    cases.push_back ({ "other product", blockOf ("<OTHER ui=\"x\" eng=\"{}\"/>", 25) });
    cases.push_back ({ "random bytes", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12) });
    {
        // A well-formed document but for one byte that is no UTF-8: a stray lead byte inside
        // the view text, and a sequence cut by the end of the text.
        auto stray = validXml;
        const auto at = stray.find ("ui=\"") + 4;
        stray.insert (at, "a\xff\xff\xff\xff" "b");
        cases.push_back ({ "stray UTF-8 lead bytes", blockOf (stray, (int) stray.size()) });
        auto cut = validXml + "\xe2\x82";
        cases.push_back ({ "cut UTF-8 sequence at the end", blockOf (cut, (int) cut.size()) });
        // Longer forms of characters that have a shorter one ("m" as C1 AD, "/" as E0 80 AF):
        // JUCE would read them as one text and write them back as another.
        auto tag = validXml;
        tag.replace (tag.find ("<PARAM") + 3, 1, "\xc1\xad");
        cases.push_back ({ "overlong UTF-8 in an element name", blockOf (tag, (int) tag.size()) });
        auto view = validXml;
        view.insert (view.find ("ui=\"") + 4, "\xe0\x80\xaf");
        cases.push_back ({ "overlong UTF-8 in the view text", blockOf (view, (int) view.size()) });
        // A processing instruction inside an element, followed by text: JUCE's reader would
        // never finish the element.
        auto instruction = validXml;
        instruction.insert (instruction.find ("<PARAM"), "<?x?>a");
        cases.push_back ({ "processing instruction in an element", blockOf (instruction, (int) instruction.size()) });
    }

    for (const auto& c : cases)
    {
        ov::ShellProcessor p;
        setPlain (p, "out", 5.0f);
        p.setUiText ("keep");
        p.winScale = 0.8;
        rackOf (p).setOrder ({ "sat" });
        const auto before = stateOf (p);
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (stateOf (p), before) << c.what;
        EXPECT_EQ (p.stateCounter.load(), 0) << c.what;
        EXPECT_EQ (rackOf (p).orderIds(), juce::StringArray ("sat")) << c.what;
    }
}

TEST (State, TextOfEveryUtf8LengthRoundTrips)
{
    ov::ShellProcessor a;
    a.setUiText (juce::String::fromUTF8 ("{\"name\":\"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb8\"}"));
    const auto blob = stateOf (a);
    ov::ShellProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (b.stateCounter.load(), 1);
    EXPECT_EQ (b.getUiText(), a.getUiText());
    EXPECT_EQ (stateOf (b), blob);
}

TEST (State, LengthBeyondTheBlockIsCutToTheBytesPresent)
{
    ov::ShellProcessor a;
    setPlain (a, "in", 7.0f);
    auto blob = stateOf (a);
    // The largest signed 32-bit value: still positive, so unlike 2^31 in the corrupted blocks it
    // is cut down, not refused.
    const uint32_t huge = 0x7fffffff;
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &huge, 4);
    ov::ShellProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plain (b, "in"), 7.0f);
}

TEST (State, MissingPropertiesAndLongViewState)
{
    ov::ShellProcessor p;
    // Both get values beforehand, since a fresh instance could not tell a cleared value from a
    // kept one.
    p.setUiText ("old");
    p.winScale = 1.5;
    const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVPLUGIN eng=\"\"/>");
    const auto block = blockOf (xml, (int) xml.size());
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getUiText(), ""); // no "ui": the view state is cleared
    EXPECT_DOUBLE_EQ (p.winScale.load(), 1.5); // no "winScale": the scale stays
    // An empty engine text is not an object: the chain stays as it was.
    EXPECT_EQ (rackOf (p).orderIds(), (juce::StringArray { "eq", "comp", "sat", "verb", "limit" }));

    ov::ShellProcessor q;
    q.setUiText (juce::String::repeatedString ("a", 9000));
    // The cap of 8000 applies when the text is set, so the saved block already holds the shortened
    // text and restoring it loses nothing more.
    EXPECT_EQ (q.getUiText().length(), 8000);
    const auto saved = stateOf (q);
    ov::ShellProcessor r;
    r.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (r.getUiText().length(), 8000);
}

TEST (State, NonFiniteSavedValuesBecomeDefaults)
{
    const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVPLUGIN ui=\"\" eng=\"\">"
                                  "<PARAM id=\"out\" value=\"nan\"/><PARAM id=\"in\" value=\"inf\"/>"
                                  "<PARAM id=\"blend\" value=\"25\"/></OVPLUGIN>");
    const auto block = blockOf (xml, (int) xml.size());
    ov::ShellProcessor p;
    // The default is 0, so starting from 4 shows that "nan" brings the default back and is not
    // merely skipped.
    setPlain (p, "out", 4.0f);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (p, "out"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "in"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "blend"), 25.0f);

    // A parameter's element under another name is still that parameter's (JUCE finds it by id):
    // its broken value becomes the default too, and nothing that is not a number is saved.
    const auto odd = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVPLUGIN ui=\"\" eng=\"\">"
                                  "<P9RAM id=\"in\" value=\"nan\"/><ARAM id=\"blend\" value=\"-7\"/></OVPLUGIN>");
    const auto oddBlock = blockOf (odd, (int) odd.size());
    ov::ShellProcessor q;
    setPlain (q, "in", 4.0f);
    q.setStateInformation (oddBlock.getData(), (int) oddBlock.getSize());
    EXPECT_FLOAT_EQ (plain (q, "in"), 0.0f);
    const auto saved = stateOf (q);
    // Starts past the 8-byte header, so the search below runs over the XML itself.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 8);
    EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
}

TEST (State, ValuesNamingNonFiniteNumbersInAnyCaseBecomeDefaults)
{
    // Each text names a NaN or an infinity somewhere, in any case, or reads as an infinite number.
    for (const char* value : { "NaN", " -Inf ", "INFINITY", "1nAn", "\xc3\xa9inf", "1e999" })
    {
        const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVPLUGIN ui=\"\" eng=\"\">"
                                      "<PARAM id=\"out\" value=\"") + value + "\"/><PARAM id=\"blend\" value=\"25\"/></OVPLUGIN>";
        const auto block = blockOf (xml, (int) xml.size());
        ov::ShellProcessor p;
        setPlain (p, "out", 4.0f);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (plain (p, "out"), 0.0f) << value;
        EXPECT_FLOAT_EQ (plain (p, "blend"), 25.0f) << value;
    }
}

TEST (State, RepeatedAttributesAmongManyRestoreAsTheFirst)
{
    // An element with many attributes, one name twice, below an element without repeats.
    const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVPLUGIN ui=\"v\" eng=\"\">"
                                  "<PARAM a=\"1\" b=\"2\" c=\"3\" d=\"4\" id=\"blend\" e=\"5\" f=\"6\" g=\"7\" "
                                  "value=\"25\" h=\"8\" value=\"75\"/></OVPLUGIN>");
    const auto block = blockOf (xml, (int) xml.size());
    ov::ShellProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getUiText(), "v");
    EXPECT_FLOAT_EQ (plain (p, "blend"), 25.0f);
    const auto saved = stateOf (p);
    ov::ShellProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (plain (q, "blend"), 25.0f);
    EXPECT_EQ (stateOf (q), saved);
}

TEST (State, RepeatedAttributesRestoreAsTheFirstAndSaveAsRestored)
{
    // A hand-edited or damaged project can repeat an attribute: the first one counts, and what
    // was restored saves and restores again as itself.
    const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OVPLUGIN ui=\"first\" winScale=\"1.25\" "
                                  "eng=\"\" ui=\"second\" winScale=\"1.ypass\"><PARAM id=\"blend\" value=\"25\" "
                                  "value=\"75\"/></OVPLUGIN>");
    const auto block = blockOf (xml, (int) xml.size());
    ov::ShellProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getUiText(), "first");
    EXPECT_DOUBLE_EQ (p.winScale.load(), 1.25);
    EXPECT_FLOAT_EQ (plain (p, "blend"), 25.0f);

    // A second save and restore has to give the same values and the same bytes, so the ignored
    // "second" and 75 must not come back.
    const auto saved = stateOf (p);
    ov::ShellProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q.getUiText(), "first");
    EXPECT_DOUBLE_EQ (q.winScale.load(), 1.25);
    EXPECT_FLOAT_EQ (plain (q, "blend"), 25.0f);
    EXPECT_EQ (stateOf (q), saved);
}

namespace
{
/** The last value the processor told its host for each parameter index. */
struct ToldValues : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, float> told;
};

bool isToggle (juce::AudioProcessorParameter* p) { return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr; }
} // namespace

TEST (State, AfterARestoreEveryValueIsTheSavedOneAndTheHostIsTold)
{
    // As a strict host does: random values (toggles too get values between 0 and 1), save, other
    // random values, restore. A toggle written 0.16 reads "off" and is saved as 0; written 0.12
    // afterwards it still reads "off", and the restore must still bring it to exactly 0.
    juce::Random rng (20270101);
    ov::ShellProcessor p;
    auto& params = p.getParameters().processor.getParameters();
    for (auto* param : params)
        param->setValueNotifyingHost (rng.nextFloat());
    const auto saved = stateOf (p);
    for (auto* param : params)
        param->setValueNotifyingHost (rng.nextFloat());

    ToldValues host;
    p.addListener (&host);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    p.removeListener (&host);

    ov::ShellProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto& freshParams = fresh.getParameters().processor.getParameters();
    ASSERT_EQ (params.size(), freshParams.size());

    int toggles = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (64);
        EXPECT_NEAR (params[i]->getValue(), freshParams[i]->getValue(), 1e-6f) << name;
        if (! isToggle (params[i]))
            continue;
        ++toggles;
        const float plainSaved = *fresh.getParameters().getRawParameterValue (
            dynamic_cast<juce::AudioParameterBool*> (params[i])->paramID);
        EXPECT_EQ (params[i]->getValue(), plainSaved) << name;
        EXPECT_EQ (freshParams[i]->getValue(), plainSaved) << name;
        ASSERT_TRUE (host.told.count (i) > 0) << name << " restored without the host being told";
        EXPECT_EQ (host.told[i], plainSaved) << name;
    }
    EXPECT_GE (toggles, 10);
    EXPECT_EQ (stateOf (p), saved);
}
