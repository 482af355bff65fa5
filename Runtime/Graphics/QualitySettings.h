#pragma once
// QualitySettings: the project's named quality levels and the index of the active one
// (global manager, slot 11). Each level is a QualitySetting record of the knobs that trade
// image quality for speed; consumers read the active level's fields when they need them.
// ApplySettings pushes the few values other subsystems keep themselves (the texture master
// limit, LOD bias and maximum, mip streaming, the screen's refresh on an expensive change).
//
// Storage: the level list belongs to the manager; the active level is chosen at load from
// the "KolviGraphicsQuality" preference, clamped into the list.
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct QualitySetting
{
    // The "Very Low" level.
    QualitySetting();

    DECLARE_SERIALIZE(QualitySetting)

    // Brings every field into its valid values.
    void Sanitize();

    core::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t shadowmaskMode = 0;
    int32_t skinWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 16;
    bool asyncUploadPersistentBuffer = true;
    float resolutionScalingFixedDPIFactor = 1.0f;
};

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    QualitySettings(MemLabelId label, ObjectCreationMode mode);

    // Six default levels ("Very Low" .. "Ultra"), the last one active.
    void Reset() override;
    void CheckConsistency() override;
    // Picks the level from the preference and applies it.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    void SetCurrentIndexInternal(int32_t index) { m_CurrentQuality = index; }
    int GetLevelCount() const { return (int)m_QualitySettings.size(); }
    const QualitySetting& GetLevel(int index) const { return m_QualitySettings[index]; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    dynamic_array<QualitySetting>& GetLevels() { return m_QualitySettings; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    float GetShadowDistance() const;
    // The current level's soft-vegetation flag (false without levels).
    bool GetSoftVegetation() const { return !m_QualitySettings.empty() && GetCurrent().softVegetation; }
    // Stores max(value, 0) into the active level.
    void SetShadowDistance(float value);

    // Applies the active level; previousIndex -1 means "re-apply".
    void ApplySettings(int32_t previousIndex = -1, bool applyExpensiveChanges = false);

    // The six default levels in order.
    static void MakeDefaultLevels(dynamic_array<QualitySetting>& out);

  protected:
    ~QualitySettings() override;

  private:
    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// Slot 11 of the manager context; null before it exists.
QualitySettings* GetQualitySettingsPtr();

// Fields of the active level that services outside the engine core read through their
// own hooks; each answers the default level's value while no quality settings exist.
int32_t GetActiveQualityVSyncCount();
float GetActiveQualityFixedDPIFactor();
int32_t GetActiveQualityAntiAliasing();
