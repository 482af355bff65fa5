#pragma once
// What the stored-lighting fuzz target runs, shared with the test that writes and replays its
// corpus: the first byte picks the class (Light, GraphicsSettings, RenderSettings), the rest
// is read by that class's plain reader, checked and woken, and its derived values computed
// (every reader must stay inside the data; clamps and derived values must not fault on any
// stored value). Also the seeds.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Misc/GraphicsSettings.h"
#include "Runtime/Misc/RenderSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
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
        switch (kind % 3)
        {
        case 0:
            return TypeOf<Light>();
        case 1:
            return TypeOf<GraphicsSettings>();
        default:
            return TypeOf<RenderSettings>();
        }
    }

    inline void ReadStoredLighting(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 1)
            return;
        Object* object = Object::Produce(KindType(data[0]));
        object->Reset();
        std::vector<uint8_t> bytes(data + 1, data + size);
        ReadObjectFromVector(*object, bytes);
        object->CheckConsistency();
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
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
        Object::DestroyAndFree(object);
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> StoredLightingSeeds()
    {
        Setup();
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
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
        return seeds;
    }
} // namespace LightingFuzz
