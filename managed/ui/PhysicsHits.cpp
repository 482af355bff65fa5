#include "ui/PhysicsHits.h"

#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::RaycastHit2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "RaycastHit2D", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Point, xk::FA_Assembly)
    XK_FIELD(m_Normal, xk::FA_Assembly)
    XK_FIELD(m_Distance, xk::FA_Assembly)
    XK_FIELD(m_Collider, xk::FA_Assembly)
XK_END_CLASS()
// clang-format on
