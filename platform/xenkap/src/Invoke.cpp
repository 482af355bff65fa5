// Invocation from native code, virtual resolution, method search, the shadow
// stack of managed frames and raising.
#include "Records.h"

#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/type.h"

#include <cstring>
#include <cxxabi.h>
#include <new>
#include <stdexcept>
#include <thread>

namespace xk
{
    // Defined in Handles.cpp and repeated here, so a change to their parameters there must be made
    // here as well or linking fails. Handle 0 stands for no target: NewHandle returns it for a
    // null header and FreeHandle ignores it.
    uint32_t NewHandle(void* header, bool weak);
    void* HandleTarget(uint32_t handle);
    void FreeHandle(uint32_t handle);

    namespace
    {
        constexpr int32_t kMaxFrames = 256;
        struct ShadowStack
        {
            ShadowFrame frames[kMaxFrames] = {};
            int32_t depth = 0;
        };
        // Constant-initialised, so no access (two per call from native code) checks
        // whether this thread's copy was made yet.
        constinit thread_local ShadowStack tStack;

        // Popping in the destructor restores the depth when the method leaves by an exception too.
        // Unwinding pops the frame before an outer catch block runs, so a trace has to be taken
        // before the throw, as Raise does.
        struct FrameScope
        {
            explicit FrameScope(const MethodInfo* m) { PushFrame(m, nullptr, nullptr, 0); }
            ~FrameScope() { PopFrame(); }
        };

        // klass must be System::Exception or derive from it, because the new object is cast
        // without a check. A null message becomes a null string.
        void* MakeException(ClassInfo* klass, const char* message)
        {
            void* header = HeaderOf(static_cast<System::Object*>(AllocObject(klass)));
            auto* e = static_cast<System::Exception*>(ToObject(header));
            e->ctor(message ? NewStringUtf8(message) : Ref<String>());
            return header;
        }

        // Call this only inside a catch block: the bare throw rethrows the exception in flight so
        // the handlers can sort it by type, and with none in flight it ends in std::terminate. The
        // null return serves callers as the result of the failed call.
        void* CatchToException(void** exc)
        {
            try
            {
                throw;
            }
            catch (const ThrownBase& t)
            {
                *exc = t.header();
            }
            catch (const std::bad_alloc&)
            {
                *exc = MakeException(ClassOf<System::OutOfMemoryException>(), "Out of memory");
            }
            catch (abi::__forced_unwind&)
            {
                // glibc unwinds a cancelled thread with this exception and aborts the process if a
                // handler swallows it. It must be passed on, and its handler must stay ahead of
                // catch (...).
                throw;
            }
            catch (const std::exception& e)
            {
                *exc = MakeException(ClassOf<System::Exception>(), e.what());
            }
            catch (...)
            {
                *exc = MakeException(ClassOf<System::Exception>(), "A native exception was thrown.");
            }
            return nullptr;
        }
    } // namespace

    // name and file are stored as pointers, so their text must outlive the frame. The stack
    // belongs to the thread, so the matching PopFrame must run on the same one.
    void PushFrame(const MethodInfo* method, const char* name, const char* file, int32_t line)
    {
        ShadowStack& s = tStack;
        // Past the limit the depth still counts but nothing is stored, which keeps every PopFrame
        // matched to its push. At depth 300 the 256 outermost frames are held and the 44 innermost
        // are absent from traces.
        if (s.depth < kMaxFrames)
            s.frames[s.depth] = ShadowFrame{method, name, file, line};
        ++s.depth;
    }

    void PopFrame()
    {
        --tStack.depth;
    }

    std::string StackTraceText()
    {
        const ShadowStack& s = tStack;
        std::string text;
        int32_t top = s.depth < kMaxFrames ? s.depth : kMaxFrames;
        for (int32_t i = top - 1; i >= 0; --i)
        {
            const ShadowFrame& f = s.frames[i];
            if (f.method)
            {
                text += ClassFullName(f.method->klass);
                text += ":";
                text += f.method->name;
                text += "(";
                for (size_t p = 0; p < f.method->params.size(); ++p)
                {
                    if (p)
                        text += ",";
                    text += TypeName(f.method->params[p]);
                }
                text += ")";
            }
            else
                text += f.name ? f.name : "<unknown>";
            if (f.file)
            {
                text += " (at ";
                text += f.file;
                text += ":" + std::to_string(f.line) + ")";
            }
            text += "\n";
        }
        return text;
    }

