/*
 * Gives the attached screen as a reference, null without a context, here where StudioScreen is
 * complete.
 */
#include "StudioContext.h"

#include "StudioScreen.h"

namespace studio
{
    xk::Ref<StudioScreen> StudioLink::screen() const
    {
        return m_Context ? xk::Ref<StudioScreen>(&m_Context->screen) : nullptr;
    }
} // namespace studio
