#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/StereoRenderingPath.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// Draws that see the scene from one place (a shadow map from its light, the screen-space shadow
// mask over the whole view) are mono even while the camera draws both eyes in one pass. The
// device's single-pass mode is switched off, and the keyword of that mode cleared where the pass
// context has it on, until Restore or the end of the scope.
class ScopedMonoStereoRendering
{
  public:
    ScopedMonoStereoRendering(GfxDevice& device, ShaderPassContext& passContext)
        : m_Device(device), m_PassContext(passContext), m_Mode(device.GetSinglePassStereo())
    {
        m_Keyword = KeywordOfMode(m_Mode);
        if (m_Keyword >= 0 && !m_PassContext.keywords.IsEnabled(m_Keyword))
            m_Keyword = -1;
        if (m_Mode != kStereoRenderingMultiPass)
            m_Device.SetSinglePassStereo(kStereoRenderingMultiPass);
        if (m_Keyword >= 0)
            m_PassContext.keywords.Disable(m_Keyword);
    }
    // Puts the mode and the keyword back before the closing command buffers that should see them.
    void Restore()
    {
        if (m_Restored)
            return;
        m_Restored = true;
        if (m_Keyword >= 0)
            m_PassContext.keywords.Enable(m_Keyword);
        if (m_Mode != kStereoRenderingMultiPass)
            m_Device.SetSinglePassStereo(m_Mode);
    }
    ~ScopedMonoStereoRendering() { Restore(); }
    ScopedMonoStereoRendering(const ScopedMonoStereoRendering&) = delete;
    ScopedMonoStereoRendering& operator=(const ScopedMonoStereoRendering&) = delete;

    // The mode the device had when the scope began.
    int GetSavedMode() const { return m_Mode; }

  private:
    // Modes 1 double-wide, 2 instancing, 3 multiview.
    static int KeywordOfMode(int mode)
    {
        switch (mode)
        {
        case 1:
            return kKeywordSinglePassStereo;
        case 2:
            return kKeywordStereoInstancingOn;
        case 3:
            return kKeywordStereoMultiviewOn;
        default:
            return -1;
        }
    }
    GfxDevice& m_Device;
    ShaderPassContext& m_PassContext;
    int m_Mode;
    int m_Keyword = -1;
    bool m_Restored = false;
};