    std::vector<StackFrameInfo> CurrentStackFrames()
    {
        const ShadowStack& s = tStack;
        const int32_t top = s.depth < kMaxFrames ? s.depth : kMaxFrames;
        std::vector<StackFrameInfo> frames;
        frames.reserve(size_t(top));
        for (int32_t i = top - 1; i >= 0; --i)
        {
            const ShadowFrame& f = s.frames[i];
            StackFrameInfo info;
            if (f.method && f.method->klass)
            {
                // A nested class takes its namespace from the outermost class around it but keeps
                // its own short name: Inner within Outer in namespace N is reported as N and
                // Inner.
                const ClassInfo* outermost = f.method->klass;
                while (outermost->declaringType)
                    outermost = outermost->declaringType;
                info.classNamespace = outermost->ns;
                info.className = f.method->klass->name;
                info.methodName = f.method->name;
                for (const TypeInfo* parameter : f.method->params)
                    info.parameterTypeNames.push_back(ShortTypeName(parameter));
            }
            info.fileName = f.file;
            info.lineNumber = f.line;
            // Frames without a method are added too, so the entries match the lines of
            // StackTraceText in number and order.
            frames.push_back(std::move(info));
        }
        return frames;
    }

    void RunClassConstructor(ClassInfo* klass)
    {
        // The acquire load pairs with the release store at the end: a thread that sees 2 here also
        // sees the statics the constructor wrote, without taking the lock.
        if (!klass || !klass->cctor || klass->cctorState.load(std::memory_order_acquire) == 2)
            return;
        // The registry mutex is recursive, so it would not stop this thread from entering the same
        // constructor twice. This list does, and the nested caller goes on with a class that is
        // only partly initialised.
        static thread_local std::vector<ClassInfo*> running;
        for (ClassInfo* c : running)
            if (c == klass)
                return; // re-entry from the static constructor itself
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        // Another thread may have finished the constructor while this one waited for the lock.
        if (klass->cctorState.load() == 2)
            return;
        running.push_back(klass);
        klass->cctorState.store(1);
        try
        {
            klass->cctor();
        }
        catch (...)
        {
            // Nested constructors finish in reverse order of their start, so the last entry is
            // klass. State 2 is set on failure as well: the exception reaches this caller, and
            // later calls return at once without running the constructor again.
            running.pop_back();
            klass->cctorState.store(2);
            throw;
        }
        running.pop_back();
        klass->cctorState.store(2, std::memory_order_release);
    }

    void* CurrentExceptionToManaged()
    {
        void* exception = nullptr;
        CatchToException(&exception);
        return exception;
    }

    // With a null exc, exceptions travel on to the caller as C++ exceptions; otherwise they end up
    // in *exc and the result is null. A null result alone therefore does not mean failure: test
    // *exc.
    void* RuntimeInvoke(const MethodInfo* m, void* self, void** args, void** exc)
    {
        if (!exc)
        {
            // Runs before the frame is pushed, so a trace taken inside the static constructor does
            // not list m.
            if (m->flags & MA_Static)
                RunClassConstructor(m->klass);
            FrameScope frame(m);
            return m->invoker(m->fn, self, args);
        }
        *exc = nullptr;
        try
        {
            if (m->flags & MA_Static)
                RunClassConstructor(m->klass);
            FrameScope frame(m);
            return m->invoker(m->fn, self, args);
        }
        catch (...)
        {
            return CatchToException(exc);
        }
    }

    // exc must not be null here, unlike in RuntimeInvoke. The method's result is dropped, and no
    // static constructor is triggered, so this suits instance methods without parameters.
    void InvokeMessage(const MethodInfo* m, void* self, void** exc)
    {
        *exc = nullptr;
        try
        {
            FrameScope frame(m);
            // Nearly every message is a script's own parameterless method without a result,
            // called each frame for each behaviour: its member pointer is called here rather
            // than through the invoker, as the invoker itself would call it.
            using Message = SigInvoker<System::Object, void>;
            // fn points to a stored member pointer, not to code, hence the extra dereference. The
            // comparison merely picks a shortcut: if it fails, the invoker makes the same call.
            if (m->invoker == &Message::invoke)
                (SelfOf<System::Object>(self)->*(*static_cast<const Message::Fn*>(m->fn)))();
            else
                m->invoker(m->fn, self, nullptr);
        }
        catch (...)
        {
            CatchToException(exc);
        }
    }

