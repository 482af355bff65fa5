/*
 * Logs the exception that is being handled, for callback lists that go on after a handler fails.
 * LogCallbackListError raises the current exception again to sort it by type: a managed one is
 * logged as it is, a C++ one is wrapped in a managed exception that carries its text, and both end
 * in the same two log calls.
 */
#include "input/Players/CallbackListErrors.h"

#include "KolviEngine/Debug.h"
#include "xk/exception.h"
#include "xk/string.h"
#include "xk/type.h"
#include "xk/utf8.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

namespace KolviEngine::InputSystem
{
    namespace
    {
        // The class's own name, without its namespaces ("InvalidOperationException").
        std::string ListErrorTypeName(const std::type_info& type)
        {
            int status = 0;
            // The demangler returns a buffer from malloc, hence std::free as the deleter. If it
            // fails, the mangled name is used instead.
            const std::unique_ptr<char, void (*)(void*)> demangled(
                abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
            std::string name = status == 0 && demangled != nullptr ? demangled.get() : type.name();
            // Cuts after the last scope mark, so a::b::C gives C; a name without one is kept
            // whole.
            const size_t scope = name.rfind("::");
            return scope == std::string::npos ? name : name.substr(scope + 2);
        }

        void LogListError(const std::string& typeName, const char* listName, const Ref<System::Exception>& exception,
                          KolviEngine::Object* context)
        {
            // The object whose list it is, by its own text, so a reader can tell which one failed.
            std::string message = typeName + " while executing '" + listName + "' callbacks";
            if (context != nullptr)
                message += " of '" + xk::Utf8Of(context->ToString()) + "'";
            Debug::LogError(Ref<System::Object>(xk::NewStringUtf8(message.c_str())), Ref<KolviEngine::Object>(context));
            Debug::LogException(exception, Ref<KolviEngine::Object>(context));
        }
    } // namespace

    void LogCallbackListError(const char* listName, KolviEngine::Object* context)
    {
        try
        {
            // A bare throw raises the exception the caller is handling. With none active it ends
            // in std::terminate, so this may run only inside a catch block.
            throw;
        }
        catch (xk::Thrown<System::Exception>& thrown)
        {
            const Ref<System::Exception> exception(thrown.get());
            LogListError(xk::Utf8Of(exception->GetType()->get_Name()), listName, exception, context);
        }
        catch (const std::exception& error)
        {
            // The package's own error kinds are C++ exceptions: the log carries their text.
            LogListError(ListErrorTypeName(typeid(error)), listName,
                         xk::New<System::Exception>(xk::NewStringUtf8(error.what())), context);
        }
    }
} // namespace KolviEngine::InputSystem
