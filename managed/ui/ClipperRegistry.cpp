/*
 * The static calls all work on one shared list reached through get_instance, which makes the
 * registry on first use, so no set-up has to come before the first registration. Cull instead
 * walks the list of the object it is called on and lets each clipper do its own clipping.
 */
#include "ui/ClipperRegistry.h"

#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::UI::IClipper, "KolviEngine.UI.dll", "KolviEngine.UI", "IClipper", xk::TA_Public)
    XK_METHOD(PerformClipping, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::UI::ClipperRegistry, "KolviEngine.UI.dll", "KolviEngine.UI", "ClipperRegistry", xk::TA_Public)
    XK_FIELD(m_Clippers, xk::FA_Private | xk::FA_InitOnly)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Cull, xk::MA_Public)
    XK_METHOD(Register, xk::MA_Public)
    XK_METHOD(Unregister, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    Ref<ClipperRegistry> ClipperRegistry::get_instance()
    {
        if (!s_Instance.raw())
            s_Instance = xk::New<ClipperRegistry>();
        return s_Instance;
    }

    void ClipperRegistry::Cull()
    {
        for (int32_t i = 0; i < m_Clippers->get_Count(); ++i)
            m_Clippers->get_Item(i)->PerformClipping();
    }

    void ClipperRegistry::Register(Ref<IClipper> c)
    {
        // A null must not enter the list, because Cull calls PerformClipping on each entry without
        // checking it.
        if (!c.raw())
            return;
        get_instance()->m_Clippers->AddUnique(c);
    }

    void ClipperRegistry::Unregister(Ref<IClipper> c)
    {
        get_instance()->m_Clippers->Remove(c);
    }
} // namespace KolviEngine::UI
