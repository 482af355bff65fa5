#pragma once
// Zavazozizu.GLR_SpriteAnimator: plays inline sprites of a text component as animations. A
// sprite tag with an animation asks it to cycle character `index`'s quad through sprites
// start .. end of a sheet at a frame rate (its sign the direction): one coroutine per
// character rewrites only that character's four vertices and texture coordinates in the
// text's mesh buffers and hands the mesh back to the text component, without a new layout.
// A character is animated at most once until StopAllAnimations, which every new layout
// calls (the copies a routine keeps go stale with it). An end past the sheet is clamped to
// its last sprite; a start outside the sheet, or a text component gone at the first frame,
// ends the routine quietly. A frame rate of 0 never changes the sprite. Main thread only.

#include "GLR_SpriteAsset.h"
#include "GLR_TextInfo.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace Zavazozizu
{
    class GLR_Text;

    class GLR_SpriteAnimator : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GLR_SpriteAnimator, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Dictionary<int32_t, bool>> m_animations;
        Ref<GLR_Text> m_TextComponent;

        void ctor();
        void Awake();
        void OnEnable() {}
        void OnDisable() {}

        void StopAllAnimations();
        void DoSpriteAnimation(int32_t currentCharacter, Ref<GLR_SpriteAsset> spriteAsset, int32_t start, int32_t end,
                               int32_t framerate);

      private:
        xk::Iterator DoSpriteAnimationInternal(int32_t currentCharacter, Ref<GLR_SpriteAsset> spriteAsset,
                                               int32_t start, int32_t end, int32_t framerate);
    };
} // namespace Zavazozizu
