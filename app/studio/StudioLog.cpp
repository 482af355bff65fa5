/*
 * Turns engine strings, object names, label texts and colours into UTF-8 text and back, chiefly
 * for the studio's log lines. A missing object gives an empty result or no action, so callers can
 * log without testing first.
 */
#include "StudioLog.h"

#include "KolviEngine/Color.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Object.h"
#include "textmesh/GLR_Text.h"
#include "ui/Text.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <cmath>
#include <cstdio>

namespace studio
{
    void Log(const std::string& text)
    {
        KolviEngine::Debug::Log(xk::NewStringUtf8(text.c_str(), text.size()));
    }

    void Warn(const std::string& text)
    {
        KolviEngine::Debug::LogWarning(xk::NewStringUtf8(text.c_str(), text.size()));
    }

    std::string Utf8(const xk::Ref<System::String>& text)
    {
        return xk::Utf8Of(text);
    }

    xk::Ref<System::String> Managed(const std::string& text)
    {
        return xk::NewStringUtf8(text.c_str(), text.size());
    }

    std::string NameOf(const xk::Ref<KolviEngine::Object>& object)
    {
        // The engine's own test is used because a destroyed object can still have a non-null
        // reference, and such an object must not be asked for its name.
        if (!KolviEngine::Object::op_Implicit(object))
            return {};
        return Utf8(object->get_name());
    }

    void SetLabelText(const xk::Ref<KolviEngine::GameObject>& go, const std::string& text)
    {
        if (!go)
            return;
        if (xk::Ref<Zavazozizu::GLR_Text> label = go->GetComponent<Zavazozizu::GLR_Text>())
            label->set_text(xk::NewStringUtf8(text.c_str(), text.size()));
    }

    std::string PanelWords(const xk::Ref<KolviEngine::GameObject>& panel)
    {
        std::string words;
        if (!panel)
            return words;
        xk::Ref<xk::Array<xk::Ref<KolviEngine::UI::Text>>> texts =
            panel->GetComponentsInChildren<KolviEngine::UI::Text>(true);
        const int32_t count = texts ? texts->get_Length() : 0;
        // The bar goes in only once some words are there: "", "Save?", "Yes" gives "Save? | Yes",
        // with none in front.
        for (int32_t i = 0; i < count; ++i)
            if (xk::Ref<KolviEngine::UI::Text> text = texts->at_unchecked(i))
                words += (words.empty() ? "" : " | ") + Utf8(text->get_text());
        return words;
    }

    bool NameHas(const xk::Ref<KolviEngine::Object>& object, const char* word)
    {
        return NameOf(object).find(word) != std::string::npos;
    }

    std::string ColourText(const KolviEngine::Color& c)
    {
        // Three ints of at most 11 characters, two spaces and the terminator need 36 bytes. A
        // channel of 0.5 gives 127.5, which lround takes to 128.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %d %d", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                      int(std::lround(c.b * 255)));
        return buf;
    }
} // namespace studio
