#pragma once
// What the fuzz target of the stored GUI style runs, shared with the test that writes and
// replays its corpus: the bytes are a style's stored form, read by the style reader, then
// asked what drawing asks of it (the state to show for every combination of flags, where
// content sits by its alignment and image position). Also the corpus seeds.
//
// Test and fuzz support only.

#include "Modules/IMGUI/DefaultSkin.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/IMGUI/GUIStyleTransfer.h"

#include <string>
#include <utility>
#include <vector>

namespace GUIStyleFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void ReadStoredStyle(const uint8_t* data, size_t size)
    {
        GUIStyle style;
        ReadGUIStyle(std::vector<uint8_t>(data, data + size), style);
        for (int bits = 0; bits < 32; ++bits)
        {
            GUIStateQuery q;
            q.isHover = bits & 1;
            q.isActive = bits & 2;
            q.on = bits & 4;
            q.hasKeyboardFocus = bits & 8;
            q.guiEnabled = bits & 16;
            GetStyleState(style, SelectStyleState(style, q, [](int32_t id) { return id % 2 == 0; }));
        }
        LayoutGUIContent(Rectf(0, 0, 100, 40), Vector2f(16, 16), Vector2f(50, 12),
                         GUIImagePosition(style.m_ImagePosition & 3), style.m_Alignment, style.m_ContentOffset);
        GUIAnchorFactors(style.m_Alignment);
    }

    inline Seeds StyleSeeds()
    {
        Seeds seeds;
        GUIStyle plain;
        std::vector<uint8_t> bytes;
        WriteGUIStyle(plain, bytes);
        seeds.push_back({"plain", bytes});
        GUIStyle button;
        button.m_Name = "button";
        button.m_Normal.m_Background = 11006;
        button.m_Hover.m_Background = 11003;
        button.m_Active.m_Background = 11002;
        button.m_Border = RectOffset(2, 2, 2, 2);
        button.m_Padding = RectOffset(6, 6, 3, 3);
        button.m_Alignment = 4;
        button.m_FontSize = 14;
        button.m_WordWrap = true;
        button.m_ContentOffset = Vector2f(1, -2);
        button.m_FixedHeight = 24;
        WriteGUIStyle(button, bytes);
        seeds.push_back({"button", bytes});
        // Cut inside the states: the reader stops at the end.
        seeds.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)});
        return seeds;
    }
} // namespace GUIStyleFuzz