    // Takes arguments as objects and turns them into what the invoker expects: value types become
    // pointers to their boxed data, while references and byRef arguments pass unchanged. Argument
    // errors are raised inside the try, so they reach *exc just like exceptions from the method.
    void* RuntimeInvokeConvert(const MethodInfo* m, void* self, void** args, int32_t count, void** exc)
    {
        if (exc)
            *exc = nullptr;
        try
        {
            if (count != int32_t(m->params.size()))
                ThrowArgument("Parameter count mismatch.");
            std::vector<void*> converted(m->params.size());
            std::vector<uint64_t> zeros;
            for (size_t i = 0; i < m->params.size(); ++i)
            {
                const TypeInfo* p = m->params[i];
                void* a = args[i];
                if (p->klass->valueType && !p->byRef)
                {
                    if (!a)
                    {
                        // A null for a value type means its zero value. The size is in 8-byte
                        // words plus one, so even an elementSize of 0 gets a word to point at.
                        zeros.resize(zeros.size() + (p->klass->elementSize + 7) / 8 + 1, 0);
                        converted[i] = nullptr; // filled below once the vector stops growing
                        continue;
                    }
                    ClassInfo* actual = ToObject(a)->klass_;
                    // An enum and its underlying type are interchangeable, but two enums sharing
                    // that type are not, and nothing is widened: a boxed Int32 is refused for an
                    // Int64 parameter.
                    bool same = actual == p->klass || (p->klass->isEnum && p->klass->enumBase == actual) ||
                                (actual->isEnum && actual->enumBase == p->klass);
                    if (!same)
                    {
                        std::string msg = "Object of type '" + ClassFullName(actual) +
                                          "' cannot be converted to type '" + ClassFullName(p->klass) + "'.";
                        ThrowArgument(msg.c_str());
                    }
                    converted[i] = BoxedData(a);
                }
                else
                    converted[i] = a;
            }
            // Pointers into zeros are taken only now, since each resize could have moved it. The
            // steps must use the same formula as above: null arguments of 4 and 12 bytes take 2
            // and 3 words, so they start at words 0 and 2.
            size_t at = 0;
            for (size_t i = 0; i < m->params.size(); ++i)
                if (!converted[i] && m->params[i]->klass->valueType && !m->params[i]->byRef)
                {
                    converted[i] = &zeros[at];
                    at += (m->params[i]->klass->elementSize + 7) / 8 + 1;
                }
            return RuntimeInvoke(m, self, converted.data(), exc);
        }
        catch (...)
        {
            if (!exc)
                throw;
            return CatchToException(exc);
        }
    }

    // Searches from the object's own class upwards, so the most derived match wins. An interface
    // is not on the parent chain, so for its methods the whole chain is searched, and m itself
    // comes back if nothing matches.
    const MethodInfo* GetVirtualMethod(void* header, const MethodInfo* m)
    {
        if (!header || !m)
            return m;
        if (!(m->flags & (MA_Virtual | MA_Abstract)) && !m->klass->isInterface)
            return m;
        for (ClassInfo* c = ToObject(header)->klass_; c; c = c->parent)
        {
            if (c == m->klass)
                return m;
            for (const MethodInfo& cand : c->methods)
            {
                if (std::strcmp(cand.name, m->name) != 0 || cand.params.size() != m->params.size() ||
                    (cand.flags & MA_Static))
                    continue;
                bool same = true;
                for (size_t i = 0; i < cand.params.size() && same; ++i)
                    same = TypesEqual(cand.params[i], m->params[i]);
                if (same)
                    return &cand;
            }
        }
        return m;
    }

