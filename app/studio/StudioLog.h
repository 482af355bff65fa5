#pragma once
// The drawing screen's small shared helpers: its log lines ("[Studio] ..." marks what tests wait
// for), names of engine objects as UTF-8 and label texts. Main thread.

#include "xk/object.h"

#include <string>

namespace System
{
    class String;
}
namespace KolviEngine
{
    class GameObject;
    class Object;
    struct Color;
} // namespace KolviEngine

namespace studio
{
    void Log(const std::string& text);
    void Warn(const std::string& text);
    std::string Utf8(const xk::Ref<System::String>& text);
    xk::Ref<System::String> Managed(const std::string& text);
    // The object's name; empty for a missing or destroyed object.
    std::string NameOf(const xk::Ref<KolviEngine::Object>& object);
    // Whether the object's name has `word` in it.
    bool NameHas(const xk::Ref<KolviEngine::Object>& object, const char* word);
    // The text of the label (a text-package text) on `go`; nothing when it has none.
    void SetLabelText(const xk::Ref<KolviEngine::GameObject>& go, const std::string& text);
    // A colour as the log says it: "R G B" in 0..255.
    std::string ColourText(const KolviEngine::Color& c);
    // The words a panel shows, its interface texts in child order joined by " | ", for the log
    // line that says what the user was told or asked; empty for a missing panel.
    std::string PanelWords(const xk::Ref<KolviEngine::GameObject>& panel);
} // namespace studio
