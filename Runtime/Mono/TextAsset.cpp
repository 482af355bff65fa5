/*
 * Stores and serializes the text asset's bytes and exposes them to managed code through two
 * internal calls. Both getters resolve the managed wrapper to its native asset first, then copy
 * the payload into a new managed array or string.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstring>

IMPLEMENT_REGISTER_CLASS(TextAsset, "TextAsset", 49)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Script(kMemString) {}

TextAsset::~TextAsset() = default;

void TextAsset::SetScript(const char* data, size_t size)
{
    // The explicit length keeps embedded zero bytes; a size of 0 leaves the payload empty.
    m_Script.assign(data, size);
}

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    // The base fields go first, so this order is part of the stored layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", TransferMetaFlags(0x4000001));
}

namespace
{
    // Raises a null reference exception when the wrapper yields no TextAsset. The getters use the
    // result without a check, so they rely on that raise to leave the call.
    TextAsset* TextAssetFromWrapper(ScriptingObjectPtr self)
    {
        Object* object = Scripting::GetEngineObjectFromWrapper(self);
        TextAsset* asset = dynamic_kolvi_object_cast<TextAsset>(object);
        if (asset == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return asset;
    }

    ScriptingArrayPtr TextAsset_get_bytes(ScriptingObjectPtr self)
    {
        TextAsset* asset = TextAssetFromWrapper(self);
        const core::string& payload = asset->GetScript();
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ScriptingClassPtr byteClass = common != nullptr ? common->byte : nullptr;
        ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, int64_t(payload.size()));
        // An empty payload has no element 0 to address, so the copy is skipped and the zero-length
        // array is returned.
        if (array != nullptr && !payload.empty())
            std::memcpy(ScriptingArrayElementPtr(array, 0, 1), payload.data(), payload.size());
        return array;
    }

    ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self)
    {
        TextAsset* asset = TextAssetFromWrapper(self);
        const core::string& payload = asset->GetScript();
        // Passing the size means a zero byte inside the payload does not cut the string short.
        return ScriptingStringNewLength(payload.data(), payload.size());
    }

    void RegisterTextAssetInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.TextAsset::get_bytes", &TextAsset_get_bytes);
        Scripting::RegisterInternalCall("KolviEngine.TextAsset::get_text", &TextAsset_get_text);
    }
} // namespace

void RegisterTextAssetClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the work, so a repeated call adds neither the class nor the registrar a second
    // time.
    s_Registered = true;
    RegisterClass_TextAsset();
    AddInternalCallRegistrar(&RegisterTextAssetInternalCalls);
}
