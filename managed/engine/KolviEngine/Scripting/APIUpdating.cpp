/*
 * Answers where a type came from or what replaces it, using attributes on the type. Both lookups
 * fetch a single attribute through SingleAttribute, clear their outputs first and fill them only
 * once an answer is certain. The moved-from lookup copies stored fields, while the obsolete lookup
 * parses the replacement out of the message text.
 */
#include "KolviEngine/Scripting/APIUpdating.h"

#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Scripting::APIUpdating::MovedFromAttribute, "KolviEngine.CoreModule.dll", "KolviEngine.Scripting.APIUpdating", "MovedFromAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_ClassName, xk::FA_Assembly)
    XK_FIELD(m_NameSpace, xk::FA_Assembly)
    XK_FIELD(m_AssemblyName, xk::FA_Assembly)
    XK_FIELD(m_AutoUpdateAPI, xk::FA_Assembly)
    XK_CTOR_SIG(void(bool, Ref<System::String>, Ref<System::String>, Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ScriptingInternal::APIUpdating::APIUpdaterRuntimeHelpers, "KolviEngine.CoreModule.dll", "KolviEngine._Scripting.APIUpdating", "APIUpdaterRuntimeHelpers", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(GetMovedFromAttributeDataForType, xk::MA_Assembly)
    XK_METHOD(GetObsoleteTypeRedirection, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Scripting::APIUpdating
{
    void MovedFromAttribute::ctor(bool autoUpdateAPI, Ref<System::String> sourceNamespace,
                                  Ref<System::String> sourceAssembly, Ref<System::String> sourceClassName)
    {
        m_AutoUpdateAPI = autoUpdateAPI;
        m_NameSpace = sourceNamespace;
        m_AssemblyName = sourceAssembly;
        m_ClassName = sourceClassName;
    }

    void MovedFromAttribute::ctor(Ref<System::String> sourceNamespace)
    {
        // Only the namespace is recorded. The null assembly and class name later reach the callers
        // of GetMovedFromAttributeDataForType as null outputs beside a true result, so null there
        // means not stated.
        ctor(false, sourceNamespace, nullptr, nullptr);
    }
} // namespace KolviEngine::Scripting::APIUpdating

namespace KolviEngine::ScriptingInternal::APIUpdating
{
    namespace
    {
        // The marker an obsolete attribute's message carries before the replacement's name.
        Ref<System::String> RedirectionTag()
        {
            // The match is exact, including the space at the end. The parser also uses this
            // string's length to skip the tag, so search and skip stay in step if the text
            // changes.
            return u"(KolviUpgradable) -> "_s;
        }

        Ref<System::Object> SingleAttribute(Ref<System::Type> type, xk::ClassInfo* attributeClass)
        {
            Ref<xk::Array<Ref<System::Object>>> found =
                xk::GetClassAttributes(xk::ClassOfTypeObject(type), attributeClass, false);
            // No match and several matches both give null, so an ambiguous type is treated like
            // one without the attribute. The length test is what makes the unchecked access valid.
            return found->get_Length() == 1 ? found->at_unchecked(0) : Ref<System::Object>();
        }
    } // namespace

    bool APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(Ref<System::Type> type,
                                                                    xk::Out<Ref<System::String>> assembly,
                                                                    xk::Out<Ref<System::String>> nameSpace,
                                                                    xk::Out<Ref<System::String>> className)
    {
        using KolviEngine::Scripting::APIUpdating::MovedFromAttribute;
        // Cleared before the lookup so that a false return leaves no stale values with the caller.
        assembly = nullptr;
        nameSpace = nullptr;
        className = nullptr;
        Ref<MovedFromAttribute> moved =
            xk::As<MovedFromAttribute>(SingleAttribute(type, xk::ClassOf<MovedFromAttribute>()));
        if (!moved.raw())
            return false;
        className = moved->m_ClassName;
        nameSpace = moved->m_NameSpace;
        assembly = moved->m_AssemblyName;
        return true;
    }

    bool APIUpdaterRuntimeHelpers::GetObsoleteTypeRedirection(Ref<System::Type> type,
                                                              xk::Out<Ref<System::String>> assembly,
                                                              xk::Out<Ref<System::String>> nameSpace,
                                                              xk::Out<Ref<System::String>> className)
    {
        // Every false return below comes before the first write to an output, so these nulls are
        // what the caller sees on failure.
        assembly = nullptr;
        nameSpace = nullptr;
        className = nullptr;
        Ref<System::ObsoleteAttribute> obsolete =
            xk::As<System::ObsoleteAttribute>(SingleAttribute(type, xk::ClassOf<System::ObsoleteAttribute>()));
        if (!obsolete.raw())
            return false;
        Ref<System::String> message = obsolete->_message;
        const int32_t tag = message->IndexOf(RedirectionTag());
        if (tag < 0)
            return false;
        // The tag is 21 characters long. In "Use (KolviUpgradable) -> Foo.Bar" it starts at 4, so
        // the rest starts at 25 and reads "Foo.Bar".
        Ref<System::String> rest = message->Substring(tag + RedirectionTag()->get_Length())->Trim();
        if (rest->get_Length() == 0)
            return false;
        if (rest->get_Chars(0) == u'[')
        {
            const int32_t close = rest->IndexOf(u']');
            if (close < 0)
                return false;
            // For "[Foo.Core] Foo.Bar" close is 9, so the 8 characters from index 1 give
            // "Foo.Core" and the trimmed rest is "Foo.Bar". The bracketed part has to go before
            // the search for a dot; in "[Foo.Core] Baz" the dot in the assembly name would
            // otherwise split the text.
            assembly = rest->Substring(1, close - 1);
            rest = rest->Substring(close + 1)->Trim();
        }
        else
            assembly = xk::AssemblyNameOf(xk::ClassOfTypeObject(type));
        // The last dot, because a namespace may hold dots itself: "Foo.Bar.Baz" splits at 7 into
        // namespace "Foo.Bar" and class "Baz".
        const int32_t dot = rest->LastIndexOf(u'.');
        if (dot < 0)
        {
            className = rest;
            nameSpace = type->get_Namespace();
            return true;
        }
        className = rest->Substring(dot + 1);
        Ref<System::String> ns = rest->Substring(0, dot);
        // A leading dot, as in ".Baz", leaves an empty namespace, which falls back to the type's
        // own just as a name without a dot does.
        nameSpace = ns->get_Length() == 0 ? type->get_Namespace() : ns;
        return true;
    }
} // namespace KolviEngine::ScriptingInternal::APIUpdating
