#pragma once
// An animation event: a script method named by a clip to be called when playback passes its
// time, with one parameter (float, int, string, object reference, or the whole event as a
// managed AnimationEvent). Stored as "time", "functionName", "data",
// "objectReferenceParameter", "floatParameter", "intParameter", "messageOptions".
//
// FireEvent dispatches one event to every script component of the sender's game object
// that has the method (in component order). A method of an unsupported signature logs
// "Failed to call AnimationEvent %s of class %s. ..." once per component and firing; a
// missing method is silent. Immediate destruction is forbidden during the calls.
//
// Main thread only (calls managed code).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Component;
}

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Set only during a call.
    const void* stateSender = nullptr;
    const void* animatorStateInfo = nullptr;
    const void* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool operator==(const AnimationEvent& o) const
    {
        return time == o.time && functionName == o.functionName && data == o.data &&
               objectReferenceParameter == o.objectReferenceParameter && floatParameter == o.floatParameter &&
               intParameter == o.intParameter && messageOptions == o.messageOptions;
    }
};

// False (nothing called) when the sender's game object is inactive; true otherwise, also
// when no script had the method.
bool FireEvent(AnimationEvent& event, Kolvi::Component& sender, const void* stateSender, const void* stateInfo,
               const void* clipInfo);
