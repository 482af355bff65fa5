/*
 * Stores the project's quality levels and pushes the current one into textures, level of detail,
 * texture streaming and, when needed, the screen and VR device. Loading reads the levels,
 * converting older stored versions; CheckConsistency then repairs the values, and AwakeFromLoad
 * picks the level, preferring the player's saved index, and applies it. The current index must
 * stay within the level list, since the accessors index with it directly. The free functions at
 * the end give other code single values from the active level, with fallbacks for when there is
 * none.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS(QualitySettings, "QualitySettings", kPersistentTypeID_QualitySettings)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)
INSTANTIATE_TEMPLATE_TRANSFER(QualitySetting)

namespace
{
    const char* const kQualityLevelNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    // The names levels were stored under before they were renamed.
    const char* const kOldQualityLevelNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    // Index of "High" in the default table. It supplies the single level of an empty list and the
    // fallbacks for levels past the sixth.
    const int kHighQualityLevel = 3;

    struct StoredCascadeSplit
    {
        // A reference, so values read through this wrapper land directly in the level's own
        // vector.
        Vector3f& v;
        static const char* GetTypeString() { return "Vector3f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
        }
    };

    // The upper bound is applied last and wins if the bounds cross: a range of 0 to -1 gives -1.
    int32_t ClampQualityInt(int32_t v, int32_t lo, int32_t hi)
    {
        return std::min(std::max(v, lo), hi);
    }
} // namespace

QualitySetting::QualitySetting() : name(kQualityLevelNames[0]) {}

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    // The wrapper fixes the stored type name and the x, y, z field names of the split.
    StoredCascadeSplit split{shadowCascade4Split};
    transfer.Transfer(split, "shadowCascade4Split");
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(skinWeights, "skinWeights");
    // Older files call this field blendWeights. That name is tried only when skinWeights was not
    // found, so a current value is not overwritten.
    if (transfer.IsSafeBinaryRead() && !transfer.DidReadLastProperty())
        transfer.Transfer(skinWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kHideInEditorMask);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    // Runs after the vSyncCount transfer so that, for version 1 files, the converted bool has the
    // last word.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        // Older files kept a bool: wait for one vertical blank or none.
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(streamingMipmapsActive, "streamingMipmapsActive");
    transfer.Transfer(streamingMipmapsAddAllCameras, "streamingMipmapsAddAllCameras");
    transfer.Align();
    transfer.Transfer(streamingMipmapsMemoryBudget, "streamingMipmapsMemoryBudget");
    transfer.Transfer(streamingMipmapsRenderersPerFrame, "streamingMipmapsRenderersPerFrame");
    transfer.Transfer(streamingMipmapsMaxLevelReduction, "streamingMipmapsMaxLevelReduction");
    transfer.Transfer(streamingMipmapsMaxFileIORequests, "streamingMipmapsMaxFileIORequests");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(asyncUploadPersistentBuffer, "asyncUploadPersistentBuffer");
    transfer.Align();
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
}

// Brings each value to one the level can use. The std::max calls return a not-a-number unchanged,
// because comparing it with zero is false, so CheckConsistency replaces such values before calling
// this.
void QualitySetting::Sanitize()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadowDistance = std::max(shadowDistance, 0.0f);
    shadowNearPlaneOffset = std::max(shadowNearPlaneOffset, 0.0f);
    shadows = ClampQualityInt(shadows, 0, 2);
    shadowResolution = ClampQualityInt(shadowResolution, 0, 3);
    shadowProjection = shadowProjection > 0 ? 1 : 0;
    // Leaves 1, 2 or 4 cascades: 0 becomes 1, 3 becomes 2 and 7 becomes 4.
    if (shadowCascades < 1)
        shadowCascades = 1;
    else if (shadowCascades == 3)
        shadowCascades = 2;
    else if (shadowCascades > 4)
        shadowCascades = 4;
    // Rounds down to 0, 2, 4 or 8 samples: 1 becomes 0, 3 becomes 2, 6 becomes 4 and 16 becomes 8.
    if (antiAliasing <= 1)
        antiAliasing = 0;
    else if (antiAliasing < 4)
        antiAliasing = 2;
    else if (antiAliasing < 8)
        antiAliasing = 4;
    else
        antiAliasing = 8;
    // Leaves 0, 1, 2, 4 or 255. A stored 3 rounds up to 4, and anything from 5 up becomes 255, the
    // value the Ultra level uses.
    if (skinWeights < 1)
        skinWeights = 0;
    else if (skinWeights >= 3 && skinWeights <= 4)
        skinWeights = 4;
    else if (skinWeights >= 5)
        skinWeights = 255;
    textureQuality = ClampQualityInt(textureQuality, 0, 10);
    anisotropicTextures = ClampQualityInt(anisotropicTextures, 0, 2);
    vSyncCount = ClampQualityInt(vSyncCount, 0, 4);
    // Written as a negated test so that a not-a-number, which fails every comparison, also becomes
    // 0.01.
    if (!(lodBias > 0.01f))
        lodBias = 0.01f;
    maximumLODLevel = ClampQualityInt(maximumLODLevel, 0, 7);
    streamingMipmapsRenderersPerFrame = std::max(streamingMipmapsRenderersPerFrame, 1);
    streamingMipmapsMaxLevelReduction = ClampQualityInt(streamingMipmapsMaxLevelReduction, 1, 7);
    streamingMipmapsMaxFileIORequests = std::max(streamingMipmapsMaxFileIORequests, 1);
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(kMemManager)
{
}

QualitySettings::~QualitySettings() = default;

// Replaces the contents of the given array with the six built-in levels. Fields the table does not
// cover, such as the cascade splits, keep what the QualitySetting constructor gives them.
void QualitySettings::MakeDefaultLevels(dynamic_array<QualitySetting>& out)
{
    struct Column
    {
        int pixelLights, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int shadowmask, skinWeights, textureQuality, aniso, aa, vsync;
        // The high flag fills three settings at once: soft vegetation, realtime reflection probes
        // and billboards facing the camera position.
        bool softParticles, high;
        float lodBias;
        int raycastBudget;
    };
    // Rows are matched to the members by position, so a new member needs a value at the same place
    // in all six rows. The High row reads as 2 pixel lights, shadows 2, shadow resolution 1, 2
    // cascades, distance 40, and ends with bias 1.0 and a raycast budget of 256.
    const Column columns[6] = {
        {0, 0, 0, 1, 15, 0, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20, 0, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20, 0, 2, 0, 1, 0, 1, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40, 1, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {3, 2, 2, 2, 70, 1, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150, 1, 255, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    out.resize_initialized(6);
    for (int i = 0; i < 6; ++i)
    {
        QualitySetting level;
        const Column& c = columns[i];
        level.name = kQualityLevelNames[i];
        level.pixelLightCount = c.pixelLights;
        level.shadows = c.shadows;
        level.shadowResolution = c.shadowResolution;
        level.shadowCascades = c.shadowCascades;
        level.shadowDistance = c.shadowDistance;
        level.shadowmaskMode = c.shadowmask;
        level.skinWeights = c.skinWeights;
        level.textureQuality = c.textureQuality;
        level.anisotropicTextures = c.aniso;
        level.antiAliasing = c.aa;
        level.vSyncCount = c.vsync;
        level.softParticles = c.softParticles;
        level.softVegetation = c.high;
        level.realtimeReflectionProbes = c.high;
        level.billboardsFaceCameraPosition = c.high;
        level.lodBias = c.lodBias;
        level.particleRaycastBudget = c.raycastBudget;
        out[i] = level;
    }
}

void QualitySettings::Reset()
{
    Super::Reset();
    MakeDefaultLevels(m_QualitySettings);
    // Index 5 is Ultra, the last of the six levels just made.
    m_CurrentQuality = 5;
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    // The version checks overlap, so one old file can pass through several. A version 2 file takes
    // its levels from the six named fields, has its shadow projection set to 0, and then also goes
    // through the version 4 step below.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(3))
    {
        // The fixed six levels were stored one field each under their old names.
        MakeDefaultLevels(m_QualitySettings);
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(m_QualitySettings[i], kOldQualityLevelNames[i]);
        if (transfer.StoredVersionAtMost(2))
            for (QualitySetting& level : m_QualitySettings)
                level.shadowProjection = 0;
    }
    else
    {
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
    transfer.Align();
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    // For these files the mobile default replaces the m_CurrentQuality read above, with 2 as the
    // starting value.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(4))
    {
        int32_t defaultMobile = 2;
        transfer.Transfer(defaultMobile, "m_DefaultMobileQuality");
        m_CurrentQuality = defaultMobile;
        // Renaming goes by position, so it is done only when the list has exactly six levels. A
        // list of any other length keeps its stored names.
        if (m_QualitySettings.size() == 6)
            for (int i = 0; i < 6; ++i)
                m_QualitySettings[i].name = kQualityLevelNames[i];
    }
}

// Leaves at least one level, each with usable values, and an index that points at one of them. The
// order matters: not-a-number and infinite values first, then the negative distance, then the
// level's own clamps.
void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The level added here still passes through the loop below like a stored one.
    if (m_QualitySettings.empty())
    {
        dynamic_array<QualitySetting> defaults(kMemTempAlloc);
        MakeDefaultLevels(defaults);
        m_QualitySettings.push_back(defaults[kHighQualityLevel]);
    }
    // Values no level can use take the defaults of the level at that place first; the level's
    // own clamps pass a not-a-number through.
    dynamic_array<QualitySetting> defaults(kMemTempAlloc);
    MakeDefaultLevels(defaults);
    for (size_t i = 0; i < m_QualitySettings.size(); ++i)
    {
        QualitySetting& level = m_QualitySettings[i];
        // Levels are matched to the defaults by position, not by name: the third level falls back
        // on Medium whatever it is called.
        const QualitySetting& fallback = i < defaults.size() ? defaults[i] : defaults[kHighQualityLevel];
        const core::string prefix = Format("m_QualitySettings[%d] ('%s').", int(i), level.name.c_str());
        // The strings are kept in a local array because the repair calls take bare character
        // pointers, which must stay valid until those calls return.
        const core::string names[] = {prefix + "shadowDistance",
                                      prefix + "shadowNearPlaneOffset",
                                      prefix + "shadowCascade2Split",
                                      prefix + "shadowCascade4Split",
                                      prefix + "lodBias",
                                      prefix + "streamingMipmapsMemoryBudget",
                                      prefix + "resolutionScalingFixedDPIFactor"};
        StoredValues::RepairNonFinite(
            *this, {StoredValues::Field(names[0].c_str(), level.shadowDistance, fallback.shadowDistance),
                    StoredValues::Field(names[1].c_str(), level.shadowNearPlaneOffset, fallback.shadowNearPlaneOffset),
                    StoredValues::Field(names[2].c_str(), level.shadowCascade2Split, fallback.shadowCascade2Split),
                    StoredValues::Field(names[3].c_str(), level.shadowCascade4Split, fallback.shadowCascade4Split),
                    // The level's own rule makes a not-a-number bias 0.01.
                    StoredValues::Field(names[4].c_str(), level.lodBias, 0.01f),
                    StoredValues::Field(names[5].c_str(), level.streamingMipmapsMemoryBudget,
                                        fallback.streamingMipmapsMemoryBudget),
                    StoredValues::Field(names[6].c_str(), level.resolutionScalingFixedDPIFactor,
                                        fallback.resolutionScalingFixedDPIFactor)});
        // A negative distance turns shadows off without a word; the level's own rule raises it.
        StoredValues::RepairBelow(*this, names[0].c_str(), level.shadowDistance, 0.0f);
        level.Sanitize();
    }
    // The list is not empty by now, so the upper bound is at least 0.
    m_CurrentQuality = ClampQualityInt(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Covers a list that is still empty here; the clamp and GetCurrent below need at least one
    // level.
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The player's saved choice wins over the stored index, which serves as the default. The saved
    // number may not fit the present list: 5 with three levels becomes 2.
    const int32_t stored = PlayerPrefsGetInt("KolviGraphicsQuality", m_CurrentQuality);
    m_CurrentQuality = ClampQualityInt(stored, 0, GetLevelCount() - 1);
    // With -1 there is no earlier level to compare, so the screen and VR steps are skipped.
    ApplySettings(-1, false);
}

float QualitySettings::GetShadowDistance() const
{
    return m_QualitySettings.empty() ? 0.0f : GetCurrent().shadowDistance;
}

void QualitySettings::SetShadowDistance(float value)
{
    // Changes the current level's own entry, so the value stays with that level when another is
    // chosen. Nothing is applied from here.
    if (!m_QualitySettings.empty())
        m_QualitySettings[m_CurrentQuality].shadowDistance = std::max(value, 0.0f);
}

// Applies the level m_CurrentQuality points at, so a caller switching levels must set the index
// first and pass the old one as previousIndex.
void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    // Off, per texture, or forced on for every texture: live textures take it at once.
    Texture::SetAnisotropicFilteringMode(level.anisotropicTextures);
    // Textures already on the device are uploaded again without their largest mips.
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    // While the world plays, levels stripped from the build are never chosen.
    ApplyQualityLODSettings(level.lodBias, level.maximumLODLevel, IsPlaying() ? m_StrippedMaximumLODLevel : 0);
    TextureStreamingService::Get().ApplyQualitySettings(level);
    // The old index is checked against the present list before it is used, so -1 or an index past
    // the end simply skips the comparison.
    if (applyExpensiveChanges && previousIndex >= 0 && previousIndex < GetLevelCount())
    {
        const QualitySetting& previous = m_QualitySettings[previousIndex];
        // Only anti-aliasing and vertical sync lead to a screen refresh and a VR notice; levels
        // that agree on both switch without either.
        if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
        {
            if (ScreenManager* screen = GetScreenManagerPtr())
                screen->RefreshRequestedResolution();
            if (IVRDevice* vr = XRService::Get().Device())
                vr->OnQualitySettingsChanged();
        }
    }
}

// Can return null, so callers must check the result.
QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromContextOfType(kQualitySettings, TypeOf<QualitySettings>()));
}

namespace
{
    // Null when there is no manager, when the list is empty or when the index lies outside it. The
    // range test is needed because GetLevel takes the index as given.
    const QualitySetting* ActiveQualityLevel()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (quality == nullptr)
            return nullptr;
        const int index = quality->GetCurrentIndex();
        return index >= 0 && index < quality->GetLevelCount() ? &quality->GetLevel(index) : nullptr;
    }
} // namespace

int32_t GetActiveQualityVSyncCount()
{
    const QualitySetting* level = ActiveQualityLevel();
    return level != nullptr ? level->vSyncCount : 0;
}

int32_t GetActiveQualityAntiAliasing()
{
    const QualitySetting* level = ActiveQualityLevel();
    return level != nullptr ? level->antiAliasing : 0;
}

// Falls back to 1, not 0 as the two functions above do, so that multiplying by the factor changes
// nothing when no level is active.
float GetActiveQualityFixedDPIFactor()
{
    const QualitySetting* level = ActiveQualityLevel();
    return level != nullptr ? level->resolutionScalingFixedDPIFactor : 1.0f;
}
