/*
 * Turns an arbitrary byte string into one lighting object and exercises it, and builds well-formed
 * strings to start from. ReadStoredLighting uses byte 0 to choose the type through KindType, feeds
 * the rest to the reader, then runs the consistency check, the wake-up and the calls particular to
 * that type before freeing the object. StoredLightingSeeds goes the other way, writing configured
 * objects behind the same kind byte. Both call Setup first, because the classes have to be
 * registered before objects are produced.
 */
#pragma once
// What the stored-lighting fuzz target runs, shared with the test that writes and replays its
// corpus: the first byte picks the class (Light, GraphicsSettings, RenderSettings,
// LightProbes, ReflectionProbe), the rest is read by that class's plain reader, checked and woken, and its
// derived values computed (every reader must stay inside the data; clamps, derived values and
// probe lookups must not fault on any stored value). Also the seeds.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <utility>
#include <vector>

namespace LightingFuzz
{
    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTransformModule();
        RegisterLightingClasses();
    }

    inline const Kolvi::Type* KindType(uint8_t kind)
    {
        // The remainder lets any byte choose a type: 7 gives 2, RenderSettings, and 255 gives 0,
        // Light. Changing the divisor or the order would give stored corpus files a different
        // class.
        switch (kind % 5)
        {
        case 0:
            return TypeOf<Light>();
        case 1:
            return TypeOf<GraphicsSettings>();
        case 2:
            return TypeOf<RenderSettings>();
        case 3:
            return TypeOf<LightProbes>();
        default:
            return TypeOf<ReflectionProbe>();
        }
    }

    inline void ReadStoredLighting(const uint8_t* data, size_t size)
    {
        Setup();
        // Byte 0 must exist before it is read. A single byte is enough: the object is then read
        // from an empty vector.
        if (size < 1)
            return;
        Object* object = Object::Produce(KindType(data[0]));
        object->Reset();
        std::vector<uint8_t> bytes(data + 1, data + size);
        ReadObjectFromVector(*object, bytes);
        // The check runs before waking and before the derived values, so those work on the values
        // it leaves behind.
        object->CheckConsistency();
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
        // At most one branch runs. GraphicsSettings has none, so it is only read, checked and
        // woken.
        if (Light* light = dynamic_kolvi_object_cast<Light>(object))
        {
            light->Precalc();
            light->RecalculateColor(true);
        }
        else if (RenderSettings* settings = dynamic_kolvi_object_cast<RenderSettings>(object))
        {
            settings->UpdateAmbientProbe();
            settings->UpdateIndirectSpecularColor();
        }
        else if (ReflectionProbe* reflection = dynamic_kolvi_object_cast<ReflectionProbe>(object))
        {
            // A loose probe (no game object, not in the manager): what renderers would read.
            reflection->GetTexture();
            reflection->GetTextureDecodeValues();
            reflection->GetExtents();
        }
        else if (LightProbes* probes = dynamic_kolvi_object_cast<LightProbes>(object))
        {
            // A kept set is walked from every cell, inside and far outside its probes.
            const Vector3f positions[3] = {Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-40.0f, 3.0f, 9.0f),
                                           Vector3f(1e6f, -1e6f, 1e6f)};
            // The starts run from one below the first cell to one past the last: a set of two
            // cells gives -1, 0, 1 and 2, so out-of-range starts are covered too.
            for (int start = -1; start <= probes->GetTetrahedraCount(); ++start)
                for (const Vector3f& position : positions)
                {
                    int index = start;
                    SphericalHarmonicsL2 sh;
                    probes->GetInterpolatedSH(position, index, sh);
                    // Restored before each lookup, so that whatever the previous one left in index
                    // does not change where the next starts.
                    index = start;
                    probes->GetInterpolatedOcclusion(position, index);
                    index = start;
                    probes->GetInterpolatedOcclusionForLight(position, index, 0);
                }
        }
        Object::DestroyAndFree(object);
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> StoredLightingSeeds()
    {
        Setup();
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        // Takes over the object: it is written out behind its kind byte and then destroyed, so the
        // caller's pointer is dead afterwards. The kind must agree with KindType, or the bytes
        // would be read back as another class.
        auto add = [&](const char* name, uint8_t kind, Object* object)
        {
            std::vector<uint8_t> bytes(1, kind);
            std::vector<uint8_t> stored;
            WriteObjectToVector(*object, stored);
            bytes.insert(bytes.end(), stored.begin(), stored.end());
            seeds.emplace_back(name, std::move(bytes));
            Object::DestroyAndFree(object);
        };
        Light* spot = Object::Produce<Light>();
        spot->Reset();
        spot->SetType(kLightSpot);
        spot->SetIntensity(2.0f);
        add("light-spot", 0, spot);
        Light* area = Object::Produce<Light>();
        area->Reset();
        area->SetType(kLightRectangle);
        add("light-rectangle", 0, area);
        GraphicsSettings* graphics = Object::Produce<GraphicsSettings>();
        graphics->Reset();
        PlatformShaderDefines defines;
        defines.shaderPlatform = 9;
        graphics->GetShaderDefinesPerShaderCompiler().push_back(defines);
        graphics->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(0));
        add("graphics-settings", 1, graphics);
        RenderSettings* render = Object::Produce<RenderSettings>();
        render->Reset();
        render->m_Fog = true;
        render->m_AmbientMode = kAmbientTrilight;
        add("render-settings", 2, render);
        // One inner cell of four probes and an outer cell beyond its face (0, 1, 2).
        dynamic_array<Vector3f> positions(kMemTempAlloc), rays(kMemTempAlloc);
        dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
        dynamic_array<Tetrahedron> cells(kMemTempAlloc);
        const Vector3f corners[4] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
        for (const Vector3f& corner : corners)
        {
            positions.push_back(corner);
            // The point (0.25, 0.25, 0.25) is the mean of the four corners, so each ray points
            // outwards; the corner at the origin gets about (-0.577, -0.577, -0.577).
            rays.push_back(Normalize(corner - Vector3f(0.25f, 0.25f, 0.25f)));
            SphericalHarmonicsL2 sh;
            sh.sh[0] = corner.x + 0.5f;
            coefficients.push_back(sh);
        }
        Tetrahedron inner;
        const int32_t innerCorners[4] = {0, 1, 2, 3};
        for (int k = 0; k < 4; ++k)
        {
            inner.indices[k] = innerCorners[k];
            // Entry k belongs to the face opposite corner k, so the face without corner 3 is the
            // one that leads to the outer cell, index 1.
            inner.neighbors[k] = k == 3 ? 1 : 0;
            // Sets entries 0, 4 and 8 to 1, an identity, because with corner 3 at the origin a
            // position's x, y and z already are the weights of corners 0, 1 and 2.
            inner.matrix[k * 3 + k % 3] = k < 3 ? 1.0f : 0.0f;
        }
        Tetrahedron outer;
        const int32_t outerCorners[4] = {0, 1, 2, -1};
        for (int k = 0; k < 4; ++k)
        {
            outer.indices[k] = outerCorners[k];
            outer.neighbors[k] = 0;
        }
        outer.matrix[9] = -1.0f;
        cells.push_back(inner);
        cells.push_back(outer);
        LightProbes* probes = Object::Produce<LightProbes>();
        probes->Reset();
        probes->SetData(positions, rays, coefficients, cells);
        // Each probe saw part of one shadow-mask light (channel 0) and all of another.
        dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
        for (int i = 0; i < 4; ++i)
        {
            LightProbeOcclusion record;
            record.probeOcclusionLightIndex[0] = 0;
            // Gives 0, 1/3, 2/3 and 1 for the four probes, so no two corners of the inner cell
            // agree.
            record.occlusion[0] = float(i) / 3.0f;
            record.occlusionMaskChannel[0] = 0;
            record.probeOcclusionLightIndex[1] = 1;
            occlusion.push_back(record);
        }
        probes->SetOcclusion(occlusion);
        add("light-probes", 3, probes);
        ReflectionProbe* reflection = Object::Produce<ReflectionProbe>();
        reflection->Reset();
        reflection->SetMode(kReflectionProbeRealtime);
        // One side is negative, so the corpus also covers a size with a sign.
        reflection->SetBoxSize(Vector3f(4, -2, 6));
        add("reflection-probe", 4, reflection);
        return seeds;
    }
} // namespace LightingFuzz
