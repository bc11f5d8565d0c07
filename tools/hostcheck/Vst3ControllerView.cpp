/*
 * Asks a plug-in's own factory for a second edit controller and copies what it publishes into
 * plain JUCE values. The constructor does all the work in one pass: it finds the instance's
 * component, then the factory in the loaded module, creates and connects the controller, reads
 * parameters and program lists, and takes the controller down again. Nothing of the controller
 * outlives the constructor, so the vectors stay readable afterwards. A failure before the
 * controller exists leaves both vectors empty and the reason in error.
 */
#include "Vst3ControllerView.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#pragma GCC diagnostic pop

#include <dlfcn.h>

namespace hostcheck
{

using namespace Steinberg;

namespace
{
juce::String fromString128 (const Vst::String128 s)
{
    // Reads up to the terminating zero, so callers pass zeroed buffers: one that a call leaves
    // untouched becomes an empty string.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s)));
}

/** Releases a counted interface when it goes. */
template <typename T>
struct Held
{
    T* p = nullptr;
    ~Held()
    {
        if (p != nullptr)
            p->release();
    }
    // For calls that hand back an interface with a reference already added, which the destructor
    // gives back. Use it once per holder, while p is still null: a second pointer written over the
    // first would lose that reference.
    void** out() { return reinterpret_cast<void**> (&p); }
};

/** The shared object of the bundle the instance came from. */
juce::File sharedObjectOf (juce::AudioPluginInstance& instance)
{
    const juce::File bundle (instance.getPluginDescription().fileOrIdentifier);
    for (const auto& entry : juce::RangedDirectoryIterator (bundle.getChildFile ("Contents"), true, "*.so"))
        return entry.getFile();
    return {};
}
} // namespace

Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = static_cast<Vst::IComponent*> (client.getIComponentPtr()); }
        Vst::IComponent* component = nullptr;
    } visitor;
    // The visitor's pointer stays null unless the instance reports itself as a VST3 client.
    instance.getExtensions (visitor);
    return visitor.component;
}

const std::vector<double> Vst3ControllerView::textPoints { 0.0, 0.25, 0.5, 1.0 };

Vst3ControllerView::Vst3ControllerView (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);
    if (component == nullptr)
    {
        error = "the instance has no VST3 component";
        return;
    }

    // JUCE's hosting has loaded and entered the module already: only its factory is looked up.
    const auto so = sharedObjectOf (instance);
    // RTLD_NOLOAD gives a handle only if the object is already in the process, so no second copy
    // of the module can come up here.
    void* module = dlopen (so.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
    auto* getFactory = module != nullptr ? reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory")) : nullptr;
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    // Gives back only the reference dlopen added; the hosting's own keeps the module mapped, so
    // the factory pointer stays usable.
    if (module != nullptr)
        dlclose (module);
    if (factory == nullptr)
    {
        error = "no plug-in factory in " + so.getFullPathName();
        return;
    }

    TUID controllerId {};
    Held<Vst::IEditController> controller;
    // The order matters: the component first fills controllerId, which createInstance then reads.
    if (component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, controller.out()) != kResultOk
        || controller.p == nullptr)
    {
        error = "the factory made no edit controller";
        return;
    }
    controller.p->initialize (nullptr);
    Held<Vst::IConnectionPoint> componentPoint, controllerPoint;
    component->queryInterface (Vst::IConnectionPoint::iid, componentPoint.out());
    controller.p->queryInterface (Vst::IConnectionPoint::iid, controllerPoint.out());
    if (componentPoint.p != nullptr && controllerPoint.p != nullptr)
        controllerPoint.p->connect (componentPoint.p);

    for (int32 i = 0; i < controller.p->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.p->getParameterInfo (i, info) != kResultOk)
        {
            // Parameters read so far are kept, and the program lists are still read: a set error
            // does not mean empty vectors.
            error = "parameter " + juce::String (i) + " has no information";
            break;
        }
        Parameter p;
        p.title = fromString128 (info.title);
        p.units = fromString128 (info.units);
        p.stepCount = (int) info.stepCount;
        p.defaultValue = info.defaultNormalizedValue;
        p.flags = (int) info.flags;
        p.automatable = (info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                        && (info.flags & (Vst::ParameterInfo::kIsHidden | Vst::ParameterInfo::kIsProgramChange)) == 0;
        for (double v : textPoints)
        {
            Vst::String128 text {};
            controller.p->getParamStringByValue (info.id, v, text);
            // Pushed whatever the call returned, so texts[i] belongs to textPoints[i]: texts[2] is
            // the text at 0.5.
            p.texts.push_back (fromString128 (text));
        }
        parameters.push_back (p);
    }

    Held<Vst::IUnitInfo> units;
    controller.p->queryInterface (Vst::IUnitInfo::iid, units.out());
    if (units.p != nullptr)
        for (int32 j = 0; j < units.p->getProgramListCount(); ++j)
        {
            Vst::ProgramListInfo info {};
            // A skipped list leaves no gap, so an index in programLists can be lower than the
            // plug-in's own j.
            if (units.p->getProgramListInfo (j, info) != kResultOk)
                continue;
            ProgramList list;
            list.name = fromString128 (info.name);
            for (int32 k = 0; k < info.programCount; ++k)
            {
                Vst::String128 name {};
                units.p->getProgramName (info.id, k, name);
                list.programs.add (fromString128 (name));
            }
            programLists.push_back (list);
        }

    // The component lives on with the instance, so the link is undone before the controller is
    // terminated and released.
    if (componentPoint.p != nullptr && controllerPoint.p != nullptr)
        controllerPoint.p->disconnect (componentPoint.p);
    controller.p->terminate();
}

} // namespace hostcheck
