// A stored LightmapSettings read by the plain reader and woken: the scene mapping's indices are
// checked on load, the lightmap textures resolved, the decode values and the lightmap shader
// state computed for every renderer record, and the mapping's look-ups and scene merges run.
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapShaderState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The classes must be registered before Produce can make a LightmapSettings, and once per
    // process is enough.
    static bool ready =
        (SetLogConsoleOutputEnabled(false), RegisterObjectModelClasses(), RegisterLightingClasses(), true);
    (void)ready;
    LightmapSettings* settings = Object::Produce<LightmapSettings>();
    ReadObjectFromVector(*settings, std::vector<uint8_t>(data, data + size));
    settings->RebuildLightmapTextureIDs();
    settings->GetLightmapDecodeValues();
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // Held across the renderer loop, which applies lightmaps from this shared data.
    LightmapSettingsSharedDataRef frame = settings->AcquireSharedData();
    ShaderPassContext context;
    BuiltinShaderParamValues builtins;
    for (const EnlightenRendererInformation& record : mapping.GetRenderers())
    {
        mapping.GetRendererSystemHash(record.renderer);
        // A stored systemId may be negative or past the table, so it is checked before indexing;
        // such a record passes a null system to the atlas look-up.
        const EnlightenSystemInformation* system =
            record.systemId >= 0 && size_t(record.systemId) < mapping.GetSystems().size()
                ? &mapping.GetSystems()[size_t(record.systemId)]
                : nullptr;
        mapping.GetSystemAtlas(system);
        // The narrowing to 16 bits wraps: -1 becomes 65535 and 70000 becomes 4464. ApplyLightmaps
        // therefore meets indices that need not match any lightmap.
        ApplyLightmaps(frame.Get(), LightmapIndices{uint16_t(record.systemId), uint16_t(record.renderer)}, context,
                       builtins, false);
    }
    for (size_t s = 0; s < mapping.GetSystems().size(); ++s)
    {
        int x = 0, y = 0;
        mapping.FindTerrainChunksByHash(mapping.GetSystems()[s].inputSystemHash, x, y);
        Vector4f st;
        // A system may have no renderer, in which case there is no scale and offset to ask for.
        if (const EnlightenRendererInformation* first = mapping.GetSystemFirstRenderer(int(s)))
            mapping.GetTerrainChunkScaleOffset(first->renderer, mapping.GetSystems()[s].inputSystemHash, st);
    }
    // Adding the same mapping twice makes the merge handle identical systems and renderers.
    // ValidateIndices runs last, on what the two additions and the removal leave.
    EnlightenSceneMapping merged;
    merged.AddScene(1, mapping);
    merged.AddScene(2, mapping);
    merged.RemoveScene(0);
    merged.ValidateIndices();
    // The shared data reference is given up before the settings it came from are destroyed.
    frame.Reset();
    Object::DestroyAndFree(settings);
    return 0;
}
