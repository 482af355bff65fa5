/*
 * Runs the inherited event system's frame with this object installed as the current one, then
 * reinstates whichever was current before. Code that asks for the current event system during that
 * frame gets this one.
 */
#include "input/UI/PlayerEventSystem.h"

#include "ui/ClassTables.h"

namespace kui = KolviEngine::InputSystem::UI;

// clang-format off
XK_BEGIN_CLASS(kui::PlayerEventSystem, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "PlayerEventSystem", xk::TA_Public)
    XK_FIELD(m_RootObject, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"If set, only process mouse events for any game objects which are children of this game object."_s)))
    XK_CTOR()
    XK_METHOD(get_rootObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rootObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Update, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(kui::ModuleInputSource, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "ModuleInputSource", xk::TA_Public)
    XK_FIELD(m_Source, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_source, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::UI
{
    void PlayerEventSystem::Update()
    {
        Ref<EventSystems::EventSystem> previous = get_current();
        set_current(Ref<EventSystems::EventSystem>(this));
        // The destructor does the restoring, so it happens on return and on a throw alike. It
        // keeps its own Ref to the previous system.
        struct Restore
        {
            Ref<EventSystems::EventSystem> previous;
            ~Restore() { set_current(previous); }
        } restore{previous};
        // Qualified to reach the base version; a plain Update() would call this override again
        // without end.
        EventSystem::Update();
    }
} // namespace KolviEngine::InputSystem::UI
