/*
 * Turns the small records into display text and fills the font creation record from its
 * constructor arguments. Both corner-pair types go through one formatting helper, so their text
 * cannot drift apart.
 */
#include "GLR_SmallRecords.h"

#include "TextMeshTables.h"
#include "xk/format.h"

using namespace Zavazozizu;
using xk::Ref;

// clang-format off
XK_BEGIN_CLASS(ProgressEventArgs, "Zavazozizu.dll", "Zavazozizu", "ProgressEventArgs", xk::TA_Public)
    XK_FIELD(EventType, xk::FA_Public)
    XK_FIELD(ProgressPercentage, xk::FA_Public)
    XK_FIELD(Colors, xk::FA_Public)
    XK_CTOR_SIG(void(int32_t, float))
    XK_CTOR_SIG(void(int32_t, Ref<xk::Array<KolviEngine::Color>>))
XK_END_CLASS()
XK_BEGIN_STRUCT(FontAssetCreationSettings, "Zavazozizu.dll", "Zavazozizu", "FontAssetCreationSettings", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(sourceFontFileName, xk::FA_Public)
    XK_FIELD(sourceFontFileGUID, xk::FA_Public)
    XK_FIELD(pointSizeSamplingMode, xk::FA_Public)
    XK_FIELD(pointSize, xk::FA_Public)
    XK_FIELD(padding, xk::FA_Public)
    XK_FIELD(packingMode, xk::FA_Public)
    XK_FIELD(atlasWidth, xk::FA_Public)
    XK_FIELD(atlasHeight, xk::FA_Public)
    XK_FIELD(characterSetSelectionMode, xk::FA_Public)
    XK_FIELD(characterSequence, xk::FA_Public)
    XK_FIELD(referencedFontAssetGUID, xk::FA_Public)
    XK_FIELD(referencedTextAssetGUID, xk::FA_Public)
    XK_FIELD(fontStyle, xk::FA_Public)
    XK_FIELD(fontStyleModifier, xk::FA_Public)
    XK_FIELD(renderMode, xk::FA_Public)
    XK_FIELD(includeFontFeatures, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(Extents, "Zavazozizu.dll", "Zavazozizu", "Extents", xk::TA_Public)
    XK_FIELD(min, xk::FA_Public)
    XK_FIELD(max, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_SpriteFrame, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteFrame", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(w, xk::FA_Public)
    XK_FIELD(h, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_SpriteSize, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteSize", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(w, xk::FA_Public)
    XK_FIELD(h, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        // Shared by Extents and MeshExtents, which are separate types with the same two corners.
        // Corners (0, -1.5) and (10.25, 3) give "Min (0.00, -1.50)   Max (10.25, 3.00)", with
        // three spaces between the halves.
        Ref<System::String> Corners(KolviEngine::Vector2 min, KolviEngine::Vector2 max)
        {
            return xk::Format(u"Min ({0:f2}, {1:f2})   Max ({2:f2}, {3:f2})"_s, min.x, min.y, max.x, max.y);
        }
    } // namespace

    Ref<System::String> Extents::ToString() const
    {
        return Corners(min, max);
    }
    Ref<System::String> MeshExtents::ToString() const
    {
        return Corners(min, max);
    }

    // The arguments do not follow the field order: size comes before samplingMode, while the
    // fields run the other way round. Nearly all of them are int32_t, so swapped arguments still
    // compile. The file name and both referenced GUIDs start as the empty string rather than null,
    // and fontStyle, fontStyleModifier and includeFontFeatures keep their defaults of 0, 0 and
    // false.
    FontAssetCreationSettings::FontAssetCreationSettings(Ref<System::String> fileGUID, int32_t size,
                                                         int32_t samplingMode, int32_t atlasPadding, int32_t packing,
                                                         int32_t width, int32_t height, int32_t characterSelectionMode,
                                                         Ref<System::String> characterSet, int32_t mode)
        : sourceFontFileName(System::String::Empty), sourceFontFileGUID(fileGUID), pointSizeSamplingMode(samplingMode),
          pointSize(size), padding(atlasPadding), packingMode(packing), atlasWidth(width), atlasHeight(height),
          characterSetSelectionMode(characterSelectionMode), characterSequence(characterSet),
          referencedFontAssetGUID(System::String::Empty), referencedTextAssetGUID(System::String::Empty),
          renderMode(mode)
    {
    }

    // Height is printed before width, so the arguments are passed as x, y, h, w to match. A frame
    // at (2, 4), 16 wide and 32 high, reads "x: 2.0  y: 4.0  h: 32.0  w: 16.0".
    Ref<System::String> GLR_SpriteFrame::ToString() const
    {
        return xk::Format(u"x: {0:f1}  y: {1:f1}  h: {2:f1}  w: {3:f1}"_s, x, y, h, w);
    }

    // Width comes first here, the reverse of GLR_SpriteFrame.
    Ref<System::String> GLR_SpriteSize::ToString() const
    {
        return xk::Format(u"w: {0:f1}  h: {1:f1}"_s, w, h);
    }
} // namespace Zavazozizu
