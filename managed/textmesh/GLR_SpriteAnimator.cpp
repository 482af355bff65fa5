/*
 * Runs one coroutine per animated character. A request is checked against m_animations and then
 * started; the routine waits a frame, validates the sprite range and the character, and keeps
 * copies of the character and mesh records. From then on it adds up frame time and, once a period
 * has passed, writes the next sprite's quad into the shared vertex and UV lists and passes the
 * mesh to the text component.
 */
#include "GLR_SpriteAnimator.h"

#include "GLR_Text.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "TextMeshTables.h"

#include <cmath>

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(GLR_SpriteAnimator, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteAnimator", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::DisallowMultipleComponent))
    XK_FIELD(m_animations, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TextComponent, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(StopAllAnimations, xk::MA_Public)
    XK_METHOD(DoSpriteAnimation, xk::MA_Public)
    XK_METHOD(DoSpriteAnimationInternal, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    void GLR_SpriteAnimator::ctor()
    {
        // Used as a set: the keys are character indices and the stored bool is never read.
        m_animations = xk::New<xk::Dictionary<int32_t, bool>>();
        KolviEngine::MonoBehaviour::ctor();
    }

    void GLR_SpriteAnimator::Awake()
    {
        m_TextComponent = GetComponent<GLR_Text>();
    }

    void GLR_SpriteAnimator::StopAllAnimations()
    {
        // Ends every coroutine on this component; clearing the record then lets the same
        // characters be animated again.
        StopAllCoroutines();
        m_animations->Clear();
    }

    void GLR_SpriteAnimator::DoSpriteAnimation(int32_t currentCharacter, Ref<GLR_SpriteAsset> spriteAsset,
                                               int32_t start, int32_t end, int32_t framerate)
    {
        // A recorded character keeps its first animation, even if the new request names another
        // sheet or range. The entry stays after a routine ends early, so such a character is not
        // retried before StopAllAnimations.
        if (m_animations->ContainsKey(currentCharacter))
            return;
        StartCoroutine(DoSpriteAnimationInternal(currentCharacter, spriteAsset, start, end, framerate).enumerator());
        m_animations->Add(currentCharacter, true);
    }

    xk::Iterator GLR_SpriteAnimator::DoSpriteAnimationInternal(int32_t currentCharacter,
                                                               Ref<GLR_SpriteAsset> spriteAsset, int32_t start,
                                                               int32_t end, int32_t framerate)
    {
        if (!m_TextComponent)
            co_return;
        // The text info is read after this pause, as it stands one frame after the request.
        co_yield nullptr;

        int32_t currentFrame = start;
        Ref<xk::List<Ref<GLR_SpriteChar>>> table = spriteAsset ? spriteAsset->get_spriteCharacterTable() : nullptr;
        const int32_t count = table.raw() ? table->get_Count() : 0;
        // With 8 sprites an end of 20 becomes 7. With no sheet or an empty one it becomes -1, and
        // the check below ends the routine.
        if (end > count - 1)
            end = count - 1;
        // A start outside the sheet has no sprite to show.
        if (start < 0 || start >= count || end < 0)
            co_return;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        if (!info.raw() || currentCharacter < 0 || currentCharacter >= info->characterCount)
            co_return;
        // This and meshInfo are copied once, but the vertex and UV lists inside are references, so
        // writes below reach the shared buffers.
        const GLR_CharacterInfo charInfo = (*info->characterInfo)[currentCharacter];
        const int32_t materialIndex = charInfo.materialReferenceIndex;
        const int32_t vertexIndex = charInfo.vertexIndex;
        if (materialIndex < 0 || materialIndex >= info->meshInfo->get_Length())
            co_return;
        const GLR_MeshInfo meshInfo = (*info->meshInfo)[materialIndex];
        float elapsedTime = 0;
        // Rates of 10 and -10 both give 0.1 seconds. A rate of 0 gives infinity, which elapsedTime
        // never exceeds.
        const float targetTime = 1.0f / float(std::abs(framerate));

        for (;;)
        {
            // Time past the period is dropped, not carried over: at 10 per second with 0.04 second
            // frames, the sums 0.04 and 0.08 wait and 0.12 triggers, so the sprite changes every
            // third frame.
            if (elapsedTime > targetTime)
            {
                elapsedTime = 0;
                Ref<GLR_SpriteChar> sprite = table->get_Item(currentFrame);
                Ref<Glyph> glyph = sprite ? sprite->get_glyph() : nullptr;
                // The four writes need room for the whole quad: a vertexIndex of 8 needs at least
                // 12 entries in both lists.
                const bool room = meshInfo.vertices.raw() && meshInfo.uvs0.raw() &&
                                  vertexIndex + 4 <= meshInfo.vertices->get_Count() &&
                                  vertexIndex + 4 <= meshInfo.uvs0->get_Count();
                // A sprite that cannot be drawn is skipped, yet the sequence still advances below.
                if (glyph && charInfo.fontAsset && room)
                {
                    const KolviEngine::TextCore::GlyphMetrics m = glyph->get_metrics();
                    const KolviEngine::TextCore::GlyphRect r = glyph->get_glyphRect();
                    // Scales the sprite so its height matches the font's ascent: ascent 80, height
                    // 40, sprite scale 1 and character scale 0.5 give 1. A height of 0 would
                    // divide by zero, so the quad collapses to a point instead.
                    const float s = m.get_height() > 0 ? charInfo.fontAsset->m_FaceInfo.ascentLine / m.get_height() *
                                                             sprite->get_scale() * charInfo.scale
                                                       : 0;
                    const float origin = charInfo.origin, baseline = charInfo.baseLine;
                    // With origin 100, baseline 20, s 1, bearings (2, 30) and size 32 by 40, the
                    // quad spans x 102 to 134 and y 10 to 50.
                    const Vector3 bl(origin + m.get_horizontalBearingX() * s,
                                     baseline + (m.get_horizontalBearingY() - m.get_height()) * s, 0);
                    const Vector3 tl(bl.x, baseline + m.get_horizontalBearingY() * s, 0);
                    const Vector3 tr(origin + (m.get_horizontalBearingX() + m.get_width()) * s, tl.y, 0);
                    const Vector3 br(tr.x, bl.y, 0);
                    meshInfo.vertices->set_Item(vertexIndex + 0, bl);
                    meshInfo.vertices->set_Item(vertexIndex + 1, tl);
                    meshInfo.vertices->set_Item(vertexIndex + 2, tr);
                    meshInfo.vertices->set_Item(vertexIndex + 3, br);
                    Ref<KolviEngine::Texture> sheet = spriteAsset->m_SpriteSheet;
                    const float W = sheet ? float(sheet->get_width()) : 1.0f;
                    const float H = sheet ? float(sheet->get_height()) : 1.0f;
                    // Same corner order as the vertices: bottom left, top left, top right, bottom
                    // right. On a sheet 256 wide, a rectangle at x 64 with width 32 maps to 0.25
                    // to 0.375.
                    const Vector2 uv0(float(r.get_x()) / W, float(r.get_y()) / H);
                    const Vector2 uv1(uv0.x, float(r.get_y() + r.get_height()) / H);
                    const Vector2 uv2(float(r.get_x() + r.get_width()) / W, uv1.y);
                    const Vector2 uv3(uv2.x, uv0.y);
                    meshInfo.uvs0->set_Item(vertexIndex + 0, uv0);
                    meshInfo.uvs0->set_Item(vertexIndex + 1, uv1);
                    meshInfo.uvs0->set_Item(vertexIndex + 2, uv2);
                    meshInfo.uvs0->set_Item(vertexIndex + 3, uv3);
                    if (meshInfo.mesh)
                    {
                        meshInfo.mesh->SetVertices(meshInfo.vertices);
                        meshInfo.mesh->SetUVs(0, meshInfo.uvs0);
                        m_TextComponent->UpdateGeometry(meshInfo.mesh, materialIndex);
                    }
                }
                // For start 2 and end 4, a positive rate shows 2, 3, 4, 2, while a negative one
                // shows 2, 4, 3, 2. Both begin at start.
                if (framerate > 0)
                    currentFrame = currentFrame < end ? currentFrame + 1 : start;
                else
                    currentFrame = currentFrame > start ? currentFrame - 1 : end;
            }
            elapsedTime += KolviEngine::Time::get_deltaTime();
            co_yield nullptr;
        }
    }
} // namespace Zavazozizu
