#pragma once
// Registration of internal calls: the native function behind a managed method
// named "Namespace.Class::Method". The managed side declares each internal call
// once, typed, in the table of the class that makes it, and resolves it by that
// name (optionally followed by its parameter signature) at the first call; a name
// nobody registered raises the runtime's missing-method exception there.
//
// Registrations are typed too: the function's type gives its ABI signature text
// (one letter for the result, the parameters' letters in parentheses: v void,
// p pointer, b/h/i/l integers and enums of 1, 2, 4 and 8 bytes, f float, d
// double). The runtime computes the same text from each declaration, refuses a
// call whose registration differs, and ReportUnboundInternalCalls lists every
// declaration that the registrations do not answer.
//
// Main thread, during start-up; registrations may precede the runtime's start.

#include <type_traits>

namespace Scripting
{
    namespace InternalCallAbi
    {
        template <class T> inline constexpr bool kAlwaysFalse = false;

        template <class T> constexpr char Letter()
        {
            using U = std::remove_cv_t<T>;
            static_assert(!std::is_same_v<U, bool>, "internal calls pass booleans as int32_t");
            if constexpr (std::is_void_v<U>)
                return 'v';
            else if constexpr (std::is_pointer_v<U>)
                return 'p';
            else if constexpr (std::is_floating_point_v<U>)
                return sizeof(U) == 4 ? 'f' : 'd';
            else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
                return sizeof(U) == 1 ? 'b' : sizeof(U) == 2 ? 'h' : sizeof(U) == 4 ? 'i' : 'l';
            else
                static_assert(kAlwaysFalse<U>, "internal calls pass structs by pointer");
        }

        template <class R, class... P> struct Signature
        {
            static constexpr char text[] = {Letter<R>(), '(', Letter<P>()..., ')', '\0'};
        };
    } // namespace InternalCallAbi

    typedef void (*InternalCallObserver)(const char* name, const void* function);

    // Observers first (in the order they were added), then the runtime's table.
    // `signature` is the function's ABI text and must outlive the program.
    void RegisterInternalCall(const char* name, const void* function, const char* signature);
    template <class R, class... P> void RegisterInternalCall(const char* name, R (*function)(P...))
    {
        RegisterInternalCall(name, reinterpret_cast<const void*>(function), InternalCallAbi::Signature<R, P...>::text);
    }
    // Only registrations made afterwards reach the observer.
    void AddInternalCallObserver(InternalCallObserver observer);
    void ClearInternalCallObservers();

    // One line per internal call that a linked managed image declares and the
    // registrations do not answer, sorted: "<name>" when nothing is registered,
    // "<name>: declared <text>, registered <text>" when the signatures differ,
    // "<name>: declared <text> and <text>" when two declarations disagree.
    typedef void (*InternalCallReport)(const char* line, void* userData);
    void ReportUnboundInternalCalls(InternalCallReport report, void* userData);
} // namespace Scripting

// The binding code of each module adds its registration function here once
// (before InitializeScriptingRuntime); RegisterAllInternalCalls calls them in
// the order added. Adding the same function twice keeps one entry.
typedef void (*InternalCallRegistrar)();
void AddInternalCallRegistrar(InternalCallRegistrar registrar);
void RegisterAllInternalCalls();
