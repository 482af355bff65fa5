#pragma once
// SceneTextProbe: reports the 3-D texts of the scene-text bundle, one line each:
//   [SceneText] ready text mesh="<its text>" scene text="<its text>" characters=<laid out> vertices=<mesh 0>
//                                                (third frame, after the meshes were built)
//   [SceneText] mixed materials=<n> vertices=<mesh 0> submeshes=<children> link="<id>":"<text>"
//                     shared=<material names, one per mesh, |-separated> first x=<f> last x=<f>
//                                                (the right-to-left text of two fonts, third frame)
//   [SceneText] changed text mesh="<text>"      (after it set a new text, frame 6)
//   [SceneText] late renderer material=<name>   (a mesh renderer added to a text mesh that had
//                                                none takes the font's material, frame 4)
//   [SceneText] one font materials=<n> submeshes=<children> submesh vertices=<its mesh's>
//                                                (the mixed text set to one font, frame 6)
//   [SceneText] runtime size=<w>x<h> characters=<laid out> left=<first origin x> top=<first ascender>
//                                                (a 3-D text the probe made on its first frame, in
//                                                magenta at 10 points, third frame)
//   [SceneText] gradient material=<renderer's> face=<r>,<g>,<b>,<a> shared face=<r>,<g>,<b>,<a>
//                     all width=<text bounds of every character> visible width=<of the shown ones>
//                                                (a second run-time 3-D text "HHHH", white with a
//                                                red top and blue bottom corner gradient, its face
//                                                colour halved through its own material
//                                                instance, three characters shown, third frame)

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/TextMesh.h"

namespace Zavazozizu
{
    class GLR_SceneText;
}

namespace TestBundle
{
    class SceneTextProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SceneTextProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::TextMesh> textMesh;
        xk::Ref<Zavazozizu::GLR_SceneText> sceneText;
        xk::Ref<Zavazozizu::GLR_SceneText> mixedText;
        xk::Ref<KolviEngine::TextMesh> lateText;
        xk::Ref<Zavazozizu::GLR_SceneText> m_RuntimeText;
        xk::Ref<Zavazozizu::GLR_SceneText> m_GradientText;
        int32_t m_Frames;

        void LateUpdate();
    };
} // namespace TestBundle
