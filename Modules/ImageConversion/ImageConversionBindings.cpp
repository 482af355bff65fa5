// The native side of the managed ImageConversion class: LoadImage, EncodeToPNG and
// EncodeToJPG over the texture glue of ImageConversion.h.
#include "Modules/ImageConversion/ImageConversion.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Set by Register on its first call and not cleared again here, so a repeated call adds no
    // second registrar.
    bool g_ImageConversionRegistered = false;

    // A null wrapper gives null without being looked up, and a native object that is not a
    // Texture2D does not pass the cast. Both callers test the result: LoadImage raises for null,
    // while Encode answers null.
    Texture2D* TextureFromWrapper(ScriptingObjectPtr texture)
    {
        return texture != nullptr ? dynamic_kolvi_object_cast<Texture2D>(Scripting::GetEngineObjectFromWrapper(texture))
                                  : nullptr;
    }

    // The exception the encoders raise for a texture without a CPU copy, or null.
    ScriptingExceptionPtr CheckTextureReadable(const Texture2D& texture)
    {
        if (texture.IsReadable())
            return nullptr;
        return Scripting::CreateArgumentException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
            "texture readable in the Texture Import Settings.",
            texture.GetName());
    }

    // The managed array receives its own copy, so the caller may free the native bytes straight
    // after. Empty input gives an empty array and skips the copy.
    ScriptingArrayPtr ByteArrayToManaged(const dynamic_array<uint8_t>& bytes)
    {
        ScriptingClassPtr byteClass =
            GetCommonScriptingClasses() != nullptr ? GetCommonScriptingClasses()->byte : nullptr;
        // Checked before the allocation, which needs a class for its elements.
        if (byteClass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, int64_t(bytes.size()));
        if (array != nullptr && !bytes.empty())
            std::memcpy(ScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }

    // Copies the managed bytes into native memory before decoding, so the decoder works on a
    // buffer that this call owns. The result is false when the texture ended up with the error
    // image.
    int32_t ImageConversion_LoadImage(ScriptingObjectPtr texture, ScriptingArrayPtr data, int32_t nonReadable)
    {
        Texture2D* native = TextureFromWrapper(texture);
        if (native == nullptr)
            Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("tex"));
        // A null array counts as an empty one: it raises nothing, and the load then reports false.
        const int32_t length = data != nullptr ? ScriptingArrayLength(data) : 0;
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        // Keeps element 0 of an empty array from being addressed.
        if (length > 0)
        {
            bytes.resize_uninitialized(size_t(length));
            std::memcpy(bytes.data(), ScriptingArrayElementPtr(data, 0, 1), size_t(length));
        }
        const TextureFormat format = native->GetTextureFormat();
        // A texture that is DXT compressed before the load asks to be compressed again afterwards;
        // other formats pass 0.
        const int compression =
            format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5 ? 2 : 0;
        return LoadImageAndUpload(*native, bytes.data(), bytes.size(), compression, nonReadable != 0);
    }

    // Encodes and hands back the bytes; null for a null texture or a failed encoding.
    ScriptingArrayPtr Encode(ScriptingObjectPtr texture, TextureEncodeFormat format, int flags)
    {
        Texture2D* native = TextureFromWrapper(texture);
        if (native == nullptr)
            return nullptr;
        // Tested before a buffer is created, so an unreadable texture ends in a managed exception
        // and not in a null result.
        if (ScriptingExceptionPtr exception = CheckTextureReadable(*native))
            Scripting::RaiseManagedException(exception);
        // Declared outside the block so that the temporary buffer is gone before the managed array
        // is returned.
        ScriptingArrayPtr result = nullptr;
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            if (EncodeTo(*native, bytes, format, flags))
                result = ByteArrayToManaged(bytes);
        }
        return result;
    }

    // PNG has no quality setting, so the flags are a plain 0.
    ScriptingArrayPtr ImageConversion_EncodeToPNG(ScriptingObjectPtr texture)
    {
        return Encode(texture, kTextureEncodePNG, 0);
    }

    // Out-of-range qualities are pulled to the nearest limit and not refused: 250 encodes as 100,
    // and -5 as 0.
    ScriptingArrayPtr ImageConversion_EncodeToJPG(ScriptingObjectPtr texture, int32_t quality)
    {
        return Encode(texture, kTextureEncodeJPG, std::clamp(quality, 0, 100));
    }

    // The managed methods are found by these strings, so renaming a class or method on the managed
    // side needs the same change here.
    void RegisterImageConversionBindings()
    {
        Scripting::RegisterInternalCall("KolviEngine.ImageConversion::LoadImage", &ImageConversion_LoadImage);
        Scripting::RegisterInternalCall("KolviEngine.ImageConversion::EncodeToPNG", &ImageConversion_EncodeToPNG);
        Scripting::RegisterInternalCall("KolviEngine.ImageConversion::EncodeToJPG", &ImageConversion_EncodeToJPG);
    }
} // namespace

namespace ImageConversionModule
{
    void Register()
    {
        if (g_ImageConversionRegistered)
            return;
        // Set before the registrar is added, so a nested call would return at once.
        g_ImageConversionRegistered = true;
        AddInternalCallRegistrar(&RegisterImageConversionBindings);
    }
} // namespace ImageConversionModule
