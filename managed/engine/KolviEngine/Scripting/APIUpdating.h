#pragma once
// Where a managed type used to be: MovedFromAttribute records a type's former class
// name, namespace and assembly; an ObsoleteAttribute whose message carries the
// redirection tag names the type's replacement. The engine asks
// APIUpdaterRuntimeHelpers (by name) when a serialized file or a reference names a type
// it cannot find where it was.

#include "xk/attributes.h"
#include "xk/type.h"

namespace KolviEngine::Scripting::APIUpdating
{
    using xk::Ref;

    class MovedFromAttribute : public System::Attribute
    {
        XK_CLASS(MovedFromAttribute, System::Attribute)
      public:
        Ref<System::String> m_ClassName;
        Ref<System::String> m_NameSpace;
        Ref<System::String> m_AssemblyName;
        bool m_AutoUpdateAPI = false;

        void ctor(bool autoUpdateAPI, Ref<System::String> sourceNamespace, Ref<System::String> sourceAssembly,
                  Ref<System::String> sourceClassName);
        void ctor(Ref<System::String> sourceNamespace);
    };
} // namespace KolviEngine::Scripting::APIUpdating

namespace KolviEngine::ScriptingInternal::APIUpdating
{
    using xk::Ref;

    class APIUpdaterRuntimeHelpers : public System::Object
    {
        XK_CLASS(APIUpdaterRuntimeHelpers, System::Object)
      public:
        // What the type's one moved-from attribute records (outputs null and false unless
        // there is exactly one).
        static bool GetMovedFromAttributeDataForType(Ref<System::Type> type, xk::Out<Ref<System::String>> assembly,
                                                     xk::Out<Ref<System::String>> nameSpace,
                                                     xk::Out<Ref<System::String>> className);
        // The replacement named after the redirection tag of the type's one obsolete
        // attribute: "[Assembly] Namespace.Class", the assembly and namespace optional
        // (defaulting to the type's own). Malformed text gives false; an obsolete
        // attribute without a message raises NullReferenceException.
        static bool GetObsoleteTypeRedirection(Ref<System::Type> type, xk::Out<Ref<System::String>> assembly,
                                               xk::Out<Ref<System::String>> nameSpace,
                                               xk::Out<Ref<System::String>> className);
    };
} // namespace KolviEngine::ScriptingInternal::APIUpdating
