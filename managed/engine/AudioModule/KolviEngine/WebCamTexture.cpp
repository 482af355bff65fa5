/*
 * Registers WebCamTexture with the managed runtime and forwards each of its members to a native
 * internal call. The class keeps no camera state here: every getter asks the native side again, so
 * an answer holds only for the moment of the call. A constructor must run first, since it makes
 * the native texture that the other calls work on. The method and call tables name members by
 * signature text, so a changed signature has to be changed there as well.
 */
#include "KolviEngine/WebCamTexture.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::WebCamTexture, "KolviEngine.AudioModule.dll", "KolviEngine", "WebCamTexture", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR_SIG(void(Ref<System::String>, int32_t, int32_t, int32_t))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t))
    XK_METHOD(Play, xk::MA_Public)
    XK_METHOD(Pause, xk::MA_Public)
    XK_METHOD(Stop, xk::MA_Public)
    XK_METHOD(get_isPlaying, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deviceName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_didUpdateThisFrame, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_videoRotationAngle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_videoVerticallyMirrored, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(GetPixels32, Ref<xk::Array<KolviEngine::Color32>>(Ref<xk::Array<KolviEngine::Color32>>), xk::MA_Public)
    XK_METHOD_SIG(GetPixels32, Ref<xk::Array<KolviEngine::Color32>>(), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_CreateWebCamTexture, "KolviEngine.WebCamTexture::Internal_CreateWebCamTexture(KolviEngine.WebCamTexture,System.String,System.Int32,System.Int32,System.Int32)", void(Ref<Self>, Ref<System::String>, int32_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Play, "KolviEngine.WebCamTexture::INTERNAL_CALL_Play(KolviEngine.WebCamTexture)", void(Ref<Self>))
    XK_INTERNAL_CALL(Pause, "KolviEngine.WebCamTexture::INTERNAL_CALL_Pause(KolviEngine.WebCamTexture)", void(Ref<Self>))
    XK_INTERNAL_CALL(Stop, "KolviEngine.WebCamTexture::INTERNAL_CALL_Stop(KolviEngine.WebCamTexture)", void(Ref<Self>))
    XK_INTERNAL_CALL(get_isPlaying, "KolviEngine.WebCamTexture::get_isPlaying()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_deviceName, "KolviEngine.WebCamTexture::get_deviceName()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(get_didUpdateThisFrame, "KolviEngine.WebCamTexture::get_didUpdateThisFrame()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_videoRotationAngle, "KolviEngine.WebCamTexture::get_videoRotationAngle()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_videoVerticallyMirrored, "KolviEngine.WebCamTexture::get_videoVerticallyMirrored()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetPixels32, "KolviEngine.WebCamTexture::GetPixels32(KolviEngine.Color32[])", Ref<xk::Array<KolviEngine::Color32>>(Ref<Self>, Ref<xk::Array<KolviEngine::Color32>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // The size and frame rate are requests, passed on unchecked; nothing here reads back what the
    // camera granted.
    void WebCamTexture::ctor(Ref<System::String> deviceName, int32_t requestedWidth, int32_t requestedHeight,
                             int32_t requestedFPS)
    {
        // The base part is constructed before the native call, which receives this object and
        // fills it in.
        Texture::ctor();
        XK_CALL(Internal_CreateWebCamTexture)(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
    }
    void WebCamTexture::ctor(int32_t requestedWidth, int32_t requestedHeight, int32_t requestedFPS)
    {
        // A null name selects the default camera, so this overload needs no device lookup of its
        // own.
        ctor(Ref<System::String>(), requestedWidth, requestedHeight, requestedFPS);
    }
    void WebCamTexture::Play()
    {
        XK_CALL(Play)(this);
    }
    void WebCamTexture::Pause()
    {
        XK_CALL(Pause)(this);
    }
    void WebCamTexture::Stop()
    {
        XK_CALL(Stop)(this);
    }
    bool WebCamTexture::get_isPlaying()
    {
        // Booleans cross the internal call as int32_t; comparing with zero turns any nonzero
        // answer into true.
        return XK_CALL(get_isPlaying)(this) != 0;
    }
    Ref<System::String> WebCamTexture::get_deviceName()
    {
        return XK_CALL(get_deviceName)(this);
    }
    bool WebCamTexture::get_didUpdateThisFrame()
    {
        return XK_CALL(get_didUpdateThisFrame)(this) != 0;
    }
    int32_t WebCamTexture::get_videoRotationAngle()
    {
        return XK_CALL(get_videoRotationAngle)(this);
    }
    bool WebCamTexture::get_videoVerticallyMirrored()
    {
        return XK_CALL(get_videoVerticallyMirrored)(this) != 0;
    }
    // The array's length must match the picture exactly: a 640 x 480 picture needs 307200
    // elements. Use the returned reference, because it is null after a length error and a new
    // array when `colors` was null.
    Ref<xk::Array<Color32>> WebCamTexture::GetPixels32(Ref<xk::Array<Color32>> colors)
    {
        return XK_CALL(GetPixels32)(this, colors);
    }
    Ref<xk::Array<Color32>> WebCamTexture::GetPixels32()
    {
        // The null array asks for a new one, so each call allocates; a caller that reads every
        // frame can keep one array and pass it to the other overload.
        return GetPixels32(Ref<xk::Array<Color32>>());
    }
} // namespace KolviEngine
