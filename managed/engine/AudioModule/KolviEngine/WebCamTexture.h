#pragma once
// KolviEngine.WebCamTexture (image "KolviEngine.AudioModule.dll"): a texture whose pixels come
// from a camera. The constructors make the native camera texture (an empty or null device
// name is the default camera); Play starts it and every later frame brings the camera's
// picture; didUpdateThisFrame tells whether this frame brought one. Main thread.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    using xk::Ref;

    class WebCamTexture : public Texture
    {
        XK_CLASS(WebCamTexture, Texture)
      public:
        void ctor(Ref<System::String> deviceName, int32_t requestedWidth, int32_t requestedHeight,
                  int32_t requestedFPS);
        void ctor(int32_t requestedWidth, int32_t requestedHeight, int32_t requestedFPS);
        void Play();
        void Pause();
        void Stop();
        bool get_isPlaying();
        Ref<System::String> get_deviceName();
        bool get_didUpdateThisFrame();
        int32_t get_videoRotationAngle();
        bool get_videoVerticallyMirrored();
        // The current picture as 32-bit colours, into `colors` when it holds exactly width x
        // height of them (null after an error otherwise), else into a new array.
        Ref<xk::Array<Color32>> GetPixels32(Ref<xk::Array<Color32>> colors);
        Ref<xk::Array<Color32>> GetPixels32();
    };
} // namespace KolviEngine
