#pragma once
// Processors, interactions and binding composites are classes found by the name a layout or
// binding text gives. A TypeTable maps those names (ignoring case, as interned names compare;
// the key keeps the letters of the registration that made it) to a registered class: its own
// name and how to make one. Each manager keeps its own tables, so what a game or a test
// registers goes with the manager it registered on. Main thread, as the manager.
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem::Layouts
{
    struct InputTypeDescription;
}

namespace KolviEngine::InputSystem::Utilities
{
    template <class Base> struct RegisteredType
    {
        // The class's own name ("ClampProcessor"): the default registration name.
        std::string name;
        std::function<std::unique_ptr<Base>()> create;
        // The C++ class it makes (void for a record made from a bare factory): what a setter
        // given the class as a type argument looks its registered name up by.
        std::type_index cppType = typeid(void);
        // The class's members and annotations, when described (a composite's part fields and
        // display format); null otherwise. It outlives the record.
        const Layouts::InputTypeDescription* description = nullptr;
    };
    // A class is identified by its record: two handles are the same class when they share it.
    template <class Base> using TypeHandle = std::shared_ptr<const RegisteredType<Base>>;

    template <class Base>
    TypeHandle<Base> MakeType(std::string name, std::function<std::unique_ptr<Base>()> create,
                              std::type_index cppType = typeid(void),
                              const Layouts::InputTypeDescription* description = nullptr)
    {
        return std::make_shared<const RegisteredType<Base>>(
            RegisteredType<Base>{std::move(name), std::move(create), cppType, description});
    }
    template <class Base, class T>
    TypeHandle<Base> TypeOf(std::string name, const Layouts::InputTypeDescription* description = nullptr)
    {
        return MakeType<Base>(
            std::move(name), [] { return std::unique_ptr<Base>(new T); }, typeid(T), description);
    }

    template <class Base> class TypeTable
    {
      public:
        using Type = TypeHandle<Base>;

        void Initialize() { m_Table.clear(); }

        // An existing entry of the name (also one differing only in case) gets the new class.
        void AddTypeRegistration(std::string_view name, Type type)
        {
            if (name.empty())
                throw ArgumentException("a type registration needs a name (name)");
            if (type == nullptr)
                throw ArgumentNullException("type");
            const InternedString key(name);
            for (auto& [registered, existing] : m_Table)
                if (registered == key)
                {
                    existing = std::move(type);
                    return;
                }
            m_Table.emplace_back(key, std::move(type));
        }

        Type LookupTypeRegistration(std::string_view name) const
        {
            if (name.empty())
                throw ArgumentException("a type lookup needs a name (name)");
            for (const auto& [registered, type] : m_Table)
                if (registered == name)
                    return type;
            return nullptr;
        }

        // The first name the class is registered under; empty for none.
        InternedString FindNameForType(const Type& type) const
        {
            if (type == nullptr)
                throw ArgumentNullException("type");
            for (const auto& [registered, entry] : m_Table)
                if (entry == type)
                    return registered;
            return {};
        }

        // The first name (in registration order) a record of that C++ class is registered
        // under, whichever record it is; empty for none. Never matches void.
        InternedString FindNameForType(std::type_index cppType) const
        {
            if (cppType == std::type_index(typeid(void)))
                return {};
            for (const auto& [registered, entry] : m_Table)
                if (entry->cppType == cppType)
                    return registered;
            return {};
        }

        std::vector<std::string> names() const
        {
            std::vector<std::string> result;
            result.reserve(m_Table.size());
            for (const auto& entry : m_Table)
                result.push_back(entry.first.ToString());
            return result;
        }
        std::vector<InternedString> internedNames() const
        {
            std::vector<InternedString> result;
            result.reserve(m_Table.size());
            for (const auto& entry : m_Table)
                result.push_back(entry.first);
            return result;
        }

      private:
        // Registration order: names() lists in it, and a few dozen entries search fast enough.
        std::vector<std::pair<InternedString, Type>> m_Table;
    };
} // namespace KolviEngine::InputSystem::Utilities
