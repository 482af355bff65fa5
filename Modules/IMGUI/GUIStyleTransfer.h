#pragma once
// The stored form of a GUI style, in its field order: the name, the eight states (nodes
// "m_Normal" .. "m_OnFocused" of type "GUIStyleState": background texture reference and text
// colour), the four edge offsets (nodes "m_Border" .. "m_Overflow" of type "RectOffset"), the font
// reference, the font size and style, alignment, word wrap and rich text (aligned after the
// two flags), clipping, image position, content offset, fixed width and height, and the
// stretch flags (aligned). Skins store their styles so; a style field of a script class is
// read and written through it.
//
// The transfer class reads or writes; references go through it as instance IDs.

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MathTransferProxies.h"

#include <cstdint>
#include <vector>

template <class Ref, class T> void TransferGUIStyleReference(int32_t& instanceID, const char* name, T& transfer)
{
    PPtr<Ref> reference(instanceID);
    transfer.Transfer(reference, name);
    instanceID = reference.GetInstanceID();
}

// A state's node: its background and text colour. Read through the type tree, a state is
// found by its own name, so data that lacks one leaves that state alone.
struct GUIStyleStateTransfer
{
    GUIStyleState& state;
    static const char* GetTypeString() { return "GUIStyleState"; }
    static bool MightContainPPtr() { return true; }
    template <class T> void Transfer(T& transfer)
    {
        TransferGUIStyleReference<Texture2D>(state.m_Background, "m_Background", transfer);
        MathTransfer::Color color{state.m_TextColor};
        // Small vector-like values carry the flow-mapping flag, as colour fields do everywhere.
        transfer.Transfer(color, "m_TextColor", kTransferUsingFlowMappingStyle);
    }
};

struct GUIStyleOffsetTransfer
{
    RectOffset& offset;
    static const char* GetTypeString() { return "RectOffset"; }
    static bool MightContainPPtr() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(offset.m_Left, "m_Left");
        transfer.Transfer(offset.m_Right, "m_Right");
        transfer.Transfer(offset.m_Top, "m_Top");
        transfer.Transfer(offset.m_Bottom, "m_Bottom");
    }
};

template <class T> void TransferGUIStyle(GUIStyle& style, T& transfer)
{
    transfer.Transfer(style.m_Name, "m_Name");
    struct Named
    {
        GUIStyleState* state;
        const char* name;
    };
    const Named states[] = {{&style.m_Normal, "m_Normal"},     {&style.m_Hover, "m_Hover"},
                            {&style.m_Active, "m_Active"},     {&style.m_Focused, "m_Focused"},
                            {&style.m_OnNormal, "m_OnNormal"}, {&style.m_OnHover, "m_OnHover"},
                            {&style.m_OnActive, "m_OnActive"}, {&style.m_OnFocused, "m_OnFocused"}};
    for (const Named& named : states)
    {
        GUIStyleStateTransfer state{*named.state};
        transfer.Transfer(state, named.name);
    }
    GUIStyleOffsetTransfer border{style.m_Border}, margin{style.m_Margin}, padding{style.m_Padding},
        overflow{style.m_Overflow};
    transfer.Transfer(border, "m_Border");
    transfer.Transfer(margin, "m_Margin");
    transfer.Transfer(padding, "m_Padding");
    transfer.Transfer(overflow, "m_Overflow");
    TransferGUIStyleReference<TextRendering::Font>(style.m_Font, "m_Font", transfer);
    transfer.Transfer(style.m_FontSize, "m_FontSize");
    transfer.Transfer(style.m_FontStyle, "m_FontStyle");
    transfer.Transfer(style.m_Alignment, "m_Alignment");
    transfer.Transfer(style.m_WordWrap, "m_WordWrap");
    transfer.Transfer(style.m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(style.m_TextClipping, "m_TextClipping");
    transfer.Transfer(style.m_ImagePosition, "m_ImagePosition");
    MathTransfer::Vector2 contentOffset{style.m_ContentOffset};
    transfer.Transfer(contentOffset, "m_ContentOffset", kTransferUsingFlowMappingStyle);
    transfer.Transfer(style.m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(style.m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(style.m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(style.m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The stored bytes of a style, and a style from stored bytes (false, the style as far as it
// was read, when the bytes end early or run past their end).
void WriteGUIStyle(GUIStyle& style, std::vector<uint8_t>& out);
bool ReadGUIStyle(const std::vector<uint8_t>& bytes, GUIStyle& style);
