#pragma once
// Light: the component that makes a game object emit light. Its parameters live in a
// reference-counted SharedLightData block, so culling results can hold a light's values for
// a frame while the component stays editable: every change goes through copy-on-write
// (UnshareLightData copies the block first when someone else holds it). The component keeps
// itself in the light manager's list while it is enabled on an active game object and
// refreshes the block's transform data when the manager reports that it moved.
//
// Storage: the block is allocated with the object's memory label and released (freed at the
// last reference) in MainThreadCleanup. "m_Flare" is kept as its stored reference. A light
// with a flare keeps an entry in the flare manager, and one that asks for a halo keeps one in
// the halo manager, while it is enabled on an active game object.
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/SharedLightData.h"

class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Light(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The block for reading; holders that keep it past this frame take a reference.
    const SharedLightData& GetLightData() const { return *m_LightData; }
    SharedLightData* GetSharedLightData() const { return m_LightData; }
    // Makes the block private to this light (copies it when shared).
    void UnshareLightData();

    // Has-cookie flag, derived values; called after every parameter change.
    void Precalc();
    // Registers, refreshes or drops the light's halo as its halo setting and state ask.
    void UpdateHalo();
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    // Takes, refreshes or gives back the light's flare entry as its flare and state ask.
    void UpdateFlare();
    // Re-derives the final colour for the given intensity mode.
    void RecalculateColor(bool linearIntensity);
    // The light manager reports that the transform moved.
    void OnTransformChanged();
    // Refreshes every moved light first when this one is not known to be up to date.
    static void EnsureTransformUpToDate(Light& light);

    // --- Setters (each unshares, stores, notifies the light manager and re-derives) ---
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity); // negative becomes 0
    void SetType(int type);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    // An animated spot angle: stored as given, then the light's consistency rules (the angle
    // to 1..179 and the inner angle within it) before the change is published.
    void SetSpotAngleChecked(float angle);
    void SetCullingMask(uint32_t mask);
    void SetRenderMode(LightRenderMode mode);
    void SetShadowType(int type);
    // Stored as given; callers that take outside values clamp them to 0..1 first.
    void SetShadowStrength(float strength);
    void SetCookie(PPtr<Texture> cookie);
    void SetCookieSize(float size);
    // Registers or drops the halo to match.
    void SetDrawHalo(bool draw);
    void SetShadowBias(float bias);
    void SetShadowNormalBias(float bias);
    void SetShadowNearPlane(float nearPlane);
    void SetColorTemperature(float kelvin);

    LightType GetType() const { return LightType(m_LightData->m_Type); }
    const ColorRGBAf& GetColor() const { return m_LightData->m_Color; }
    float GetIntensity() const { return m_LightData->m_Intensity; }
    float GetRange() const { return m_LightData->m_Range; }
    // The range the light reaches: an area light's bounding range, else the range.
    float GetBoundingRange() const { return m_LightData->GetBoundingRange(); }
    float GetSpotAngle() const { return m_LightData->m_SpotAngle; }
    float GetCookieSize() const { return m_LightData->m_CookieSize; }
    bool GetDrawHalo() const { return m_LightData->m_DrawHalo; }
    const ShadowSettings& GetShadowSettings() const { return m_LightData->m_Shadows; }
    float GetColorTemperature() const { return m_LightData->m_ColorTemperature; }

    LightListNode& GetLightListNode() { return m_ListNode; }
    int32_t GetFlareInstanceID() const { return m_Flare; }
    void SetFlareInstanceID(int32_t flare)
    {
        m_Flare = flare;
        UpdateFlare();
    }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

  protected:
    ~Light() override;

  private:
    void MarkChanged();
    void RefreshTransformData();

    LightListNode m_ListNode;
    SharedLightData* m_LightData = nullptr;
    int32_t m_Flare = 0; // stored "m_Flare" reference (instance ID)
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

// Every live light re-derives its final colour with the graphics settings' current mode.
void RecalculateAllLightColors();

// Registers the Light class and its field renames. Idempotent.
void RegisterLightClass();
