#include "PlatformDependent/LinuxPlayer/ObjectProbe.h"

#include "Modules/UI/Canvas.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

bool ProbeUIElementCentre(const std::string& path, double viewWidth, double viewHeight, double& x, double& y,
                          std::string& error)
{
    Transform* transform = FindTransformByPath(path.c_str());
    if (transform == nullptr)
    {
        error = "no active object at that path";
        return false;
    }
    UI::RectTransform* rect = dynamic_kolvi_object_cast<UI::RectTransform>(transform);
    if (rect == nullptr)
    {
        error = "not a UI element (it has no RectTransform)";
        return false;
    }
    UI::Canvas* canvas = nullptr;
    for (Transform* t = transform; t != nullptr && canvas == nullptr; t = t->GetParent())
        canvas = t->GetGameObject().QueryComponent<UI::Canvas>();
    if (canvas == nullptr)
    {
        error = "not on a canvas";
        return false;
    }
    const Vector2f centre = rect->GetRect().GetCenter();
    const Vector3f world = rect->TransformPoint(Vector3f(centre.x, centre.y, 0.0f));
    Vector3f screen = world;
    if (canvas->GetRenderMode() != UI::kRenderModeOverlay)
    {
        Camera* camera = canvas->GetCamera();
        if (camera == nullptr)
        {
            error = "its canvas has no camera";
            return false;
        }
        screen = camera->WorldToScreenPoint(world);
    }
    ScreenManager* screens = GetScreenManagerPtr();
    const double width = screens != nullptr ? screens->GetWidth() : 0;
    const double height = screens != nullptr ? screens->GetHeight() : 0;
    // Screen pixels count up from the bottom; view points down from the top.
    if (width <= 0 || height <= 0 || !(screen.x >= 0 && screen.x < width && screen.y > 0 && screen.y <= height))
    {
        error = "its centre is off the screen";
        return false;
    }
    x = screen.x * viewWidth / width;
    y = (height - screen.y) * viewHeight / height;
    return true;
}
