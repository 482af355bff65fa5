#pragma once
// What the home and boot scenes' behaviours share: text conversion, the engine log, the typed
// preferences over the engine's preference store, PNG bytes into textures, and small tweens.
// Main thread only.

#include "KolviEngine/Mesh.h"
#include "KolviEngine/Texture.h"
#include "StudioLog.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"
#include "app/home/PrefsStore.h"
#include "xk/array.h"
#include "xk/iterator.h"
#include "xk/string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace studio
{
    using xk::Ref;

    Ref<System::String> Str(const std::string& utf8);
    // "[Home] ..." lines mark what the end-to-end cases wait for.
    void HomeLog(const std::string& text);
    void HomeError(const std::string& text);

    // KolviEngine.PlayerPrefs as the typed store's backend (a refused write answers false).
    class EnginePrefs final : public home::PreferenceBackend
    {
      public:
        bool HasKey(const std::string& key) override;
        int32_t GetInt(const std::string& key, int32_t defaultValue) override;
        bool TrySetInt(const std::string& key, int32_t value) override;
        std::u16string GetString(const std::string& key) override;
        bool TrySetString(const std::string& key, const std::u16string& value) override;
        std::string GetText(const std::string& key);
        bool SetText(const std::string& key, const std::string& value);
    };
    EnginePrefs& Preferences();
    home::PrefsStore& TypedPreferences();

    Ref<xk::Array<uint8_t>> ManagedBytes(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> NativeBytes(const Ref<xk::Array<uint8_t>>& bytes);
    // A texture of the PNG (bilinear, clamped); null when the bytes are no picture.
    Ref<KolviEngine::Texture2D> TextureOfPng(const std::vector<uint8_t>& png);
    // The persistent data folder, created when missing ("" when unusable).
    std::string DataFolder();
    bool FileExists(const std::string& path);

    // The canvas's quad: corners at (+-halfWidth, +-halfHeight, z), the picture's corners as
    // texture coordinates, white at `alpha`. The home's shader warm-up draws it with both halves
    // 0, so its draws are the canvas's own.
    Ref<KolviEngine::Mesh> MakeCanvasQuad(float halfWidth, float halfHeight, float z, uint8_t alpha);

    // Moves and scales `target` from where it is to the given values over `seconds` of scaled
    // time, eased in and out (the panels' motion until their animators take it over). A
    // destroyed target ends the tween.
    xk::Iterator TweenTransform(Ref<KolviEngine::Transform> target, KolviEngine::Vector3 toPosition,
                                KolviEngine::Vector3 toScale, float seconds, bool local);
    // The ease of the panels: exponential in and out, t in 0..1.
    float EaseInOutExpo(float t);
} // namespace studio
