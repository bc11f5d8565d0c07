#pragma once

#include "OvVst3Sdk.h"

#include <atomic>

namespace ov
{

/** The plug-in's VST3 factory as the host sees it: JUCE's factory, except that every audio
    component it makes comes wrapped in a Vst3BlockGuard. */
class Vst3GuardFactory : public Steinberg::IPluginFactory3
{
public:
    /** Takes over one reference to JUCE's factory. */
    explicit Vst3GuardFactory (Steinberg::IPluginFactory* juceFactory);
    virtual ~Vst3GuardFactory();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString wanted, void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    bool isAudioComponent (Steinberg::FIDString cid);

    Steinberg::IPluginFactory* inner = nullptr;
    Steinberg::IPluginFactory2* inner2 = nullptr;
    Steinberg::IPluginFactory3* inner3 = nullptr;
    std::atomic<Steinberg::uint32> refs { 1 };
};

} // namespace ov
