/*
 * Exports the VST3 entry point and puts a wrapper before JUCE's factory, so that audio components
 * are created behind a Vst3BlockGuard. GetPluginFactory hands out one shared wrapper for as long
 * as it is referenced. createInstance looks up the class's category, then passes the request on or
 * builds the guard.
 */
#include "OvVst3GuardFactory.h"

#include "OvVst3BlockGuard.h"
#include "OvVst3Refs.h"

#include <cstring>
#include <mutex>

// JUCE's VST3 entry point, compiled under this name so that the one below can stand in front of it.
extern "C" Steinberg::IPluginFactory* PLUGIN_API brelmJuceVst3Factory();

namespace ov
{

using namespace Steinberg;

namespace
{
// Guards the pointer below and the final release together, so GetPluginFactory cannot hand out a
// wrapper that is just being deleted.
std::mutex factoryLock;
Vst3GuardFactory* factory = nullptr;
} // namespace

// Takes over the caller's reference to juceFactory without adding one. The two newer interfaces
// are null where that factory lacks them.
Vst3GuardFactory::Vst3GuardFactory (IPluginFactory* juceFactory)
    : inner (juceFactory),
      inner2 (queryFrom<IPluginFactory2> (juceFactory)),
      inner3 (queryFrom<IPluginFactory3> (juceFactory))
{
}

Vst3GuardFactory::~Vst3GuardFactory()
{
    releaseIf (inner3);
    releaseIf (inner2);
    inner->release();
}

tresult PLUGIN_API Vst3GuardFactory::queryInterface (const TUID wanted, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // The newer interfaces are offered only if the inner factory has them, so a host does not pick
    // one whose calls would return kNotImplemented. They form a single inheritance chain, so one
    // pointer serves them all.
    const bool ours = FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginFactory::iid)
                   || (inner2 != nullptr && FUnknownPrivate::iidEqual (wanted, IPluginFactory2::iid))
                   || (inner3 != nullptr && FUnknownPrivate::iidEqual (wanted, IPluginFactory3::iid));
    if (! ours)
        return noInterface (obj);
    addRef();
    *obj = static_cast<IPluginFactory3*> (this);
    return kResultOk;
}

uint32 PLUGIN_API Vst3GuardFactory::addRef()
{
    return ++refs;
}

uint32 PLUGIN_API Vst3GuardFactory::release()
{
    const std::lock_guard<std::mutex> lock (factoryLock);
    const auto left = --refs;
    if (left == 0)
    {
        if (factory == this)
            factory = nullptr;
        // The lock is a global, not a member, so it outlives this object and is released after the
        // delete.
        delete this;
    }
    return left;
}

tresult PLUGIN_API Vst3GuardFactory::getFactoryInfo (PFactoryInfo* info) { return inner->getFactoryInfo (info); }
int32 PLUGIN_API Vst3GuardFactory::countClasses() { return inner->countClasses(); }
tresult PLUGIN_API Vst3GuardFactory::getClassInfo (int32 index, PClassInfo* info) { return inner->getClassInfo (index, info); }

tresult PLUGIN_API Vst3GuardFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
}

tresult PLUGIN_API Vst3GuardFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
}

tresult PLUGIN_API Vst3GuardFactory::setHostContext (FUnknown* context)
{
    return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
}

bool Vst3GuardFactory::isAudioComponent (FIDString cid)
{
    if (cid == nullptr)
        return false;
    for (int32 i = 0, n = inner->countClasses(); i < n; ++i)
    {
        PClassInfo info {};
        if (inner->getClassInfo (i, &info) == kResultOk && FUnknownPrivate::iidEqual (info.cid, cid))
            return std::strncmp (info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0;
    }
    return false;
}

tresult PLUGIN_API Vst3GuardFactory::createInstance (FIDString cid, FIDString wanted, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (! isAudioComponent (cid))
        return inner->createInstance (cid, wanted, obj);

    // Asks for IComponent whatever the host wanted, because the guard's constructor needs it; the
    // wanted interface is queried from the guard afterwards.
    void* made = nullptr;
    if (inner->createInstance (cid, Vst::IComponent::iid, &made) != kResultOk || made == nullptr)
    {
        *obj = nullptr;
        return kResultFalse;
    }
    auto* component = static_cast<Vst::IComponent*> (made);
    auto* processor = queryFrom<Vst::IAudioProcessor> (component);
    if (processor == nullptr)
    {
        // Nothing to guard: the component as it is.
        const auto result = component->queryInterface (wanted, obj);
        component->release();
        return result;
    }
    // This query was only a test; the guard takes its own reference.
    processor->release();

    // The guard starts with one reference and adds its own to the component. A successful query
    // raises the guard's count to 2 and the release leaves 1 for the host. If the query adds none,
    // that release deletes the guard, which lets go of the component too.
    auto* guard = new Vst3BlockGuard (component);
    component->release();
    const auto result = guard->queryInterface (wanted, obj);
    guard->release();
    return result;
}

} // namespace ov

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    const std::lock_guard<std::mutex> lock (ov::factoryLock);
    if (ov::factory != nullptr)
    {
        ov::factory->addRef();
        return ov::factory;
    }
    auto* juceFactory = brelmJuceVst3Factory();
    if (juceFactory == nullptr)
        return nullptr;
    ov::factory = new ov::Vst3GuardFactory (juceFactory);
    return ov::factory;
}