    // argCount -1 accepts any number of parameters and ignores argTypes. In flags, 1 asks for
    // instance methods, 2 for static ones, 4 for no parameters and 8 for klass alone without its
    // bases; 1 and 2 together match nothing.
    const MethodInfo* FindMethod(ClassInfo* klass, const char* name, int32_t argCount, int32_t flags,
                                 const TypeInfo* const* argTypes)
    {
        for (ClassInfo* c = klass; c; c = c->parent)
        {
            for (const MethodInfo& m : c->methods)
            {
                if (std::strcmp(m.name, name) != 0)
                    continue;
                if (argCount != -1 && int32_t(m.params.size()) != argCount)
                    continue;
                if (argCount != -1 && argTypes && argCount >= 1)
                {
                    bool same = true;
                    for (int32_t i = 0; i < argCount && same; ++i)
                        same = TypesEqual(m.params[size_t(i)], argTypes[i]);
                    if (!same)
                        continue;
                }
                bool isStatic = (m.flags & MA_Static) != 0;
                if ((flags & 2) && !isStatic)
                    continue;
                if ((flags & 1) && isStatic)
                    continue;
                if ((flags & 4) && !m.params.empty())
                    continue;
                return &m;
            }
            if (flags & 8)
                return nullptr;
            // Parameter types are compared in klass alone. In the bases, name, count and flags
            // decide, so a search for F(int) can return a base's F(string).
            argTypes = nullptr;
        }
        return nullptr;
    }

    // ---- raising --------------------------------------------------------------------------
    ThrownBase::ThrownBase(System::Object* exception) : handle_(NewHandle(HeaderOf(exception), false)) {}
    // The collector does not scan the memory of a C++ exception by default, so a strong handle
    // keeps the managed object alive. Each copy needs its own, because each destructor frees one.
    ThrownBase::ThrownBase(const ThrownBase& other) : handle_(NewHandle(other.header(), false)) {}
    ThrownBase& ThrownBase::operator=(const ThrownBase& other)
    {
        if (this != &other)
        {
            // The new handle is made first: if NewHandle throws, this object still holds its old
            // one.
            uint32_t h = NewHandle(other.header(), false);
            FreeHandle(handle_);
            handle_ = h;
        }
        return *this;
    }
    ThrownBase::~ThrownBase()
    {
        FreeHandle(handle_);
    }
    System::Object* ThrownBase::object() const
    {
        return ToObject(HandleTarget(handle_));
    }

    void Raise(System::Object* exception)
    {
        if (!exception)
            exception = New<System::NullReferenceException>().get();
        ClassInfo* c = exception->klass_;
        // A class without a raise thunk cannot be thrown. This test must come before the cast to
        // System::Exception below, which checks nothing.
        if (!c->raise)
            ThrowInvalidCast();
        auto* e = static_cast<System::Exception*>(exception);
        // An exception that already carries a trace keeps it, so raising it again still shows
        // where it was first raised.
        if (!e->_stackTraceString.raw())
        {
            std::string trace = StackTraceText();
            if (!trace.empty())
                e->_stackTraceString = NewStringUtf8(trace.data(), trace.size());
        }
        c->raise(exception);
        std::abort(); // raise thunks never return
    }

    // Like the helpers below, this ends in Raise and does not return. Under RuntimeInvoke with a
    // non-null exc, the exception comes back through *exc.
    void ThrowNullReference()
    {
        Raise(New<System::NullReferenceException>().get());
    }
    void ThrowInvalidCast()
    {
        Raise(New<System::InvalidCastException>().get());
    }
    void ThrowIndexOutOfRange()
    {
        Raise(New<System::IndexOutOfRangeException>().get());
    }
    void ThrowOverflow()
    {
        Raise(New<System::OverflowException>().get());
    }
    // The single string is the parameter's name here and in ThrowArgumentOutOfRange, whereas
    // ThrowArgument and the helpers after it take the message.
    void ThrowArgumentNull(const char* paramName)
    {
        Raise(New<System::ArgumentNullException>(NewStringUtf8(paramName)).get());
    }
    void ThrowArgumentOutOfRange(const char* paramName)
    {
        Raise(New<System::ArgumentOutOfRangeException>(NewStringUtf8(paramName)).get());
    }
    void ThrowArgument(const char* message)
    {
        Raise(New<System::ArgumentException>(NewStringUtf8(message)).get());
    }
    void ThrowInvalidOperation(const char* message)
    {
        Raise(New<System::InvalidOperationException>(NewStringUtf8(message)).get());
    }
    void ThrowNotSupported(const char* message)
    {
        Raise(New<System::NotSupportedException>(NewStringUtf8(message)).get());
    }
} // namespace xk
