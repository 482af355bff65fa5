// Delegate combination, removal, equality and reflection binding.
#include "../src/Gc.h"
#include "../src/Records.h"

#include "xk/delegate.h"
#include "xk/register.h"

#include <vector>

namespace xk
{
    // Builds, joins, splits and compares delegates. A delegate is either a single call, described
    // by its target, method and thunk fields, or a list held in the delegates array. Flatten turns
    // both shapes into a plain vector, the list operations work on that vector, and FromList turns
    // the result back into the smallest shape that fits. Combine and Remove build a new object
    // instead of editing a list in place, so the delegates passed to them keep their content.
    void* RuntimeInvoke(const MethodInfo* m, void* self, void** args, void** exc);

    // A size of 0 is raised to 1 for the allocation, while the leak check still receives the
    // requested size. Failure surfaces as std::bad_alloc, so callers need no null test.
    void* AllocClosure(size_t size)
    {
        void* mem = GC_MALLOC(size ? size : 1);
        if (!mem)
            throw std::bad_alloc();
        ExposeToLeakCheck(mem, size);
        return mem;
    }

    // No exc slot is passed, so a caller gets no captured exception handed back through this
    // wrapper.
    void* InvokeMethodForDelegate(const MethodInfo* method, void* target, void** args)
    {
        return RuntimeInvoke(method, target, args, nullptr);
    }

    namespace
    {
        using System::Delegate;

        void Flatten(Delegate* d, std::vector<Delegate*>& out)
        {
            if (!d)
                return;
            // The cast is made before the class is known; m may be read only once the subclass
            // test below has passed, and its short circuit ensures that.
            auto* m = static_cast<System::MulticastDelegate*>(d);
            if (ClassIsSubclassOf(d->klass_, ClassOf<System::MulticastDelegate>()) && m->delegates.raw())
            {
                for (int32_t i = 0; i < m->delegates->get_Length(); ++i)
                    out.push_back(m->delegates->at_unchecked(i).get());
            }
            else
                out.push_back(d);
        }

        // No entries give null, and one entry gives back that very object without a wrapper, so
        // removing B from A+B yields A itself.
        Ref<Delegate> FromList(ClassInfo* klass, const std::vector<Delegate*>& list)
        {
            if (list.empty())
                return nullptr;
            if (list.size() == 1)
                return Ref<Delegate>(list[0]);
            auto* r = static_cast<System::MulticastDelegate*>(static_cast<System::Object*>(AllocObject(klass)));
            Ref<Array<Ref<Delegate>>> items = Array<Ref<Delegate>>::New(int32_t(list.size()));
            for (size_t i = 0; i < list.size(); ++i)
                items->at_unchecked(int32_t(i)) = Ref<Delegate>(list[i]);
            r->delegates = items;
            // A list takes over the thunk of its first entry, which GetHashCode relies on as well.
            r->invoke_impl = list[0]->invoke_impl;
            return Ref<Delegate>(r);
        }

        bool SameSingle(Delegate* a, Delegate* b)
        {
            if (a == b)
                return true;
            if (a->klass_ != b->klass_ || a->invoke_impl != b->invoke_impl)
                return false;
            if (a->closure_ || b->closure_)
                return false; // a closure equals only itself
            // Targets are compared by reference: two distinct objects with equal content make
            // different delegates.
            return a->m_target.raw() == b->m_target.raw() && a->method_ptr == b->method_ptr && a->fnPtr_ == b->fnPtr_ &&
                   a->fnAdj_ == b->fnAdj_;
        }
    } // namespace
} // namespace xk

namespace System
{
    bool Delegate::Equals(Ref<Object> other)
    {
        if (!other.raw() || other->klass_ != klass_)
            return false;
        std::vector<Delegate*> a, b;
        xk::Flatten(this, a);
        xk::Flatten(static_cast<Delegate*>(other.get()), b);
        if (a.size() != b.size())
            return false;
        // Order counts, so A+B does not equal B+A.
        for (size_t i = 0; i < a.size(); ++i)
            if (!xk::SameSingle(a[i], b[i]))
                return false;
        return true;
    }

