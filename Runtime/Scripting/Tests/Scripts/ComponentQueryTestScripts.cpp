#include "ComponentQueryTestScripts.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviTests::IQueryMark, "KolviTestScripts.dll", "KolviTests", "IQueryMark", xk::TA_Public)
    XK_METHOD(QueryMark, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::QueryBase, "KolviTestScripts.dll", "KolviTests", "QueryBase", xk::TA_Public)
    XK_IMPLEMENTS(KolviTests::IQueryMark)
    XK_CTOR()
    XK_FIELD(found, xk::FA_Public)
    XK_METHOD(FillFound, xk::MA_Public)
    XK_METHOD(QueryMark, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::QueryDerived, "KolviTestScripts.dll", "KolviTests", "QueryDerived", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::QueryOther, "KolviTestScripts.dll", "KolviTests", "QueryOther", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace KolviTests
{
    int32_t QueryBase::FillFound(Ref<System::Type> type)
    {
        if (!found.raw())
            found = xk::New<xk::List<Ref<KolviEngine::Component>>>();
        GetComponents(type, found);
        return found->get_Count();
    }
} // namespace KolviTests
