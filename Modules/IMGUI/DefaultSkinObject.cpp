/*
 * Copies the style table into the native GUIStyle records behind a managed skin object. For each
 * row it finds the skin's field by name, follows that style's m_Ptr to the record and overwrites
 * the look in place. Missing links end in a null slot, which skips the row.
 */
#include "Modules/IMGUI/DefaultSkinObject.h"

#include "Modules/IMGUI/DefaultSkin.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // The object reference stored in a managed field; null when the class has no such field.
    ScriptingObjectPtr* FieldSlot(ScriptingObjectPtr object, const char* name)
    {
        // A null object gives a null slot, which lets callers chain lookups without testing each
        // step.
        ScriptingFieldPtr field =
            object != nullptr ? ScriptingClassGetField(ScriptingObjectGetClass(object), name) : nullptr;
        if (field == nullptr)
            return nullptr;
        // The slot lies inside the object itself, so writing through it changes the field
        // directly.
        return reinterpret_cast<ScriptingObjectPtr*>(static_cast<char*>(object) + ScriptingFieldGetOffset(field));
    }

    void FillStyle(GUIStyle& style, const DefaultSkinStyle& look, const std::function<int32_t(const char*)>& textureID)
    {
        // This array and the names below are paired by index, so keep both in the same order.
        GUIStyleState* states[] = {&style.m_Normal,  &style.m_Hover,    &style.m_Active, &style.m_OnNormal,
                                   &style.m_OnHover, &style.m_OnActive, &style.m_Focused};
        const char* names[] = {look.normal,  look.hover,    look.active, look.onNormal,
                               look.onHover, look.onActive, look.focused};
        const ColorRGBAf text(look.textColor[0], look.textColor[1], look.textColor[2], look.textColor[3]);
        for (size_t i = 0; i < 7; ++i)
        {
            states[i]->m_Background = names[i] != nullptr ? textureID(names[i]) : 0;
            states[i]->m_TextColor = text;
        }
        // The table has no onFocused entry, so it repeats focused; this must follow the loop that
        // fills it.
        style.m_OnFocused = style.m_Focused;
        auto edges = [](RectOffset& o, const int32_t(&e)[4]) { o = RectOffset(e[0], e[1], e[2], e[3]); };
        edges(style.m_Border, look.border);
        edges(style.m_Margin, look.margin);
        edges(style.m_Padding, look.padding);
        edges(style.m_Overflow, look.overflow);
        style.m_Alignment = look.alignment;
        style.m_WordWrap = look.wordWrap;
        style.m_ImagePosition = look.imagePosition;
        style.m_TextClipping = look.clipping;
        style.m_FixedWidth = look.fixedWidth;
        style.m_FixedHeight = look.fixedHeight;
        style.m_StretchWidth = look.stretchWidth;
        style.m_StretchHeight = look.stretchHeight;
    }
} // namespace

size_t FillDefaultSkin(ScriptingObjectPtr skin, const std::function<int32_t(const char*)>& textureID)
{
    size_t filled = 0;
    for (const DefaultSkinStyle& look : DefaultSkinStyles())
    {
        ScriptingObjectPtr* style = FieldSlot(skin, look.field);
        // m_Ptr holds the address of the native record, read here through the same kind of slot.
        ScriptingObjectPtr* record = style != nullptr ? FieldSlot(*style, "m_Ptr") : nullptr;
        if (record == nullptr || *record == nullptr)
            continue;
        FillStyle(*static_cast<GUIStyle*>(*record), look, textureID);
        ++filled;
    }
    // Less than DefaultSkinStyleCount() when some style was skipped.
    return filled;
}

size_t DefaultSkinStyleCount()
{
    return DefaultSkinStyles().size();
}

// Does nothing when the skin is null or has no m_Font field.
void SetDefaultSkinFont(ScriptingObjectPtr skin, ScriptingObjectPtr font)
{
    if (ScriptingObjectPtr* slot = FieldSlot(skin, "m_Font"))
        *slot = font;
}
