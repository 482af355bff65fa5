#include "tools/shaderpack/BuiltinSkinObject.h"

#include "Modules/IMGUI/DefaultSkinObject.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/IMGUIStyleFieldCodec.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/GUIStyleFieldCodec.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "tools/shaderpack/BuiltinFont.h"

#include <vector>

namespace
{
    constexpr const char* kSkinAssembly = "KolviEngine.IMGUIModule.dll";

    // The script domain of one write: the core module and the GUI module, with the GUI's style
    // codec (without it the style fields have no form and the skin is stored without its
    // styles); closed, and the style class query and codec cleared, however it ends.
    class SkinDomain
    {
      public:
        SkinDomain()
        {
            RegisterExportBindings();
            // The styles' native records are made through the GUI's internal calls.
            IMGUIModule::Register();
            if (!ScriptingRuntime::IsInitialized() && !InitializeScriptingRuntime("", "", 0, nullptr))
                return;
            m_Domain = Object::Produce<MonoManager>();
            m_Domain->Reset();
            std::vector<core::string> names = {core::string("KolviEngine.dll"),
                                               core::string("KolviEngine.CoreModule.dll"), core::string(kSkinAssembly)};
            std::vector<int32_t> types = {1, 1, 1};
            // Before the domain starts: its transfer traits give style fields the style's own form.
            GUIStyleClassService::Set(&GetIMGUIStyleClassService());
            GUIStyleFieldCodec::Set(&GetIMGUIStyleFieldCodec());
            m_Domain->SetAssemblies(names, types);
            m_Domain->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        ~SkinDomain()
        {
            GUIStyleClassService::Set(nullptr);
            GUIStyleFieldCodec::Set(nullptr);
            if (m_Domain != nullptr)
                Object::DestroyAndFree(m_Domain);
        }
        SkinDomain(const SkinDomain&) = delete;
        SkinDomain& operator=(const SkinDomain&) = delete;

        MonoManager* get() const { return m_Domain; }

      private:
        MonoManager* m_Domain = nullptr;
    };
} // namespace

bool WriteBuiltinSkinObject(SerializedFileWriter& writer, const std::map<std::string, int32_t>& textures,
                            const std::map<int32_t, int64_t>& textureLocalIDs, std::string& error)
{
    SkinDomain domain;
    if (domain.get() == nullptr ||
        domain.get()->FindClassInAssembly(kSkinAssembly, "KolviEngine", "GUISkin") == nullptr)
    {
        error = "the default skin: the managed runtime has no KolviEngine.GUISkin";
        return false;
    }
    // Made after the domain, so destroyed before it goes.
    BuiltinObjects made;
    MonoScript* script = made.Make<MonoScript>();
    MonoBehaviour* skin = made.Make<MonoBehaviour>();
    if (script == nullptr || skin == nullptr)
    {
        error = "the default skin: the script and behaviour classes are not registered";
        return false;
    }
    script->SetName("GUISkin");
    script->SetClassName("GUISkin");
    script->SetNameSpace("KolviEngine");
    script->SetAssemblyName(kSkinAssembly);
    script->RebuildFromAwake();
    ScriptingObjectPtr instance = skin->SetScript(script) ? skin->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        error = "the default skin: no KolviEngine.GUISkin instance could be made";
        return false;
    }
    skin->SetName("GameSkin");
    // Its styles are made when the skin builds its style lookup.
    if (ScriptingMethodPtr apply = ScriptingClassFindMethodByName(ScriptingObjectGetClass(instance), "Apply", 0))
    {
        ScriptingInvocation invocation(instance, apply);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    if (FillDefaultSkin(instance,
                        [&](const char* name)
                        {
                            auto found = textures.find(name);
                            return found != textures.end() ? found->second : 0;
                        }) != DefaultSkinStyleCount())
    {
        error = "the default skin: a style of KolviEngine.GUISkin has no native record";
        return false;
    }
    // No font is stored: a domain without the text module's image could not read the reference.
    // The module gives the loaded skin the built-in font.
    return WriteBuiltinObjects(writer, {{skin, kDefaultSkinObjectID}, {script, kDefaultSkinScriptID}}, textureLocalIDs,
                               "the default skin", error);
}
