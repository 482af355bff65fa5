#pragma once
// Managed test scripts for component queries (image "KolviTestScripts.dll"): a marker
// interface, a script class implementing it, a class derived from that one and an
// unrelated script.

#include "KolviEngine/Component.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/collections.h"

namespace KolviTests
{
    using xk::Ref;

    class IQueryMark
    {
        XK_INTERFACE(IQueryMark)
      public:
        virtual int32_t QueryMark() = 0;
    };

    class QueryBase : public KolviEngine::MonoBehaviour, public IQueryMark
    {
        XK_CLASS(QueryBase, KolviEngine::MonoBehaviour)
      public:
        // Filled by FillFound: this component's siblings of a type.
        Ref<xk::List<Ref<KolviEngine::Component>>> found;
        int32_t FillFound(Ref<System::Type> type);
        int32_t QueryMark() override { return 1; }
    };

    class QueryDerived : public QueryBase
    {
        XK_CLASS(QueryDerived, QueryBase)
    };

    class QueryOther : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(QueryOther, KolviEngine::MonoBehaviour)
    };
} // namespace KolviTests
