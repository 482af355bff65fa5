#pragma once
// QualitySettings: the project's quality levels (global manager, slot 11).
// This holds the active level index and the apply hook; the levels and their
// application are filled in by the graphics side (SetApplySettingsHook).
//
// Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)

  public:
    QualitySettings(MemLabelId label, ObjectCreationMode mode);

    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    void SetCurrentIndexInternal(int32_t index) { m_CurrentQuality = index; }
    // Applies the current level; previousIndex -1 means "re-apply".
    void ApplySettings(int32_t previousIndex = -1, bool applyExpensiveChanges = false);

    typedef void (*ApplySettingsHook)(QualitySettings& settings, int32_t previousIndex, bool applyExpensiveChanges);
    static void SetApplySettingsHook(ApplySettingsHook hook);

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    }

  protected:
    ~QualitySettings() override;

  private:
    int32_t m_CurrentQuality = 0;
};

// Slot 11 of the manager context; null before it exists.
QualitySettings* GetQualitySettingsPtr();
