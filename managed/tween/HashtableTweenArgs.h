#pragma once
// The tween behaviour's reading of its argument tables, shared by the files of the tween
// engine: the lower-case keys the tables hold (named as callers write them) and typed reads
// that raise the class library's invalid cast on a value of another type.

#include "xk/corlib.h"
#include "xk/string.h"

#include <string>
#include <string_view>

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    class Transform;
}
namespace Tween
{
    class HashtableTween;
}

namespace Tween::TweenArgs
{
    using System::Collections::Hashtable;
    using xk::Ref;

    // The keys of the tween vocabulary as the normalised table holds them.
    namespace Keys
    {
        inline constexpr char16_t faceTarget[] = u"facetarget";
        inline constexpr char16_t faceAlongPath[] = u"facealongpath";
        inline constexpr char16_t faceTime[] = u"facetime";
        inline constexpr char16_t upVector[] = u"upvector";
        inline constexpr char16_t onlyAxis[] = u"onlyaxis";
        inline constexpr char16_t withChildren[] = u"withchildren";
        inline constexpr char16_t childCopy[] = u"childcopy";
        inline constexpr char16_t soundSource[] = u"soundsource";
        inline constexpr char16_t soundClip[] = u"soundclip";
        inline constexpr char16_t startFromCurrent[] = u"startfromcurrent";
        inline constexpr char16_t startCallback[] = u"startcallback";
        inline constexpr char16_t startCallbackHost[] = u"startcallbackhost";
        inline constexpr char16_t startCallbackArgument[] = u"startcallbackargument";
        inline constexpr char16_t stepCallback[] = u"stepcallback";
        inline constexpr char16_t stepCallbackHost[] = u"stepcallbackhost";
        inline constexpr char16_t stepCallbackArgument[] = u"stepcallbackargument";
        inline constexpr char16_t doneCallback[] = u"donecallback";
        inline constexpr char16_t doneCallbackHost[] = u"donecallbackhost";
        inline constexpr char16_t doneCallbackArgument[] = u"donecallbackargument";
        inline constexpr char16_t colorProperty[] = u"colorproperty";
    } // namespace Keys

    // The text of a key, made once.
    template <const auto& Key> Ref<System::String> Interned()
    {
        static const Ref<System::String> text = xk::InternString(Key, int32_t(std::char_traits<char16_t>::length(Key)));
        return text;
    }

    // The string of a table key: the one made for the same text at the same address the last
    // time, else a new one. Keys are literals that every launch and many steps look up, and a
    // new string a lookup is an allocation the collector pays for again.
    Ref<System::String> KeyText(const char16_t* key);
    // The string of a text the tween engine names (a kind, a property, a message): the kept
    // one, as for keys. A string never changes, so sharing it is safe, and a tint or custom
    // tween asks for its property or argument name at every step.
    inline Ref<System::String> Text(const char16_t* text)
    {
        return KeyText(text);
    }
    void LogTweenError(const char16_t* message);
    void LogTweenWarning(const char16_t* message);

    inline bool Has(Ref<Hashtable> table, const char16_t* key)
    {
        return table && table->ContainsKey(KeyText(key));
    }
    inline Ref<System::Object> Get(Ref<Hashtable> table, const char16_t* key)
    {
        return table ? table->get_Item(KeyText(key)) : nullptr;
    }
    inline void Put(Ref<Hashtable> table, const char16_t* key, Ref<System::Object> value)
    {
        table->set_Item(KeyText(key), value);
    }
    // Whether the table has the key, and its value then, from one lookup: a launch reads a
    // dozen keys, each hashed again by a check and a read apart. A subclass of the table
    // answers through its own operations.
    bool Find(Ref<Hashtable> table, const char16_t* key, Ref<System::Object>& value);
    // A value of type T; an empty value is the caller's null reference (a value is unboxed
    // from it) and another type the caller's invalid cast.
    template <class T> T ValueAs(const Ref<System::Object>& value)
    {
        if (!value)
            xk::ThrowNullReference();
        if (!xk::Is<T>(value))
            xk::ThrowInvalidCast();
        return xk::Unbox<T>(value);
    }
    template <class T> T GetValue(Ref<Hashtable> table, const char16_t* key)
    {
        return ValueAs<T>(Get(table, key));
    }
    template <class T> T GetValueOr(Ref<Hashtable> table, const char16_t* key, T absent)
    {
        Ref<System::Object> value;
        return Find(table, key, value) ? ValueAs<T>(value) : absent;
    }
    // A reference of class T (exactly T or a subclass); none for an absent key; another type
    // is an invalid cast.
    template <class T> Ref<T> GetRef(Ref<Hashtable> table, const char16_t* key)
    {
        Ref<System::Object> value = Get(table, key);
        if (!value)
            return nullptr;
        if (!xk::Is<T>(value))
            xk::ThrowInvalidCast();
        return xk::Cast<T>(value);
    }
    inline Ref<System::String> GetText(Ref<Hashtable> table, const char16_t* key)
    {
        return xk::As<System::String>(Get(table, key));
    }
    inline bool TextIs(Ref<System::String> text, const char16_t* literal)
    {
        return text && std::u16string_view(text->data(), size_t(text->get_Length())) == literal;
    }
    inline bool SameText(Ref<System::String> a, Ref<System::String> b)
    {
        if (!a || !b)
            return !a && !b;
        return std::u16string_view(a->data(), size_t(a->get_Length())) ==
               std::u16string_view(b->data(), size_t(b->get_Length()));
    }
    // True only for the engine's own transform class (a rect transform is not one).
    bool IsExactlyTransform(Ref<System::Object> value);
    // A boolean key that is present and true.
    inline bool IsOn(Ref<Hashtable> table, const char16_t* key)
    {
        Ref<System::Object> value;
        return Find(table, key, value) && ValueAs<bool>(value);
    }

    // The speed rule: with `unitsPerSecond` the distance sets the duration.
    void ApplySpeed(HashtableTween& t, float distance);
    // Each axis through the tween's ease curve at its progress.
    KolviEngine::Vector3 Eased(HashtableTween& t, KolviEngine::Vector3 from, KolviEngine::Vector3 to);
} // namespace Tween::TweenArgs
