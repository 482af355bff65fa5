#pragma once
// The stored form of the immediate-mode GUI's style for the managed-field back ends. The
// style's native record belongs to that module (Modules/IMGUI), which sits above the managed
// runtime: the module installs its codec when it initialises and puts the null one back when
// it stops, and the back ends reach a style only through the codec. The null codec holds no
// style; the traits tables then have no style entry (FillTransferFunctionScriptingTraits),
// so no back end asks it for one.
//
// Threading: installed on the main thread before the traits are built; called on the
// transfer's thread.

#include "Runtime/Core/Services/Service.h"

class BinaryStreamRead;
class BinaryStreamWrite;
class SafeBinaryRead;
class TypeTreeBuilder;
class RemapPPtrTransfer;

class GUIStyleFieldCodec
{
  public:
    KOLVI_SERVICE_ACCESS(GUIStyleFieldCodec)
    virtual ~GUIStyleFieldCodec() = default;

    // A new style with its defaults (null from the null codec), released by DestroyStyle.
    virtual void* CreateStyle() const = 0;
    virtual void DestroyStyle(void* style) const = 0;
    virtual void CopyStyle(void* destination, const void* source) const = 0;

    virtual void Transfer(void* style, BinaryStreamRead& transfer) const = 0;
    virtual void Transfer(void* style, BinaryStreamWrite& transfer) const = 0;
    virtual void Transfer(void* style, SafeBinaryRead& transfer) const = 0;
    virtual void Transfer(void* style, TypeTreeBuilder& transfer) const = 0;
    // The style's engine references through the remapper, in their stored order.
    virtual void RemapReferences(void* style, RemapPPtrTransfer& transfer) const = 0;
};

// One style as the back ends hold it while they move it between the stream and a managed
// wrapper: made, copied and transferred by the codec installed when it was made, released
// with the value.
class GUIStyleFieldValue
{
  public:
    GUIStyleFieldValue() : m_Codec(&GUIStyleFieldCodec::Get()), m_Style(m_Codec->CreateStyle()) {}
    GUIStyleFieldValue(const GUIStyleFieldValue& other) : GUIStyleFieldValue() { CopyFrom(other.m_Style); }
    GUIStyleFieldValue& operator=(const GUIStyleFieldValue& other)
    {
        if (this != &other)
            CopyFrom(other.m_Style);
        return *this;
    }
    ~GUIStyleFieldValue()
    {
        if (m_Style != nullptr)
            m_Codec->DestroyStyle(m_Style);
    }

    // From and into the native style a managed wrapper points to.
    void CopyFrom(const void* style)
    {
        if (m_Style != nullptr && style != nullptr)
            m_Codec->CopyStyle(m_Style, style);
    }
    void CopyInto(void* style) const
    {
        if (m_Style != nullptr && style != nullptr)
            m_Codec->CopyStyle(style, m_Style);
    }
    template <class T> void Transfer(T& transfer)
    {
        if (m_Style != nullptr)
            m_Codec->Transfer(m_Style, transfer);
    }
    void RemapReferences(RemapPPtrTransfer& transfer)
    {
        if (m_Style != nullptr)
            m_Codec->RemapReferences(m_Style, transfer);
    }

  private:
    const GUIStyleFieldCodec* m_Codec;
    void* m_Style;
};

// The wrapper copies of ManagedTransferConversions.h for a style (found by argument lookup).
inline void CopyWrappedNative(GUIStyleFieldValue& destination, const void* native)
{
    destination.CopyFrom(native);
}
inline void StoreWrappedNative(void* native, const GUIStyleFieldValue& value)
{
    value.CopyInto(native);
}
