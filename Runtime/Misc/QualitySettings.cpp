/*
 * Passes each request to apply a quality level to one process-wide hook; the settings object holds
 * the index and does no applying itself.
 */
#include "Runtime/Misc/QualitySettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Seams/Seams.h"

IMPLEMENT_REGISTER_CLASS(QualitySettings, "QualitySettings", kPersistentTypeID_QualitySettings)

namespace
{
    QualitySettings::ApplySettingsHook g_QualityApplySettingsHook = nullptr;
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

QualitySettings::~QualitySettings() = default;

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    // Without a hook the call does nothing. The hook gets the object by reference and can read the
    // active level from it.
    if (g_QualityApplySettingsHook != nullptr)
        g_QualityApplySettingsHook(*this, previousIndex, applyExpensiveChanges);
}

void QualitySettings::SetApplySettingsHook(ApplySettingsHook hook)
{
    // Replaces the earlier hook; null switches applying off.
    g_QualityApplySettingsHook = hook;
}

QualitySettings* GetQualitySettingsPtr()
{
    return dynamic_kolvi_object_cast<QualitySettings>(GetManagerFromContext(kQualitySettings));
}

KOLVI_SEAM_VARIABLE(g_QualityApplySettingsHook, "QualitySettings.applySettingsHook", Subsystem::kGraphicsDevice)
