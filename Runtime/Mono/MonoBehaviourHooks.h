#pragma once
// The services through which engine modules drive three script messages that the
// behaviour managers do not: OnRenderObject (render manager), OnRenderImage (camera
// image filters) and OnGUI (immediate-mode GUI); OnAudioFilterRead's filters come from the
// audio module's IAudio (Runtime/Core/Services/IAudio.h). Each module installs its service
// at start-up; a service that holds its null implementation counts as absent (stripped),
// and the behaviour then links nothing, creates nothing and answers null.
//
// Main thread (installation and every hook call from MonoBehaviour).

#include "Runtime/Core/Services/Service.h"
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

// OnRenderObject and OnRenderImage: the camera module's (kolvi-player installs it at start).
// Null: no OnRenderObject list, the registered "Camera" type, filters go nowhere.
class MonoBehaviourRenderService
{
  public:
    KOLVI_SERVICE_ACCESS(MonoBehaviourRenderService)
    virtual ~MonoBehaviourRenderService() = default;
    // The render manager's OnRenderObject list; it calls
    // MonoBehaviour::CallOnRenderObject for each node while cameras render.
    virtual BehaviourList* OnRenderObjectList() = 0;
    // The Camera component type; null looks up the registered "Camera".
    virtual const Kolvi::Type* CameraType() = 0;
    // Camera image filters on the game object's Camera.
    virtual void AddImageFilter(GameObject& gameObject, const MonoBehaviourImageFilter& filter) = 0;
    virtual void RemoveImageFilter(GameObject& gameObject, const MonoBehaviourImageFilter& filter) = 0;
};

class NullMonoBehaviourRenderService : public MonoBehaviourRenderService
{
  public:
    BehaviourList* OnRenderObjectList() override { return nullptr; }
    const Kolvi::Type* CameraType() override { return nullptr; }
    void AddImageFilter(GameObject&, const MonoBehaviourImageFilter&) override {}
    void RemoveImageFilter(GameObject&, const MonoBehaviourImageFilter&) override {}
};

// OnGUI: the immediate-mode GUI module's. Null: the module is stripped.
class MonoBehaviourGUIService
{
  public:
    KOLVI_SERVICE_ACCESS(MonoBehaviourGUIService)
    virtual ~MonoBehaviourGUIService() = default;
    // The layout flag the module computes for a script class.
    virtual int32_t GUILayoutFlag(ScriptingClassPtr scriptClass) = 0;
    // Links the behaviour's OnGUI node into the module's list.
    virtual void LinkOnGUI(BehaviourListNode& node) = 0;
    // The module's OnGUI entry: (c, state, a, b, OnGUI method, instance ID). 1 when the GUI
    // used the current event, else 0 (also after an exception the GUI did not take as its own).
    virtual int32_t CallOnGUI(int32_t c, MonoBehaviourGUIState* state, int32_t a, int32_t b, ScriptingMethodPtr method,
                              int32_t instanceID) = 0;
};

class NullMonoBehaviourGUIService : public MonoBehaviourGUIService
{
  public:
    int32_t GUILayoutFlag(ScriptingClassPtr) override { return 0; }
    void LinkOnGUI(BehaviourListNode&) override {}
    int32_t CallOnGUI(int32_t, MonoBehaviourGUIState*, int32_t, int32_t, ScriptingMethodPtr, int32_t) override
    {
        return 0;
    }
};
