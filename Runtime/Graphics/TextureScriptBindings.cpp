/*
 * Connects the managed texture classes to their native objects. Each binding turns the managed
 * wrapper into a native reference, converts its arguments from script types, and forwards to the
 * texture; the result goes back as an integer, a managed array or through an output pointer. A
 * missing object is raised as a managed exception, while bad mip levels and areas are logged
 * against the texture and the call gives up. Creation works the other way round: a native object
 * is built first and joined to the waiting wrapper once it is valid. The function at the end lists
 * the bindings under the names scripts call them by.
 */
#include "Runtime/Graphics/TextureScriptBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <cstring>

// Logs an error tied to an object by its instance id. Being a macro, it records the line where it
// is used and not that of a helper.
#define BindingErrorFormat(instanceID, ...)                                                                            \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

namespace
{
    // Resolves the wrapper to a native object of the wanted type. An object that is gone and one
    // of another type both give null here and raise the same exception. The dereference after it
    // relies on the raise not returning, so bindings can use the result without a check of their
    // own.
    template <class T> T& Self(ScriptingObjectPtr self)
    {
        T* object = dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(self));
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // The pixel calls refuse textures that keep no CPU copy with the engine's exception.
    void CheckReadable(const Texture2D& texture)
    {
        if (texture.IsReadable())
            return;
        ScriptingExceptionPtr exception = Scripting::CreateKolviException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
            "texture readable in the Texture Import Settings.",
            texture.GetName());
        // The engine's own exception is preferred, but its creation can yield null; the invalid
        // operation below then takes its place, so an unreadable texture does not slip through to
        // the pixel code.
        if (exception != nullptr)
            Scripting::RaiseManagedException(exception);
        Scripting::RaiseInvalidOperationException("Texture '%s' is not readable", texture.GetName());
    }

    // Accepts levels from 0 to one below the number that has CPU data: with three levels, 2 passes
    // and 3 does not. A refusal logs and returns false instead of raising. The message is a format
    // string and must hold exactly one %d, for the count.
    bool CheckDataMip(const Texture2D& texture, int mip, const char* message)
    {
        const int count = texture.CountDataMipmaps();
        if (mip >= 0 && mip < count)
            return true;
        BindingErrorFormat(texture.GetInstanceID(), message, count);
        return false;
    }

    // ---- Texture ----

    int32_t Texture_get_mipmapCount(ScriptingObjectPtr self)
    {
        return Self<Texture>(self).GetMipmapCount();
    }
    int32_t Texture_GetDataWidth(ScriptingObjectPtr self)
    {
        return Self<Texture>(self).GetDataWidth();
    }
    int32_t Texture_GetDataHeight(ScriptingObjectPtr self)
    {
        return Self<Texture>(self).GetDataHeight();
    }
    int32_t Texture_get_isReadable(ScriptingObjectPtr self)
    {
        return Self<Texture>(self).IsReadable();
    }
    int32_t Texture_get_wrapMode(ScriptingObjectPtr self)
    {
        return Self<Texture>(self).GetWrapMode();
    }
    void Texture_set_wrapMode(ScriptingObjectPtr self, int32_t mode)
    {
        Self<Texture>(self).SetWrapMode(mode);
    }
    int32_t Texture_get_filterMode(ScriptingObjectPtr self)
    {
        return Self<Texture>(self).GetFilterMode();
    }
    void Texture_set_filterMode(ScriptingObjectPtr self, int32_t mode)
    {
        Self<Texture>(self).SetFilterMode(mode);
    }
    void Texture_get_texelSize_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        // Resolved before the output pointer is looked at, so a dead texture raises even when no
        // result is wanted.
        Vector2f size = Self<Texture>(self).GetTexelSize();
        if (result != nullptr)
            *result = size;
    }

    // ---- Texture2D ----

    int32_t Texture2D_get_format(ScriptingObjectPtr self)
    {
        return Self<Texture2D>(self).GetTextureFormat();
    }
    // Scripts see null when the generated white texture does not exist, instead of an exception.
    ScriptingObjectPtr Texture2D_get_whiteTexture()
    {
        Texture2D* white = GetWhiteTexture();
        return white != nullptr ? Scripting::GetManagedWrapperForObject(white) : nullptr;
    }
    // Builds the native texture for a managed object that is still under construction. The steps
    // have to stay in this order: reset, allocate by format, connect the wrapper, then awake.
    int32_t Texture2D_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t mipCount,
                                          int32_t format, uint32_t flags, intptr_t nativeTexture)
    {
        Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemBaseObject);
        texture->Reset();
        if (!texture->InitTextureFromGraphicsFormat(width, height, GraphicsFormat(format), flags, 1, mipCount,
                                                    nativeTexture, kTexDim2D))
        {
            // Nothing refers to the new object yet, so a refused size or format is undone by
            // destroying it. The wrapper stays unconnected and the caller learns of the failure
            // from the false result.
            Object::DestroyAndFree(texture);
            return false;
        }
        // Connected after the init has succeeded, so no script can reach a half-made texture
        // through its wrapper.
        Scripting::ConnectManagedWrapper(managed, texture);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return true;
    }
    int32_t Texture2D_get_isReadable(ScriptingObjectPtr self)
    {
        return Self<Texture2D>(self).IsReadable();
    }
    void Texture2D_ApplyImpl(ScriptingObjectPtr self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
    {
        Self<Texture2D>(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
    }
    // Keeps the current format and asks for mips if the texture was created with them. The choice
    // follows the creation flag and not the present number of levels, so a small texture that has
    // just one level still gets its chain when it grows.
    int32_t Texture2D_ResizeImpl(ScriptingObjectPtr self, int32_t width, int32_t height)
    {
        Texture2D& texture = Self<Texture2D>(self);
        return texture.Resize(width, height, texture.GetTextureFormat(),
                              (texture.GetCreationFlags() & kTextureCreationMipChain) != 0);
    }
    int32_t Texture2D_ResizeWithFormatImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format,
                                           int32_t mipChain)
    {
        return Self<Texture2D>(self).Resize(width, height, TextureFormat(format), mipChain != 0);
    }
    void Texture2D_SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y,
                                         const ColorRGBAf* color)
    {
        // A null colour writes a default-constructed one instead of being read through.
        Self<Texture2D>(self).SetPixel(image, x, y, color != nullptr ? *color : ColorRGBAf());
    }
    // Reads one pixel of the given image. It is registered for cubemaps as well, where the image
    // is the face, so the type asked of Self has to remain one that a cubemap can be cast to.
    void Texture2D_GetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y,
                                         ColorRGBAf* result)
    {
        const ColorRGBAf color = Self<Texture2D>(self).GetPixel(image, x, y);
        if (result != nullptr)
            *result = color;
    }
    void Texture2D_GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v,
                                                 ColorRGBAf* result)
    {
        const ColorRGBAf color = Self<Texture2D>(self).GetPixelBilinear(image, u, v);
        if (result != nullptr)
            *result = color;
    }
    void Texture2D_ReadPixelsImpl_Injected(ScriptingObjectPtr self, const Rectf* source, int32_t destinationX,
                                           int32_t destinationY, int32_t recalculateMipMaps)
    {
        Texture2D& texture = Self<Texture2D>(self);
        // Checked after the texture has been resolved: a dead texture raises, while a missing
        // rectangle just reads nothing.
        if (source == nullptr)
            return;
        // Bit 0 asks for a vertical flip and is taken from the device's projection state; without
        // a device it stays 0. Bit 8 asks for the mips to be rebuilt, so both together give 257.
        const uint32_t flip = HasGfxDevice() && GetGfxDevice().GetInvertProjectionMatrix() ? 1u : 0u;
        const uint32_t flags = (recalculateMipMaps != 0 ? 1u << 8 : 0u) | flip;
        // The rectangle's floats are cut towards zero, so a left edge of 10.9 reads from column
        // 10.
        texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destinationX,
                           destinationY, flags);
    }
    void Texture2D_SetPixelsImpl(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                                 ScriptingArrayPtr pixels, int32_t mip, int32_t frame)
    {
        Texture2D& texture = Self<Texture2D>(self);
        // A null or empty array becomes a null pointer with a count of 0. The element address is
        // not taken for an empty array, which has no element 0. The count travels along with the
        // pointer, so SetPixels can hold it against the area.
        const int32_t length = pixels != nullptr ? ScriptingArrayLength(pixels) : 0;
        const ColorRGBAf* colors =
            length > 0 ? static_cast<const ColorRGBAf*>(ScriptingArrayElementPtr(pixels, 0, sizeof(ColorRGBAf)))
                       : nullptr;
        texture.SetPixels(x, y, width, height, colors, size_t(std::max(length, 0)), mip, frame);
    }
    int32_t Texture2D_LoadRawTextureDataImpl(ScriptingObjectPtr self, intptr_t data, int32_t size)
    {
        // Refused before the conversion to size_t, where -1 would turn into the largest possible
        // size. This comes ahead of Self, so a negative size returns false even for a dead
        // texture.
        if (size < 0)
            return false;
        return Self<Texture2D>(self).LoadRawTextureData(reinterpret_cast<const uint8_t*>(data), size_t(size));
    }
    // Hands out the address of one image inside the texture's own storage, not a copy. Images
    // follow each other without gaps, so with 64 bytes per image frame 2 starts at byte 128.
    // Missing storage or a frame outside the image count gives 0. The address is good only as long
    // as that storage is kept.
    intptr_t Texture2D_GetWritableImageData(ScriptingObjectPtr self, int32_t frame)
    {
        SharedTextureData* data = Self<Texture2D>(self).GetWritableImageData();
        if (data == nullptr || !data->HasStorage() || frame < 0 || frame >= data->GetImageCount())
            return 0;
        // The product is taken in 64 bits, so a late frame of a large texture does not wrap.
        return reinterpret_cast<intptr_t>(data->GetData() + data->GetImageSize() * uint64_t(frame));
    }
    int64_t Texture2D_GetRawImageDataSize(ScriptingObjectPtr self)
    {
        // A loaded texture that keeps no pixels still knows its layout; its size must match the
        // zero address GetWritableImageData gives for it, or a script reads that many bytes from null.
        const SharedTextureData* data = Self<Texture2D>(self).GetSharedTextureData();
        // The size of a single image, matching the span that starts at GetWritableImageData's
        // address. For a six-face cubemap this is one face, not the whole block.
        return data != nullptr && data->HasStorage() ? int64_t(data->GetImageSize()) : 0;
    }
    // Replaces a whole mip level. An unreadable texture raises, while a bad level logs and leaves
    // the pixels as they are. The array's length is passed on with its data, since the size of the
    // level is not compared here.
    void Texture2D_SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
    {
        Texture2D& texture = Self<Texture2D>(self);
        CheckReadable(texture);
        if (!CheckDataMip(texture, mip, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
            return;
        const int32_t length = colors != nullptr ? ScriptingArrayLength(colors) : 0;
        const ColorRGBA32* data =
            length > 0 ? static_cast<const ColorRGBA32*>(ScriptingArrayElementPtr(colors, 0, 4)) : nullptr;
        texture.SetAllPixels32(mip, data, size_t(std::max(length, 0)));
    }
    // Writes a rectangle of one mip level. SetPixels32Block gets no array length, so the area has
    // to be proven to fit before the call.
    void Texture2D_SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                                      ScriptingArrayPtr colors, int32_t mip)
    {
        Texture2D& texture = Self<Texture2D>(self);
        CheckReadable(texture);
        if (!CheckDataMip(texture, mip, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
            return;
        const int32_t length = colors != nullptr ? ScriptingArrayLength(colors) : 0;
        // A negative area is refused like an oversized one: no block has fewer than zero pixels.
        const int64_t area = int64_t(width) * int64_t(height);
        if (area < 0 || area >= (int64_t(1) << 31) || area > int64_t(length))
        {
            BindingErrorFormat(texture.GetInstanceID(),
                               "SetPixels32 failed: array of size %d cannot contain %dx%d area", length, width, height);
            return;
        }
        // An array of length 0 gets this far with an area of 0 alone, so the null pointer goes
        // with a block that has no pixels.
        const ColorRGBA32* data =
            length > 0 ? static_cast<const ColorRGBA32*>(ScriptingArrayElementPtr(colors, 0, 4)) : nullptr;
        texture.SetPixels32Block(x, y, width, height, data, mip);
    }
    // Copies the pixel data of all images into a new managed byte array, unlike
    // GetRawImageDataSize, which counts one image. Later changes to the array do not reach the
    // texture.
    ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
    {
        Texture2D& texture = Self<Texture2D>(self);
        const SharedTextureData* data = texture.GetSharedTextureData();
        const uint64_t size = data != nullptr && data->HasStorage() ? data->GetImagesSize() : 0;
        // An array is allocated even for a size of 0, so a texture without CPU data gives scripts
        // an empty array rather than null.
        ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses()->byte, 1, int64_t(size));
        if (size > 0 && array != nullptr)
            std::memcpy(ScriptingArrayElementPtr(array, 0, 1), data->GetData(), size_t(size));
        else if (!texture.IsReadable())
            ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player",
                              texture.GetInstanceID());
        return array;
    }
    // Returns a rectangle of one level as float colours in a new array. The level is not checked
    // here but left to GetPixels.
    ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                                          int32_t mip)
    {
        Texture2D& texture = Self<Texture2D>(self);
        CheckReadable(texture);
        // Worked out in 64 bits, so an oversized request is recognised and answered with null
        // before anything is allocated. An area of 0 passes and gives an empty array without a
        // read.
        const int64_t count = int64_t(width) * int64_t(height);
        if (count < 0 || count > INT32_MAX)
            return nullptr;
        // New managed arrays start zeroed, so a refused read hands back no stale memory.
        ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().color, sizeof(ColorRGBAf), count);
        if (array == nullptr)
            return nullptr;
        ColorRGBAf* out =
            count > 0 ? static_cast<ColorRGBAf*>(ScriptingArrayElementPtr(array, 0, sizeof(ColorRGBAf))) : nullptr;
        if (out != nullptr)
            texture.GetPixels(x, y, width, height, mip, out, 0);
        return array;
    }
    // Returns a whole mip level as 8-bit colours. The array is sized here from the level's
    // dimensions, and the same count is handed to GetPixels32 as the room it has.
    ScriptingArrayPtr Texture2D_GetPixels32(ScriptingObjectPtr self, int32_t mip)
    {
        Texture2D& texture = Self<Texture2D>(self);
        CheckReadable(texture);
        if (!CheckDataMip(texture, mip, "GetPixels32 failed: invalid miplevel, must be between 0 and %d"))
            return nullptr;
        // Small levels do not shrink below the format's minimum. With a minimum of 4, a width of
        // 16 at level 3 is 2 by shifting but 4 in the array. The minimum has to be applied to both
        // sides, or the array would be smaller than the stored level.
        const int minimum = GetMinimalMipSize(texture.GetTextureFormat());
        const int64_t w = std::max(texture.GetDataWidth() >> mip, minimum);
        const int64_t h = std::max(texture.GetDataHeight() >> mip, minimum);
        ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().color32, 4, w * h);
        if (array == nullptr)
            return nullptr;
        if (w * h > 0)
            texture.GetPixels32(mip, static_cast<ColorRGBA32*>(ScriptingArrayElementPtr(array, 0, 4)), size_t(w * h));
        return array;
    }

    // ---- Other kinds ----

    int32_t Cubemap_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t edge, int32_t mipCount, int32_t format,
                                        uint32_t flags, intptr_t nativeTexture)
    {
        Cubemap* cube = CreateObjectFromCode<Cubemap>(kMemBaseObject);
        cube->Reset();
        if (!cube->InitTextureFromGraphicsFormat(edge, edge, GraphicsFormat(format), flags, mipCount, nativeTexture,
                                                 kTexDimCUBE))
        {
            Object::DestroyAndFree(cube);
            return false;
        }
        Scripting::ConnectManagedWrapper(managed, cube);
        cube->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return true;
    }
    int32_t Cubemap_get_isReadable(ScriptingObjectPtr self)
    {
        return Self<Cubemap>(self).IsReadable();
    }
    // The creation shared by volumes and both array kinds; the init callback is the part that
    // differs. It runs once, before this function returns, which is why the callers' lambdas may
    // capture their arguments by reference.
    template <class T, class Init> bool CreateLayered(ScriptingObjectPtr managed, const Init& init)
    {
        T* texture = CreateObjectFromCode<T>(kMemBaseObject);
        texture->Reset();
        // A refused creation leaves no unreachable object behind.
        if (!init(*texture))
        {
            Object::DestroyAndFree(texture);
            return false;
        }
        // From here on the object can be reached from managed code, so the steps that can fail
        // have to stay above this line.
        Scripting::ConnectManagedWrapper(managed, texture);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return true;
    }
    int32_t Texture3D_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t depth,
                                          int32_t mipCount, int32_t format, uint32_t flags)
    {
        return CreateLayered<Texture3D>(
            managed,
            [&](Texture3D& t) { return t.InitTexture(width, height, depth, GraphicsFormat(format), flags, mipCount); });
    }
    int32_t Texture3D_get_isReadable(ScriptingObjectPtr self)
    {
        return Self<Texture3D>(self).IsReadable();
    }
    int32_t Texture2DArray_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t depth,
                                               int32_t mipCount, int32_t format, uint32_t flags)
    {
        return CreateLayered<Texture2DArray>(
            managed, [&](Texture2DArray& t)
            { return t.InitTexture(width, height, depth, GraphicsFormat(format), flags, mipCount); });
    }
    int32_t Texture2DArray_get_isReadable(ScriptingObjectPtr self)
    {
        return Self<Texture2DArray>(self).IsReadable();
    }
    // The count is in whole cubes, not faces: a count of 2 gives an array with twelve images.
    int32_t CubemapArray_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t edge, int32_t count, int32_t mipCount,
                                             int32_t format, uint32_t flags)
    {
        return CreateLayered<CubemapArray>(
            managed,
            [&](CubemapArray& t) { return t.InitTexture(edge, edge, count, GraphicsFormat(format), flags, mipCount); });
    }
    int32_t CubemapArray_get_isReadable(ScriptingObjectPtr self)
    {
        return Self<CubemapArray>(self).IsReadable();
    }
} // namespace

