/*
 * Turns lists of shader variants into warm-up requests for ShaderWarmUpService and exposes them to
 * scripts. A request starts from a stored collection, whose entries are merged by shader id, or
 * from the loaded shaders, whose compiled programs are walked to build the same kind of list. Both
 * paths end in the service's WarmUp, which does the drawing and returns the count. A collection
 * also remembers that it was warmed up, and Clear resets that. Script calls reach the native
 * object through CollectionSelf, and they become available after
 * RegisterShaderVariantCollectionClass has added their registrar.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS(ShaderVariantCollection, "ShaderVariantCollection", 200)
IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

KOLVI_SERVICE(ShaderWarmUpService, NullShaderWarmUpService, Subsystem::kRenderLoop)

template <class TransferFunction> void ShaderVariantRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(keywords, "keywords");
    transfer.Transfer(passType, "passType");
}

template <class TransferFunction> void ShaderVariantCollectionEntry::Transfer(TransferFunction& transfer)
{
    // Shaped like a map element, but the list holding it is a plain vector, so duplicate shaders
    // and their order survive in the stored form.
    transfer.Transfer(shader, "first");
    transfer.Transfer(variants, "second");
}

template <class TransferFunction> void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

ShaderVariantCollection::~ShaderVariantCollection() = default;

int ShaderVariantCollection::WarmUp(bool force)
{
    // 0 here means skipped; the service may also return 0 for a request that drew nothing.
    if (m_WarmedUp && !force)
        return 0;
    // Set before the service runs and whatever it returns, so the flag records the request and not
    // its success. It isn't part of Transfer, so it is not stored with the collection.
    m_WarmedUp = true;
    // Warmed up as a map from shader to variants: in the shaders' id order, each shader
    // listed more than once once, with its variants in the order they are listed.
    std::vector<ShaderVariantCollectionEntry> byShader;
    for (const ShaderVariantCollectionEntry& entry : m_Shaders)
    {
        // Keeps byShader sorted at each step, which the next search depends on. Listed ids 30, 10,
        // 30, 20 give [30], [10, 30], a merge into 30, then [10, 20, 30].
        auto at = std::lower_bound(byShader.begin(), byShader.end(), entry.shader.instanceID,
                                   [](const ShaderVariantCollectionEntry& e, int32_t id)
                                   { return e.shader.instanceID < id; });
        // The end check has to come first: lower_bound returns end() when the id is larger than
        // those already there.
        if (at != byShader.end() && at->shader.instanceID == entry.shader.instanceID)
            at->variants.insert(at->variants.end(), entry.variants.begin(), entry.variants.end());
        else
            byShader.insert(at, entry);
    }
    return ShaderWarmUpService::Get().WarmUp(byShader);
}

int WarmupAllLoadedShaders()
{
    // Per loaded shader, every keyword set its passes' vertex programs were built for, under
    // the pass's light mode.
    std::vector<ShaderVariantCollectionEntry> entries;
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjects(TypeOf<Shader>(), shaders);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        const ShaderImpl* impl = shader->GetShaderImpl();
        // A shader without an implementation has no passes to walk and is left out.
        if (impl == nullptr)
            continue;
        ShaderVariantCollectionEntry entry;
        entry.shader.instanceID = shader->GetInstanceID();
        // Spans the subshaders and passes of one shader, so a pair found again in a later
        // subshader adds no second record. The search is linear and needs equality alone.
        std::vector<std::pair<int, ShaderKeywordSet>> seen;
        for (int s = 0; s < impl->GetSubShaderCount(); ++s)
        {
            const SubShader& sub = impl->GetSubShader(s);
            for (int p = 0; p < sub.GetPassCount(); ++p)
            {
                const ShaderPass* pass = sub.GetPass(p);
                // A missing pass or vertex program leaves this null, and the loop condition tests
                // it before asking for the count.
                const ShaderProgram* program = pass != nullptr ? pass->state.programs[kShaderVertex] : nullptr;
                for (size_t v = 0; program != nullptr && v < program->GetSubProgramCount(); ++v)
                {
                    // The light mode is part of the key: the same keyword set under two light
                    // modes gives two records, under one light mode a single record.
                    std::pair<int, ShaderKeywordSet> key{pass->state.lightMode,
                                                         program->GetSubProgram(v)->GetKeywords()};
                    if (std::find(seen.begin(), seen.end(), key) != seen.end())
                        continue;
                    seen.push_back(key);
                    ShaderVariantRecord variant;
                    // Records carry keyword names, so the set is spelled out with this shader's
                    // own keyword maps.
                    variant.keywords = GetKeywordString(shader->GetKeywordMaps(), key.second);
                    variant.passType = key.first;
                    entry.variants.push_back(std::move(variant));
                }
            }
        }
        if (!entry.variants.empty())
            entries.push_back(std::move(entry));
    }
    // No warmed-up flag is consulted or set here, so a repeated call collects and submits the list
    // again.
    return ShaderWarmUpService::Get().WarmUp(entries);
}

namespace
{
    // Shared entry check of the script calls: a wrapper that yields no collection raises a null
    // reference exception in the script. The raise must not return, since the pointer is
    // dereferenced right after it.
    ShaderVariantCollection& CollectionSelf(ScriptingObjectPtr self)
    {
        auto* collection =
            dynamic_kolvi_object_cast<ShaderVariantCollection>(Scripting::GetEngineObjectFromWrapper(self));
        if (collection == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *collection;
    }

    void ShaderVariantCollection_Internal_Create(ScriptingObjectPtr self)
    {
        Scripting::ConnectManagedWrapper(self, Object::Produce<ShaderVariantCollection>());
    }

    int32_t ShaderVariantCollection_get_shaderCount(ScriptingObjectPtr self)
    {
        return int32_t(CollectionSelf(self).GetShaders().size());
    }

    int32_t ShaderVariantCollection_get_variantCount(ScriptingObjectPtr self)
    {
        // Counts records as listed, so a variant listed twice counts twice.
        size_t count = 0;
        for (const ShaderVariantCollectionEntry& entry : CollectionSelf(self).GetShaders())
            count += entry.variants.size();
        return int32_t(count);
    }

    int32_t ShaderVariantCollection_get_isWarmedUp(ScriptingObjectPtr self)
    {
        return CollectionSelf(self).IsWarmedUp() ? 1 : 0;
    }

    void ShaderVariantCollection_WarmUp(ScriptingObjectPtr self)
    {
        // Unforced, so a second script call does nothing until Clear has run. The pass count is
        // dropped.
        CollectionSelf(self).WarmUp(false);
    }

    void ShaderVariantCollection_Clear(ScriptingObjectPtr self)
    {
        CollectionSelf(self).Clear();
    }

    void Shader_WarmupAllShaders()
    {
        // The warm-up itself runs as an argument of this log call; removing the message would
        // remove the work too.
        LogPrintf("Warmed up %d shader variant passes of the loaded shaders\n", WarmupAllLoadedShaders());
    }

    void RegisterShaderVariantCollectionInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        // These strings are the names the calls are registered under, so they must change together
        // with the script-side declarations.
        RegisterInternalCall("KolviEngine.ShaderVariantCollection::Internal_Create",
                             &ShaderVariantCollection_Internal_Create);
        RegisterInternalCall("KolviEngine.ShaderVariantCollection::get_shaderCount",
                             &ShaderVariantCollection_get_shaderCount);
        RegisterInternalCall("KolviEngine.ShaderVariantCollection::get_variantCount",
                             &ShaderVariantCollection_get_variantCount);
        RegisterInternalCall("KolviEngine.ShaderVariantCollection::get_isWarmedUp",
                             &ShaderVariantCollection_get_isWarmedUp);
        RegisterInternalCall("KolviEngine.ShaderVariantCollection::WarmUp", &ShaderVariantCollection_WarmUp);
        RegisterInternalCall("KolviEngine.ShaderVariantCollection::Clear", &ShaderVariantCollection_Clear);
        RegisterInternalCall("KolviEngine.Shader::WarmupAllShaders", &Shader_WarmupAllShaders);
    }
} // namespace

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    // Without this reset, a collection refilled after Clear would skip its next unforced warm-up.
    m_WarmedUp = false;
}

void RegisterShaderVariantCollectionClass()
{
    static bool s_Registered = false;
    // Makes repeated calls harmless: the class and the registrar are added on the first one.
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_ShaderVariantCollection();
    // Hands over the function's address without calling it; the script calls are registered when
    // the registrar is run.
    AddInternalCallRegistrar(&RegisterShaderVariantCollectionInternalCalls);
}
