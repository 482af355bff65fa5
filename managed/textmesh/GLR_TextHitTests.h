#pragma once
// Hit tests over a text component's last layout (Zavazozizu.GLR_HitTests): the character,
// word or line under a screen position and where a text cursor belongs. The records are in
// the component's local space and are compared in world space: the screen position is brought
// onto the component's plane by the camera's ray (an overlay canvas passes no camera); a ray
// that misses the plane tests the world origin. A record without width or height (a space
// laid out without padding) holds no point. Caret side: 1 left, 2 right. Main thread.

#include "GLR_Text.h"
#include "KolviEngine/Camera.h"

namespace Zavazozizu::GLR_HitTests
{
    using KolviEngine::Camera;
    using KolviEngine::Vector3;

    enum class CaretPosition : int32_t
    {
        None = 0,
        Left = 1,
        Right = 2,
    };

    int32_t CursorIndexAt(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    int32_t CursorIndexAt(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera, CaretPosition& side);
    // 0 when there is no character.
    int32_t NearestCharacter(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera, bool visibleOnly);
    // -1 when no character's rectangle holds the point.
    int32_t IntersectingCharacter(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera, bool visibleOnly);
    // -1 when there are no lines.
    int32_t NearestLine(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    int32_t IntersectingLine(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    // The line's last character is never the answer on a line of several characters.
    int32_t NearestCharacterOnLine(Ref<GLR_Text> text, Vector3 position, int32_t line, Ref<Camera> camera,
                                   bool visibleOnly);
    // A word broken over lines is hit on each of its lines; -1 when none is hit.
    int32_t IntersectingWord(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    // 0 when there are no words.
    int32_t NearestWord(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    // A link broken over lines is hit on each of its lines; in page mode only on the shown
    // page. -1 when none is hit.
    int32_t IntersectingLink(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    // 0 when there are no links.
    int32_t NearestLink(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera);
    bool IsInsideRectTransform(Ref<KolviEngine::RectTransform> rect, Vector3 position, Ref<Camera> camera);
    bool ScreenToWorldOnRect(Ref<KolviEngine::RectTransform> rect, Vector3 position, Ref<Camera> camera,
                             Vector3& world);
    // Whether m lies within the parallelogram spanned at a by a-b and b-c (d is not used).
    bool PointInRectangle(Vector3 m, Vector3 a, Vector3 b, Vector3 c, Vector3 d);
    float SquaredDistanceToSegment(Vector3 a, Vector3 b, Vector3 point);
    bool SegmentPlaneIntersection(Vector3 p0, Vector3 p1, Vector3 planePoint, Vector3 planeNormal, Vector3& point);
    Ref<System::String> WordText(Ref<GLR_Text> text, GLR_WordInfo word);
} // namespace Zavazozizu::GLR_HitTests