    // Must agree with Equals: equal delegates share thunk and target, and equal lists share the
    // thunk of their first entry. The method is left out, so delegates on one target may collide
    // and Equals tells them apart.
    int32_t Delegate::GetHashCode()
    {
        return int32_t(reinterpret_cast<uintptr_t>(invoke_impl) >> 4) ^ xk::IdentityHash(m_target.raw());
    }

    Ref<Delegate> Delegate::Combine(Ref<Delegate> a, Ref<Delegate> b)
    {
        if (!a.raw())
            return b;
        if (!b.raw())
            return a;
        if (a->klass_ != b->klass_)
            xk::ThrowArgument("Delegates must be of the same type.");
        // Entries of a come before those of b and duplicates stay: A combined with A+B gives A, A,
        // B.
        std::vector<Delegate*> list;
        xk::Flatten(a.get(), list);
        xk::Flatten(b.get(), list);
        return xk::FromList(a->klass_, list);
    }

    Ref<Delegate> Delegate::Remove(Ref<Delegate> source, Ref<Delegate> value)
    {
        if (!source.raw())
            return nullptr;
        if (!value.raw())
            return source;
        if (source->klass_ != value->klass_)
            xk::ThrowArgument("Delegates must be of the same type.");
        std::vector<Delegate*> s, v;
        xk::Flatten(source.get(), s);
        xk::Flatten(value.get(), v);
        // Searches from the back for value as one unbroken run, so the last occurrence goes. With
        // A, B, A, B and value A, B the counter starts at 3, the first tested start is 2, and A, B
        // remains. A value longer than the source starts at 0 and tests nothing.
        for (size_t start = s.size() >= v.size() ? s.size() - v.size() + 1 : 0; start-- > 0;)
        {
            bool match = true;
            for (size_t j = 0; j < v.size() && match; ++j)
                match = xk::SameSingle(s[start + j], v[j]);
            if (match)
            {
                s.erase(s.begin() + std::ptrdiff_t(start), s.begin() + std::ptrdiff_t(start + v.size()));
                return xk::FromList(source->klass_, s);
            }
        }
        return source;
    }

    Ref<Delegate> Delegate::CreateDelegate(xk::ClassInfo* delegateClass, Ref<Object> target,
                                           const xk::MethodInfo* method)
    {
        if (!delegateClass || !xk::ClassIsSubclassOf(delegateClass, xk::ClassOf<Delegate>()))
            xk::ThrowArgument("Type must derive from Delegate.");
        if (!method)
            xk::ThrowArgumentNull("method");
        // A static method may come without a target; an instance method may not.
        if (!(method->flags & xk::MA_Static) && !target.raw())
            xk::ThrowArgumentNull("target");
        auto* d = static_cast<Delegate*>(static_cast<Object*>(xk::AllocObject(delegateClass)));
        d->m_target = target;
        d->method_ptr = const_cast<xk::MethodInfo*>(method);
        d->invoke_impl = d->ReflectionThunk();
        // A class that supplies no thunk could not be invoked, so the new object is dropped here.
        if (!d->invoke_impl)
            xk::ThrowArgument("Type must be a typed delegate class.");
        return Ref<Delegate>(d);
    }
} // namespace System

// clang-format off
XK_BEGIN_CLASS(System::Delegate, "mscorlib.dll", "System", "Delegate", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_FIELD(m_target, xk::FA_Private)
    XK_FIELD(method_ptr, xk::FA_Private)
    XK_FIELD(invoke_impl, xk::FA_Private)
    XK_FIELD(fnPtr_, xk::FA_Private)
    XK_FIELD(fnAdj_, xk::FA_Private)
    XK_FIELD(closure_, xk::FA_Private)
    XK_METHOD(get_Target, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Combine, xk::MA_Public)
    XK_METHOD(Remove, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::MulticastDelegate, "mscorlib.dll", "System", "MulticastDelegate", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_FIELD(delegates, xk::FA_Private)
XK_END_CLASS()
// clang-format on
