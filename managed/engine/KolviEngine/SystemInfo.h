#pragma once
// KolviEngine.SystemInfo: what scripts learn of the device, its operating system and its
// graphics device. Every property asks the engine on each read (nothing is cached here).
// KolviEngine.SortingLayer: only the value of a sorting layer's unique ID.
// KolviEngine.QualitySettings: only the project's colour space.
// Main thread.

#include "KolviEngine/TextureFormat.h"
#include "xk/object.h"
#include "xk/string.h"

namespace KolviEngine
{
    using xk::Ref;

    class SystemInfo : public System::Object
    {
        XK_CLASS(SystemInfo, System::Object)
      public:
        // "<system name> <version>".
        static Ref<System::String> get_operatingSystem();
        // Always 0 (other) in this build.
        static int32_t get_operatingSystemFamily();
        static int32_t get_processorCount();
        // Megabytes.
        static int32_t get_systemMemorySize();
        // Null when the device does not say.
        static Ref<System::String> get_deviceName();
        static Ref<System::String> get_deviceModel();
        // Always 1 (handheld) in this build.
        static int32_t get_deviceType();
        // Megabytes.
        static int32_t get_graphicsMemorySize();
        static Ref<System::String> get_graphicsDeviceName();
        static int32_t get_graphicsShaderLevel();
        static bool get_supportsComputeShaders();
        static int32_t get_maxTextureSize();
        static bool get_supportsAsyncGPUReadback();
        // Whether the device keeps its graphics resources across the application being
        // sent to the background: always true here, without asking the engine.
        static bool get_graphicsResourcesPersist();
        // Whether the device renders into / samples the format; a value the enumeration does
        // not define raises ArgumentException (naming "format") without asking the engine.
        static bool SupportsRenderTextureFormat(RenderTextureFormat format);
        static bool SupportsTextureFormat(TextureFormat format);
    };

    struct SortingLayer
    {
        XK_STRUCT(SortingLayer)
        int32_t m_Id = 0;

        // The layer's position relative to the default layer; 0 for ID 0 or an unknown ID.
        static int32_t GetLayerValueFromID(int32_t id);
    };

    enum class ColorSpace : int32_t
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1,
    };

    class QualitySettings : public System::Object
    {
        XK_CLASS(QualitySettings, System::Object)
      public:
        static ColorSpace get_activeColorSpace();
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::ColorSpace)
