#pragma once
// TextAsset: a stored block of text or bytes that managed code reads as a string
// (UTF-8 decoded) or as a byte array. The payload is arbitrary bytes with an
// explicit length; zero bytes are kept. Also the base of MonoScript, which does
// not use the payload.
//
// Main thread, except that loaders read the stored form on their thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>

class TextAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    TextAsset(MemLabelId label, ObjectCreationMode mode);

    const core::string& GetScript() const { return m_Script; }
    // Replaces the payload with `size` bytes (zero bytes included).
    void SetScript(const char* data, size_t size);
    void SetScript(const core::string& text) { m_Script = text; }

  protected:
    ~TextAsset() override;

    core::string m_Script;
};

// Registers TextAsset and its internal calls ("KolviEngine.TextAsset::get_bytes",
// "KolviEngine.TextAsset::get_text"). Idempotent; needs NamedObject registered.
void RegisterTextAssetClass();
