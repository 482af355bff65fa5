#pragma once
// The working state of one layout pass of a text component: what markup changes (styles,
// sizes, colours, spacing, indents, margins, alignment) with the stacks that nest it, the
// tag scan buffers, and the pen. It lives on the stack of the pass (the collector scans it);
// a line break restores a copy taken at the last break opportunity. Internal to the text
// package.

#include "GLR_ColorGradient.h"
#include "GLR_FontAsset.h"
#include "GLR_MaterialReference.h"
#include "GLR_SmallRecords.h"
#include "GLR_SpriteAsset.h"
#include "KolviEngine/Color32.h"

namespace Zavazozizu
{
    // A stack of markup values over a base item: Push beyond the capacity is ignored and
    // Remove never goes below the base item.
    template <class T, int N> struct MarkupStack
    {
        // Only items below `index` are read; SetDefault writes the base item.
        T items[N];
        int32_t index = 0;

        void SetDefault(T value)
        {
            items[0] = value;
            index = 1;
        }
        void Push(T value)
        {
            if (index < N)
                items[index++] = value;
        }
        T Remove()
        {
            --index;
            if (index <= 0)
            {
                index = 1;
                return items[0];
            }
            return items[index - 1];
        }
        T Current() const { return index > 0 ? items[index - 1] : items[0]; }
    };

    struct GLR_TagAttribute
    {
        int32_t nameHash = 0;
        int32_t valueHash = 0;
        int32_t valueType = 0; // 0 none, 1 number, 2 string, 4 colour
        int32_t valueStartIndex = 0;
        int32_t valueLength = 0;
        int32_t unitType = 0; // 0 pixels, 1 font units, 2 percent
    };

    struct GLR_LayoutState
    {
        static constexpr int32_t kTagCapacity = 128;
        static constexpr int32_t kAttributeSlots = 8;
        static constexpr int32_t kParameterPlaces = 16;

        // Written before they are read, for each tag.
        char16_t tagCharacters[kTagCapacity];
        GLR_TagAttribute tagAttributes[kAttributeSlots];
        float tagParameterValues[kParameterPlaces];

        float baseFontSize = 36;
        float unitScale = 1;
        float innerWidth = 0;
        bool isParsingText = true;
        bool measuring = false;
        int32_t componentStyle = 0;
        int32_t overflowMode = 0;

        int32_t activeStyle = 0;
        GLR_FontStyleStack styleCounters;
        int32_t currentFontWeight = 400;
        MarkupStack<int32_t, 16> weightStack;
        // The value hashes of the open <action> tags.
        MarkupStack<int32_t, 16> actionStack;
        float elementFontSize = 36;
        MarkupStack<float, 16> sizeStack;
        KolviEngine::Color32 markupColor;
        MarkupStack<KolviEngine::Color32, 16> colorStack;
        KolviEngine::Color32 underlineColor;
        MarkupStack<KolviEngine::Color32, 16> underlineColorStack;
        KolviEngine::Color32 strikethroughColor;
        MarkupStack<KolviEngine::Color32, 16> strikethroughColorStack;
        KolviEngine::Color32 highlightColor;
        MarkupStack<KolviEngine::Color32, 16> highlightColorStack;
        int32_t lineAlignment = 257;
        MarkupStack<int32_t, 16> alignmentStack;
        float verticalShift = 0;
        MarkupStack<float, 16> verticalShiftStack;
        float scriptScaleFactor = 1;
        float tagCharacterSpacing = 0;
        // Set by a tag that moved the pen back behind the last placed element: the caller
        // gives that element the new pen as its advance, and clears the flag.
        bool previousPenXMoved = false;
        float tagMonospace = 0;
        float tagLineHeight = -32767;
        float markupIndent = 0;
        MarkupStack<float, 16> indentStack;
        float markupLineIndent = 0;
        float tagMarginLeft = 0;
        float tagMarginRight = 0;
        float tagWidth = -1;
        // A <rotate> or <scale> tag: the affine part of its transform (x' = m00 x + m01 y,
        // y' = m10 x + m11 y), applied to each glyph's corners about the glyph's centre, and
        // the horizontal scale its advance takes.
        bool markupTransformActive = false;
        float markupTransform[4] = {1, 0, 0, 1};
        float markupScaleX = 1;
        bool noBreakActive = false;
        bool markupParsingSuspended = false;
        Ref<GLR_FontAsset> elementFontAsset;
        // The material the next characters draw with and its record in the component's table;
        // font and material tags nest them.
        Ref<Material> elementMaterial;
        int32_t elementMaterialIndex = 0;
        MarkupStack<MaterialReference, 16> materialStack;
        // The gradient of a <gradient> tag: each corner's colour is multiplied by it.
        Ref<GLR_ColorGradient> colorGradientTag;
        MarkupStack<Ref<GLR_ColorGradient>, 16> gradientStack;
        // The element a sprite tag produced (kind 1; 0 a character) and how it is coloured.
        int32_t elementKind = 0;
        Ref<GLR_SpriteAsset> elementSpriteAsset;
        int32_t elementSpriteIndex = -1;
        KolviEngine::Color32 spriteColor32 = KolviEngine::Color32(255, 255, 255, 255);
        bool tintSprite = false;
        int32_t characterCount = 0;
        float fontScale = 1;
        float penX = 0;
        int32_t pageNumber = 0;
        bool pageStarted = false;
        float baselineDrop = 0;
    };
} // namespace Zavazozizu
