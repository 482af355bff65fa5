#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    struct RTColorRow
    {
        uint32_t linear;
        uint32_t sRGB;
    };
    // Rows 7 and 9 come from the capabilities' default formats.
    const RTColorRow kRTColorTable[kRTFormatCount] = {
        {8, 4},   {142, 0}, {48, 0}, {143, 0}, {69, 0}, {67, 0}, {71, 0},  {0, 0},   {75, 0}, {0, 0},
        {24, 0},  {52, 0},  {50, 0}, {46, 0},  {49, 0}, {45, 0}, {5, 0},   {44, 0},  {42, 0}, {41, 0},
        {59, 57}, {144, 0}, {74, 0}, {22, 0},  {32, 0}, {6, 0},  {86, 85}, {84, 83}, {21, 0}};

    bool CapsCanRender(uint32_t format)
    {
        return GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(format), kUsageRender);
    }
} // namespace

uint32_t GetGraphicsFormatForRenderTextureFormat(int format, bool sRGB)
{
    if (format == kRTFormatDefault)
        return GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
    if (format == kRTFormatDefaultHDR)
        return GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR);
    if (format < 0 || format >= kRTFormatCount)
        return 0;
    const RTColorRow& row = kRTColorTable[format];
    return sRGB && row.sRGB != 0 ? row.sRGB : row.linear;
}

uint32_t GetGraphicsFormat_RenderTextureFormat(int format, int readWriteMode)
{
    const bool linearProject = ActiveColorSpaceService::Get().ActiveColorSpace() == 1;
    const bool sRGB = readWriteMode == 2 || (readWriteMode == 0 && linearProject);
    return GetGraphicsFormatForRenderTextureFormat(format, sRGB);
}

uint32_t GetDepthStencilGraphicsFormat(int depthBufferFormat)
{
    if (depthBufferFormat == 0)
        return 0;
    static const uint32_t k24[] = {92, 94};
    static const uint32_t k16[] = {90, 92, 94};
    const uint32_t* candidates = depthBufferFormat == 2 ? k24 : k16;
    const int count = depthBufferFormat == 2 ? 2 : 3;
    for (int i = 0; i < count; ++i)
        if (CapsCanRender(candidates[i]))
            return candidates[i];
    return 0;
}

KOLVI_SERVICE(ActiveColorSpaceService, NullActiveColorSpaceService, Subsystem::kObjectModel)
