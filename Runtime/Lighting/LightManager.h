#pragma once
// LightManager: the engine-wide list of lights that are enabled on active game objects, the
// listeners told when lights appear, disappear or change, and the transform-change system
// "LightManager::kSystemTRS" (position, rotation and scale) through which moved lights are
// refreshed before they are used.
//
// Storage: an intrusive circular list whose links live in each Light (a light is listed
// exactly when its link is set); new lights go to the front. Listener pointers are not
// owned. The manager is an engine static created on first use and destroyed with the
// runtime statics at shutdown, after the lights.
// Threading: main thread only; culling jobs read what the main thread gathered.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Light;

struct LightListNode
{
    LightListNode* previous = nullptr;
    LightListNode* next = nullptr;
    Light* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class LightManager
{
  public:
    class LightListener
    {
      public:
        virtual void OnLightAdded(Light& light) = 0;
        virtual void OnLightRemoved(Light& light) = 0;
        virtual void OnLightChanged(Light& light) = 0;

      protected:
        ~LightListener() = default;
    };

    explicit LightManager(MemLabelId label);
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;
    ~LightManager();

    // Moves the light to the front (linking it when it is not listed), watches its
    // transform and tells every listener.
    void AddLight(Light& light);
    // Unlinks the light when listed, stops watching its transform and tells every listener.
    void RemoveLight(Light& light);
    // False when the light is not listed or its transform moved since the last sweep.
    bool IsTransformUpToDate(Light& light) const;
    // Lets every light whose transform changed since the last call refresh its data.
    void HandleTransformChanges();

    // A listener registered twice is kept once; a new listener hears of every listed light,
    // a removed one hears every listed light go.
    void AddListener(LightListener& listener);
    void RemoveListener(LightListener& listener);
    void NotifyLightChanged(Light& light);

    // The listed lights, front first.
    void GetLights(dynamic_array<Light*>& out) const;
    size_t GetLightCount() const;
    const LightListNode& GetListHead() const { return m_Head; }
    int32_t GetTransformSystem() const { return m_TransformSystem; }

  private:
    void SetTransformInterest(Light& light, bool interested);

    LightListNode m_Head;
    dynamic_array<LightListener*> m_Listeners;
    int32_t m_TransformSystem = -1;
};

LightManager& GetLightManager();
// Null when the manager was never created (or is gone).
LightManager* GetLightManagerIfExists();
