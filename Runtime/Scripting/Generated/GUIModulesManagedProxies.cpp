#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>
#include <utility>

namespace Scripting
{
    // Named: unity batches share one translation unit with the core proxies.
    namespace GUIModulesProxies
    {
        const char kIMGUI[] = "KolviEngine.IMGUIModule.dll";
        const char kUI[] = "KolviEngine.UIModule.dll";
        const char kTextRendering[] = "KolviEngine.TextRenderingModule.dll";
        const char kTextCore[] = "KolviEngine.TextCoreModule.dll";
        const char kUIElements[] = "KolviEngine.UIElementsModule.dll";
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

        // clang-format off
        ModuleClassProxy g_Proxies[] = {
            {kIMGUI, {"::Scripting::KolviEngine::EventProxy", "KolviEngine", "Event", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUIProxy", "KolviEngine", "GUI", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUIContentProxy", "KolviEngine", "GUIContent", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUILayoutEntryProxy", "KolviEngine", "GUILayoutEntry", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUILayoutGroupProxy", "KolviEngine", "GUILayoutGroup", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUIScrollGroupProxy", "KolviEngine", "GUIScrollGroup", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUISkinProxy", "KolviEngine", "GUISkin", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUIStyleProxy", "KolviEngine", "GUIStyle", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUITargetAttributeProxy", "KolviEngine", "GUITargetAttribute", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::GUIUtilityProxy", "KolviEngine", "GUIUtility", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::ScrollViewStateProxy", "KolviEngine", "ScrollViewState", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::SliderStateProxy", "KolviEngine", "SliderState", kRef, nullptr, {}}},
            {kIMGUI, {"::Scripting::KolviEngine::TextEditorProxy", "KolviEngine", "TextEditor", kRef, nullptr, {}}},
            {kUI, {"::Scripting::KolviEngine::CanvasProxy", "KolviEngine", "Canvas", kRef, nullptr, {}}},
            {kTextRendering, {"::Scripting::KolviEngine::CharacterInfoProxy", "KolviEngine", "CharacterInfo", kValue, nullptr, {}}},
            {kTextRendering, {"::Scripting::KolviEngine::FontProxy", "KolviEngine", "Font", kRef, nullptr, {}}},
            {kTextRendering, {"::Scripting::KolviEngine::TextGeneratorProxy", "KolviEngine", "TextGenerator", kRef, nullptr, {}}},
            {kTextRendering, {"::Scripting::KolviEngine::UICharInfoProxy", "KolviEngine", "UICharInfo", kValue, nullptr, {}}},
            {kTextRendering, {"::Scripting::KolviEngine::UILineInfoProxy", "KolviEngine", "UILineInfo", kValue, nullptr, {}}},
            {kTextRendering, {"::Scripting::KolviEngine::UIVertexProxy", "KolviEngine", "UIVertex", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::FaceInfoProxy", "KolviEngine.TextCore", "FaceInfo", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::GlyphProxy", "KolviEngine.TextCore", "Glyph", kRef, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::GlyphMetricsProxy", "KolviEngine.TextCore", "GlyphMetrics", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::GlyphRectProxy", "KolviEngine.TextCore", "GlyphRect", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecordProxy", "KolviEngine.TextCore.LowLevel", "GlyphAdjustmentRecord", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphLoadFlagsProxy", "KolviEngine.TextCore.LowLevel", "GlyphLoadFlags", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphMarshallingStructProxy", "KolviEngine.TextCore.LowLevel", "GlyphMarshallingStruct", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphPackingModeProxy", "KolviEngine.TextCore.LowLevel", "GlyphPackingMode", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecordProxy", "KolviEngine.TextCore.LowLevel", "GlyphPairAdjustmentRecord", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphRenderModeProxy", "KolviEngine.TextCore.LowLevel", "GlyphRenderMode", kValue, nullptr, {}}},
            {kTextCore, {"::Scripting::KolviEngine::TextCore::LowLevel::GlyphValueRecordProxy", "KolviEngine.TextCore.LowLevel", "GlyphValueRecord", kValue, nullptr, {}}},
            {kUIElements, {"::Scripting::KolviEngine::UIElements::UIR::UtilityProxy", "KolviEngine.UIElements.UIR", "Utility", kRef, nullptr, {}}},
            {kUIElements, {"::Scripting::KolviEngine::Yoga::NativeProxy", "KolviEngine.Yoga", "Native", kRef, nullptr, {}}},
        };
        // clang-format on
        constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);
        constexpr size_t kGUIContentIndex = 2;
        constexpr size_t kGUIStyleIndex = 7;

        GUIContentProxyFields g_ContentFields;

        void LookUpField(ScriptingClassPtr klass, const char* name, ObjectProxyField& record)
        {
            record.field = klass ? ScriptingClassGetField(klass, name) : nullptr;
            record.offset = record.field ? ScriptingFieldGetOffset(record.field) : -1;
        }

        void ClearField(ObjectProxyField& record)
        {
            record.field = nullptr;
            record.offset = -1;
        }

        template <size_t I> void LookUpProxy()
        {
            ModuleClassProxy& entry = g_Proxies[I];
            ManagedClassProxy& proxy = entry.proxy;
            proxy.klass = LookupScriptingClass(entry.assemblyFileName, proxy.ns, proxy.className);
            proxy.array.ReleaseAndClear();
            if (proxy.klass != nullptr)
                proxy.array.AcquireStrong(ScriptingArrayNew(proxy.klass, proxy.elementSize, 0));
            if constexpr (I == kGUIContentIndex)
            {
                LookUpField(proxy.klass, "m_Text", g_ContentFields.text);
                LookUpField(proxy.klass, "m_Image", g_ContentFields.image);
                LookUpField(proxy.klass, "m_Tooltip", g_ContentFields.tooltip);
            }
        }

        template <size_t I> void ClearProxy()
        {
            ManagedClassProxy& proxy = g_Proxies[I].proxy;
            proxy.klass = nullptr;
            proxy.array.ReleaseAndClear();
            if constexpr (I == kGUIContentIndex)
            {
                ClearField(g_ContentFields.text);
                ClearField(g_ContentFields.image);
                ClearField(g_ContentFields.tooltip);
            }
        }

        template <size_t... I> void RegisterAll(std::index_sequence<I...>)
        {
            ManagedProxyRegistry* registry = GetManagedProxyRegistry();
            (RegisterManagedProxy(registry, g_Proxies[I].proxy.registrationName, &LookUpProxy<I>, &ClearProxy<I>), ...);
        }

        bool g_Registered = false;
        void RegisterNode(void*)
        {
            RegisterGUIModulesManagedProxies();
        }
        // Linked at program load and unlinked again at exit, so the start-up list never keeps
        // a node of a unit whose statics are gone.
        RuntimeInitializeAndCleanupRegistration g_ProxyNodeRegistration(&RegisterNode, nullptr, 0);
    } // namespace GUIModulesProxies

    ModuleClassProxy* GetGUIModulesManagedProxies(size_t* count)
    {
        *count = GUIModulesProxies::kProxyCount;
        return GUIModulesProxies::g_Proxies;
    }

    const ManagedClassProxy* FindGUIModulesManagedProxy(const char* registrationName)
    {
        for (const ModuleClassProxy& entry : GUIModulesProxies::g_Proxies)
            if (std::strcmp(entry.proxy.registrationName, registrationName) == 0)
                return &entry.proxy;
        return nullptr;
    }

    const GUIContentProxyFields& GetGUIContentProxyFields()
    {
        return GUIModulesProxies::g_ContentFields;
    }

    ScriptingClassPtr GetGUIStyleProxyClass()
    {
        return GUIModulesProxies::g_Proxies[GUIModulesProxies::kGUIStyleIndex].proxy.klass;
    }

    void RegisterGUIModulesManagedProxies()
    {
        if (GUIModulesProxies::g_Registered)
            return;
        CreateManagedProxyRegistry();
        GUIModulesProxies::g_Registered = true;
        GUIModulesProxies::RegisterAll(std::make_index_sequence<GUIModulesProxies::kProxyCount>());
    }
} // namespace Scripting
