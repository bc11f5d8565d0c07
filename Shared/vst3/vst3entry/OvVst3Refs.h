#pragma once

#include "OvVst3Sdk.h"

namespace ov
{

/** What `from` answers when asked for Interface, holding a reference of its own; nullptr when it
    has no such interface (or there is nothing to ask). */
template <typename Interface>
Interface* queryFrom (Steinberg::FUnknown* from)
{
    void* found = nullptr;
    if (from != nullptr && from->queryInterface (Interface::iid, &found) == Steinberg::kResultOk)
        return static_cast<Interface*> (found);
    return nullptr;
}

/** Gives back a reference that may never have been taken. */
inline void releaseIf (Steinberg::FUnknown* held)
{
    if (held != nullptr)
        held->release();
}

/** The answer to a query for an interface the object does not offer. */
inline Steinberg::tresult noInterface (void** obj)
{
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

} // namespace ov