// Binds each managed name to its function. The text before the colons is the managed type and the
// text after them the method, and both must match the managed declarations exactly. Names ending
// in _Injected belong to functions that take or return a struct through a pointer. A new binding
// needs a line here as well as its function, or scripts cannot reach it.
void RegisterTextureInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Texture::get_mipmapCount", &Texture_get_mipmapCount);
    RegisterInternalCall("KolviEngine.Texture::GetDataWidth", &Texture_GetDataWidth);
    RegisterInternalCall("KolviEngine.Texture::GetDataHeight", &Texture_GetDataHeight);
    RegisterInternalCall("KolviEngine.Texture::get_isReadable", &Texture_get_isReadable);
    RegisterInternalCall("KolviEngine.Texture::get_wrapMode", &Texture_get_wrapMode);
    RegisterInternalCall("KolviEngine.Texture::set_wrapMode", &Texture_set_wrapMode);
    RegisterInternalCall("KolviEngine.Texture::get_filterMode", &Texture_get_filterMode);
    RegisterInternalCall("KolviEngine.Texture::set_filterMode", &Texture_set_filterMode);
    RegisterInternalCall("KolviEngine.Texture::get_texelSize_Injected", &Texture_get_texelSize_Injected);
    RegisterInternalCall("KolviEngine.Texture2D::get_format", &Texture2D_get_format);
    RegisterInternalCall("KolviEngine.Texture2D::get_whiteTexture", &Texture2D_get_whiteTexture);
    RegisterInternalCall("KolviEngine.Texture2D::Internal_CreateImpl", &Texture2D_Internal_CreateImpl);
    RegisterInternalCall("KolviEngine.Texture2D::get_isReadable", &Texture2D_get_isReadable);
    RegisterInternalCall("KolviEngine.Texture2D::ApplyImpl", &Texture2D_ApplyImpl);
    RegisterInternalCall("KolviEngine.Texture2D::ResizeImpl", &Texture2D_ResizeImpl);
    RegisterInternalCall("KolviEngine.Texture2D::ResizeWithFormatImpl", &Texture2D_ResizeWithFormatImpl);
    RegisterInternalCall("KolviEngine.Texture2D::SetPixelImpl_Injected", &Texture2D_SetPixelImpl_Injected);
    RegisterInternalCall("KolviEngine.Texture2D::GetPixelImpl_Injected", &Texture2D_GetPixelImpl_Injected);
    RegisterInternalCall("KolviEngine.Texture2D::GetPixelBilinearImpl_Injected",
                         &Texture2D_GetPixelBilinearImpl_Injected);
    RegisterInternalCall("KolviEngine.Texture2D::ReadPixelsImpl_Injected", &Texture2D_ReadPixelsImpl_Injected);
    RegisterInternalCall("KolviEngine.Texture2D::SetPixelsImpl", &Texture2D_SetPixelsImpl);
    RegisterInternalCall("KolviEngine.Texture2D::LoadRawTextureDataImpl", &Texture2D_LoadRawTextureDataImpl);
    RegisterInternalCall("KolviEngine.Texture2D::GetWritableImageData", &Texture2D_GetWritableImageData);
    RegisterInternalCall("KolviEngine.Texture2D::GetRawImageDataSize", &Texture2D_GetRawImageDataSize);
    RegisterInternalCall("KolviEngine.Texture2D::SetAllPixels32", &Texture2D_SetAllPixels32);
    RegisterInternalCall("KolviEngine.Texture2D::SetBlockOfPixels32", &Texture2D_SetBlockOfPixels32);
    RegisterInternalCall("KolviEngine.Texture2D::GetRawTextureData", &Texture2D_GetRawTextureData);
    RegisterInternalCall("KolviEngine.Texture2D::GetPixels", &Texture2D_GetPixels);
    RegisterInternalCall("KolviEngine.Texture2D::GetPixels32", &Texture2D_GetPixels32);
    RegisterInternalCall("KolviEngine.Cubemap::Internal_CreateImpl", &Cubemap_Internal_CreateImpl);
    RegisterInternalCall("KolviEngine.Cubemap::get_isReadable", &Cubemap_get_isReadable);
    // Cubemaps reuse the Texture2D reader, with the face as the image index, so a change to that
    // function also changes what cubemap scripts get.
    RegisterInternalCall("KolviEngine.Cubemap::GetPixelImpl_Injected", &Texture2D_GetPixelImpl_Injected);
    RegisterInternalCall("KolviEngine.Texture3D::Internal_CreateImpl", &Texture3D_Internal_CreateImpl);
    RegisterInternalCall("KolviEngine.Texture3D::get_isReadable", &Texture3D_get_isReadable);
    RegisterInternalCall("KolviEngine.Texture2DArray::Internal_CreateImpl", &Texture2DArray_Internal_CreateImpl);
    RegisterInternalCall("KolviEngine.Texture2DArray::get_isReadable", &Texture2DArray_get_isReadable);
    RegisterInternalCall("KolviEngine.CubemapArray::Internal_CreateImpl", &CubemapArray_Internal_CreateImpl);
    RegisterInternalCall("KolviEngine.CubemapArray::get_isReadable", &CubemapArray_get_isReadable);
}
