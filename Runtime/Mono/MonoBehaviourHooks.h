#pragma once
// The seams through which later engine modules drive four script messages that
// the behaviour managers do not: OnRenderObject (render manager), OnRenderImage
// (camera image filters), OnGUI (immediate-mode GUI) and OnAudioFilterRead
// (audio mixer). Each module installs its hooks once at start-up; a module
// that is not installed counts as absent (stripped), and the behaviour then
// links nothing, creates nothing and answers null.
//
// Main thread (installation and every hook call from MonoBehaviour). The audio
// module calls OnAudioFilterRead on its mixer thread inside its own filter;
// nothing here runs there.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class BehaviourList;
class BehaviourListNode;
class GameObject;
class MonoBehaviour;
class Object;
namespace Kolvi
{
    class Type;
}

// Image filter record handed to a camera, in field order.
struct MonoBehaviourImageFilter
{
    typedef void (*Callback)(Object* behaviour, Object* source, Object* destination);
    Object* behaviour = nullptr;
    Callback callback = nullptr;
    uint8_t transformsToLDR = 0;
    uint8_t usesCommandBuffer = 0;
    // 0 opaque, 1 default, 2 after scale.
    int32_t stage = 1;
};

// Per-behaviour state of the immediate-mode GUI, created on first use and owned
// by the behaviour; the fields mean what the GUI module makes of them.
struct MonoBehaviourGUIState
{
    uint64_t value0 = 0;
    uint64_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = -1;
    int32_t value4 = -1;
    uint8_t value5 = 0;
    dynamic_array<void*> records{kMemDynamicArray};
    int32_t value6 = 0;
};

struct MonoBehaviourRenderHooks
{
    // The render manager's OnRenderObject list; it calls
    // MonoBehaviour::CallOnRenderObject for each node while cameras render.
    BehaviourList* onRenderObjectList = nullptr;
    // The Camera component type; null looks up the registered "Camera".
    const Kolvi::Type* cameraType = nullptr;
    // Camera image filters on the game object's Camera.
    void (*addImageFilter)(GameObject& gameObject, const MonoBehaviourImageFilter& filter) = nullptr;
    void (*removeImageFilter)(GameObject& gameObject, const MonoBehaviourImageFilter& filter) = nullptr;
};

struct MonoBehaviourGUIHooks
{
    // The layout flag the module computes for a script class.
    int32_t (*getGUILayoutFlag)(ScriptingClassPtr scriptClass) = nullptr;
    // Links the behaviour's OnGUI node into the module's list.
    void (*linkOnGUI)(BehaviourListNode& node) = nullptr;
    // The module's OnGUI entry: (c, state, a, b, OnGUI method, instance ID).
    int32_t (*callOnGUI)(int32_t c, MonoBehaviourGUIState* state, int32_t a, int32_t b, ScriptingMethodPtr method,
                         int32_t instanceID) = nullptr;
};

struct MonoBehaviourAudioHooks
{
    // Creates the custom filter of a behaviour with OnAudioFilterRead.
    void* (*createFilter)(MonoBehaviour& behaviour) = nullptr;
    void* (*getHandle)(void* filter) = nullptr;
    void* (*getDSP)(void* filter) = nullptr;
    void (*setBypass)(void* handle, bool bypass) = nullptr;
    void (*releaseFilter)(void* filter) = nullptr;
};

// Null uninstalls (the module is then absent). The records are copied.
void SetMonoBehaviourRenderHooks(const MonoBehaviourRenderHooks* hooks);
// The installed render hooks (null when none are), so one module can fill its entries
// without dropping another's.
const MonoBehaviourRenderHooks* GetMonoBehaviourRenderHooks();
void SetMonoBehaviourGUIHooks(const MonoBehaviourGUIHooks* hooks);
void SetMonoBehaviourAudioHooks(const MonoBehaviourAudioHooks* hooks);
