/*
 * Lets the managed-field back ends create, copy, destroy and stream a native GUIStyle behind a
 * void pointer. Each Transfer overload casts the pointer back and forwards to TransferGUIStyle, so
 * the field layout is kept in one place for reading, writing and type trees. The codec and the
 * class service are file-level objects without state, handed out by reference.
 */
#include "Modules/IMGUI/IMGUIStyleFieldCodec.h"

#include "Modules/IMGUI/GUIStyleTransfer.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/GUIStyleFieldCodec.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamRead.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

namespace
{
    // The cast checks nothing: the pointer must be non-null and address a live GUIStyle.
    GUIStyle& StyleAt(void* style)
    {
        return *static_cast<GUIStyle*>(style);
    }

    class IMGUIStyleFieldCodec final : public GUIStyleFieldCodec
    {
      public:
        void* CreateStyle() const override { return new GUIStyle(); }
        // Counterpart of CreateStyle's new; the cast back gives delete the real type, so the
        // destructor runs.
        void DestroyStyle(void* style) const override { delete static_cast<GUIStyle*>(style); }
        void CopyStyle(void* destination, const void* source) const override
        {
            StyleAt(destination) = *static_cast<const GUIStyle*>(source);
        }

        void Transfer(void* style, BinaryStreamRead& transfer) const override
        {
            TransferGUIStyle(StyleAt(style), transfer);
        }
        void Transfer(void* style, BinaryStreamWrite& transfer) const override
        {
            TransferGUIStyle(StyleAt(style), transfer);
        }
        void Transfer(void* style, SafeBinaryRead& transfer) const override
        {
            TransferGUIStyle(StyleAt(style), transfer);
        }
        void Transfer(void* style, TypeTreeBuilder& transfer) const override
        {
            TransferGUIStyle(StyleAt(style), transfer);
        }

        void RemapReferences(void* style, RemapPPtrTransfer& transfer) const override
        {
            GUIStyle& value = StyleAt(style);
            // This walk names the references by hand instead of going through TransferGUIStyle, so
            // a reference field added to the style or its states has to be added here too, or its
            // ID would stay unmapped.
            GUIStyleState* const states[] = {&value.m_Normal,   &value.m_Hover,    &value.m_Active,
                                             &value.m_Focused,  &value.m_OnNormal, &value.m_OnHover,
                                             &value.m_OnActive, &value.m_OnFocused};
            for (GUIStyleState* state : states)
                transfer.TransferPPtr(state->m_Background);
            transfer.TransferPPtr(value.m_Font);
        }
    };

    IMGUIStyleFieldCodec s_IMGUIStyleFieldCodec;

    class IMGUIStyleClassService : public GUIStyleClassService
    {
      public:
        ScriptingClassPtr StyleClass() override { return Scripting::GetGUIStyleProxyClass(); }
    };
    IMGUIStyleClassService s_IMGUIStyleClassService;
} // namespace

GUIStyleFieldCodec& GetIMGUIStyleFieldCodec()
{
    return s_IMGUIStyleFieldCodec;
}

GUIStyleClassService& GetIMGUIStyleClassService()
{
    return s_IMGUIStyleClassService;
}
