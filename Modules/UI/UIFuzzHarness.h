#pragma once
// What the fuzz target of the stored UI components runs, shared with the test that writes
// and replays its corpus: the first byte picks the class (0 Canvas, 1 CanvasRenderer,
// 2 CanvasGroup), the rest is the stored form, read by the plain reader, checked and woken
// without a game object, then asked what the canvas code asks. Also the corpus seeds.
//
// Test and fuzz support only.

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace UIFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterMeshClass();
        UIModule::RegisterClasses();
        TypeManager::InitializeAllTypes();
    }

    inline Object* ProduceKind(uint8_t kind)
    {
        switch (kind % 3)
        {
        case 0:
            return Object::Produce<UI::Canvas>();
        case 1:
            return Object::Produce<UI::CanvasRenderer>();
        default:
            return Object::Produce<UI::CanvasGroup>();
        }
    }

    inline void ReadStoredUIComponent(const uint8_t* data, size_t size)
    {
        Setup();
        if (size == 0)
            return;
        std::vector<uint8_t> bytes(data + 1, data + size);
        Object* object = ProduceKind(data[0]);
        ReadObjectFromVector(*object, bytes);
        object->CheckConsistency();
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (UI::Canvas* canvas = dynamic_kolvi_object_cast<UI::Canvas>(object))
        {
            canvas->GetRenderMode();
            canvas->GetSortingOrder();
            canvas->GetPixelPerfect();
            canvas->GetAdditionalShaderChannels();
            canvas->UpdateBatches(true);
        }
        else if (UI::CanvasGroup* group = dynamic_kolvi_object_cast<UI::CanvasGroup>(object))
            group->SetAlpha(group->GetAlpha() * 0.5f);
        else if (UI::CanvasRenderer* renderer = dynamic_kolvi_object_cast<UI::CanvasRenderer>(object))
            renderer->SyncToInstructions();
        Object::DestroyAndFree(object);
    }

    inline Seeds UIComponentSeeds()
    {
        Setup();
        Seeds seeds;
        auto add = [&seeds](const char* name, uint8_t kind, Object& object)
        {
            std::vector<uint8_t> bytes;
            WriteObjectToVector(object, bytes);
            bytes.insert(bytes.begin(), kind);
            seeds.emplace_back(name, std::move(bytes));
            Object::DestroyAndFree(&object);
        };
        UI::Canvas* overlay = Object::Produce<UI::Canvas>();
        overlay->SetRenderMode(UI::kRenderModeOverlay);
        overlay->SetSortingOrder(-7);
        overlay->SetAdditionalShaderChannels(25);
        overlay->SetPixelPerfect(true);
        add("canvas-overlay", 0, *overlay);
        add("canvas-world", 0, *Object::Produce<UI::Canvas>());
        UI::CanvasRenderer* renderer = Object::Produce<UI::CanvasRenderer>();
        renderer->SetCullTransparentMesh(true);
        add("renderer-cull-transparent", 1, *renderer);
        UI::CanvasGroup* group = Object::Produce<UI::CanvasGroup>();
        group->SetAlpha(0.25f);
        group->SetIgnoreParentGroups(true);
        add("group-quarter", 2, *group);
        return seeds;
    }
} // namespace UIFuzz
