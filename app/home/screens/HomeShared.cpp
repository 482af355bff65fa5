/*
 * Turns standard C++ values into the engine's managed objects and back for the behaviours of the
 * home and boot scenes. The preference class is built on the text converters, so its callers see
 * plain types and a false result where the engine would throw on a refused write. Both preference
 * accessors lead to one shared backend object, which the typed store wraps. The remaining helpers
 * hold no state: PNG decoding, path checks, a quad mesh, and a frame-by-frame tween that takes its
 * progress from the easing function.
 */
#include "HomeShared.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/ImageConversion.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/exception.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace studio
{
    Ref<System::String> Str(const std::string& utf8)
    {
        return xk::NewStringUtf8(utf8.c_str(), utf8.size());
    }

    void HomeLog(const std::string& text)
    {
        KolviEngine::Debug::Log(Str(text));
    }

    void HomeError(const std::string& text)
    {
        KolviEngine::Debug::LogError(Str(text));
    }

    namespace
    {
        Ref<System::String> Wide(const std::u16string& text)
        {
            return xk::NewString(text.data(), int32_t(text.size()));
        }
    } // namespace

    bool EnginePrefs::HasKey(const std::string& key)
    {
        return KolviEngine::PlayerPrefs::HasKey(Str(key));
    }

    int32_t EnginePrefs::GetInt(const std::string& key, int32_t defaultValue)
    {
        return KolviEngine::PlayerPrefs::GetInt(Str(key), defaultValue);
    }

    // Only the preference store's write exception becomes false here; an exception of another type
    // passes on to the caller. The two string setters follow the same rule.
    bool EnginePrefs::TrySetInt(const std::string& key, int32_t value)
    {
        try
        {
            KolviEngine::PlayerPrefs::SetInt(Str(key), value);
            return true;
        }
        catch (const xk::Thrown<KolviEngine::PlayerPrefsWriteException>&)
        {
            return false;
        }
    }

    // Copies the UTF-16 code units as they are, without a UTF-8 step in between. A null string
    // from the engine comes back as an empty one.
    std::u16string EnginePrefs::GetString(const std::string& key)
    {
        Ref<System::String> text = KolviEngine::PlayerPrefs::GetString(Str(key));
        return text ? std::u16string(text->data(), size_t(text->get_Length())) : std::u16string();
    }

    bool EnginePrefs::TrySetString(const std::string& key, const std::u16string& value)
    {
        try
        {
            KolviEngine::PlayerPrefs::SetString(Str(key), Wide(value));
            return true;
        }
        catch (const xk::Thrown<KolviEngine::PlayerPrefsWriteException>&)
        {
            return false;
        }
    }

    // The UTF-8 counterpart of GetString. It pairs with SetText, as GetString pairs with
    // TrySetString.
    std::string EnginePrefs::GetText(const std::string& key)
    {
        return Utf8(KolviEngine::PlayerPrefs::GetString(Str(key)));
    }

    bool EnginePrefs::SetText(const std::string& key, const std::string& value)
    {
        try
        {
            KolviEngine::PlayerPrefs::SetString(Str(key), Str(value));
            return true;
        }
        catch (const xk::Thrown<KolviEngine::PlayerPrefsWriteException>&)
        {
            return false;
        }
    }

    EnginePrefs& Preferences()
    {
        static EnginePrefs prefs;
        return prefs;
    }

    home::PrefsStore& TypedPreferences()
    {
        // Built on the first call. The Preferences() argument is evaluated before the store is
        // constructed, so the backend exists first and, since function statics are destroyed in
        // reverse order, goes last.
        static home::PrefsStore store(Preferences(),
                                      [](home::PrefsLogLevel level, const std::string& text)
                                      {
                                          if (level == home::PrefsLogLevel::Error)
                                              HomeError(text);
                                          else
                                              HomeLog(text);
                                      });
        return store;
    }

    Ref<xk::Array<uint8_t>> ManagedBytes(const std::vector<uint8_t>& bytes)
    {
        Ref<xk::Array<uint8_t>> out = xk::Array<uint8_t>::New(int32_t(bytes.size()));
        // An empty vector still gives an array, of length 0. The copy is skipped then because
        // there is no element 0 whose address could be taken.
        if (!bytes.empty())
            std::memcpy(&out->at_unchecked(0), bytes.data(), bytes.size());
        return out;
    }

    std::vector<uint8_t> NativeBytes(const Ref<xk::Array<uint8_t>>& bytes)
    {
        // Null and zero-length arrays both give an empty vector, so a caller cannot tell them
        // apart.
        if (!bytes || bytes->get_Length() == 0)
            return {};
        const uint8_t* first = &bytes->at_unchecked(0);
        return std::vector<uint8_t>(first, first + bytes->get_Length());
    }

    Ref<KolviEngine::Texture2D> TextureOfPng(const std::vector<uint8_t>& png)
    {
        if (png.empty())
            return nullptr;
        Ref<KolviEngine::Texture2D> texture =
            xk::New<KolviEngine::Texture2D>(16, 9, KolviEngine::TextureFormat::ARGB32, false, true);
        if (!KolviEngine::ImageConversion::LoadImage(texture, ManagedBytes(png)))
        {
            // The texture already exists when decoding fails, so it is destroyed explicitly before
            // null is returned; otherwise each bad picture would leave one behind.
            KolviEngine::Object::Destroy(texture);
            return nullptr;
        }
        texture->set_filterMode(1);
        return texture;
    }

    std::string DataFolder()
    {
        const std::string folder = Utf8(KolviEngine::Application::get_persistentDataPath());
        // mkdir creates just the last component of the path and reports EEXIST when the folder is
        // already there. The result is not examined, and the path is returned either way.
        if (!folder.empty())
            ::mkdir(folder.c_str(), 0755);
        return folder;
    }

    bool FileExists(const std::string& path)
    {
        // stat follows symbolic links, so a link to a regular file counts. A folder or a missing
        // path gives false.
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // Two mirrored halves that meet at 0.5. For t = 0.25 the first gives 0.5 * 2^-5 = 0.015625,
    // and for t = 0.75 the second gives 1 - 0.015625 = 0.984375. The early returns make the ends
    // exact: the formula alone would give about 0.0005 near t = 0.
    float EaseInOutExpo(float t)
    {
        if (t <= 0.0f)
            return 0.0f;
        if (t >= 1.0f)
            return 1.0f;
        return t < 0.5f ? 0.5f * std::pow(2.0f, 20.0f * t - 10.0f) : 1.0f - 0.5f * std::pow(2.0f, -20.0f * t + 10.0f);
    }

    xk::Iterator TweenTransform(Ref<KolviEngine::Transform> target, KolviEngine::Vector3 toPosition,
                                KolviEngine::Vector3 toScale, float seconds, bool local)
    {
        if (!target)
            co_return;
        // The start is read once, so later frames blend from a fixed pose rather than from the
        // last written one. `local` selects the space of the position only; the scale is local in
        // both cases.
        const KolviEngine::Vector3 fromPosition = local ? target->get_localPosition() : target->get_position();
        const KolviEngine::Vector3 fromScale = target->get_localScale();
        float elapsed = 0.0f;
        while (true)
        {
            // A duration of zero or less gives t = 1 at once, so the end pose is written in the
            // first pass without a yield. With 2 seconds, an elapsed time of 1 gives t = 0.5. The
            // clamp keeps a long frame from overshooting.
            const float t = seconds > 0.0f ? std::min(1.0f, elapsed / seconds) : 1.0f;
            const float e = EaseInOutExpo(t);
            const KolviEngine::Vector3 p(fromPosition.x + (toPosition.x - fromPosition.x) * e,
                                         fromPosition.y + (toPosition.y - fromPosition.y) * e,
                                         fromPosition.z + (toPosition.z - fromPosition.z) * e);
            const KolviEngine::Vector3 s(fromScale.x + (toScale.x - fromScale.x) * e,
                                         fromScale.y + (toScale.y - fromScale.y) * e,
                                         fromScale.z + (toScale.z - fromScale.z) * e);
            // Checked in every pass, because the target can be destroyed while the coroutine is
            // suspended.
            if (!target)
                co_return;
            if (local)
                target->set_localPosition(p);
            else
                target->set_position(p);
            target->set_localScale(s);
            if (t >= 1.0f)
                co_return;
            co_yield nullptr;
            // Added after the yield, so the first pass writes the start pose and each later one
            // counts the frame it resumes in.
            elapsed += KolviEngine::Time::get_deltaTime();
        }
    }

    Ref<KolviEngine::Mesh> MakeCanvasQuad(float halfWidth, float halfHeight, float z, uint8_t alpha)
    {
        using KolviEngine::Color32;
        using KolviEngine::Vector2;
        using KolviEngine::Vector3;
        Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
        Ref<xk::Array<Vector3>> v = xk::Array<Vector3>::New(4);
        // Order: bottom left, bottom right, top left, top right. The texture coordinates below
        // follow the same order, and the triangle indices refer to it.
        v->at_unchecked(0) = Vector3(-halfWidth, -halfHeight, z);
        v->at_unchecked(1) = Vector3(halfWidth, -halfHeight, z);
        v->at_unchecked(2) = Vector3(-halfWidth, halfHeight, z);
        v->at_unchecked(3) = Vector3(halfWidth, halfHeight, z);
        Ref<xk::Array<Vector2>> uv = xk::Array<Vector2>::New(4);
        uv->at_unchecked(0) = Vector2(0, 0);
        uv->at_unchecked(1) = Vector2(1, 0);
        uv->at_unchecked(2) = Vector2(0, 1);
        uv->at_unchecked(3) = Vector2(1, 1);
        Ref<xk::Array<Color32>> colours = xk::Array<Color32>::New(4);
        for (Color32& c : *colours)
            c = Color32(255, 255, 255, alpha);
        Ref<xk::Array<int32_t>> tris = xk::Array<int32_t>::New(6);
        // Two triangles sharing the edge 2-1, both clockwise when seen with x to the right and y
        // up. Changing the order of one alone would make the halves face opposite ways.
        const int32_t order[6] = {0, 2, 1, 2, 3, 1};
        for (int32_t i = 0; i < 6; ++i)
            tris->at_unchecked(i) = order[i];
        mesh->set_vertices(v);
        mesh->set_uv(uv);
        mesh->set_colors32(colours);
        mesh->set_triangles(tris);
        return mesh;
    }
} // namespace studio
