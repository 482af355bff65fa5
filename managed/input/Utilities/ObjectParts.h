#pragma once
// What a managed component keeps outside the collected heap, one record per live object, keyed
// by the object's address. OnDestroy erases a record, but a component that never woke (on an
// inactive prefab, say) hears no OnDestroy: its finalizer forgets the object instead. The
// collector runs finalizers on its own thread and frees an object only after its finalizer, so
// a forgotten record is dropped at the next use, before a new object can have that address.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem::Utilities
{
    template <class Owner, class Part> class ObjectParts
    {
      public:
        // The object's record, made on first use.
        Part& Of(const Owner* owner)
        {
            DropForgotten();
            std::unique_ptr<Part>& part = m_Parts[owner];
            if (part == nullptr)
                part = std::make_unique<Part>();
            return *part;
        }
        // None when the object has no record.
        Part* Find(const Owner* owner)
        {
            DropForgotten();
            const auto found = m_Parts.find(owner);
            return found != m_Parts.end() ? found->second.get() : nullptr;
        }
        void Erase(const Owner* owner)
        {
            DropForgotten();
            std::unique_ptr<Part> gone;
            const auto found = m_Parts.find(owner);
            if (found == m_Parts.end())
                return;
            gone = std::move(found->second);
            m_Parts.erase(found);
        }
        // From any thread (the finalizer's): the record goes at the next use. Touches no record,
        // and nothing a static destructor could have taken at exit.
        static void Forget(const Owner* owner)
        {
            Forgotten& forgotten = ForgottenOwners();
            std::lock_guard<std::mutex> lock(forgotten.mutex);
            forgotten.owners.push_back(owner);
        }
        size_t size()
        {
            DropForgotten();
            return m_Parts.size();
        }

      private:
        struct Forgotten
        {
            std::mutex mutex;
            std::vector<const Owner*> owners;
        };
        static Forgotten& ForgottenOwners()
        {
            // Never destroyed: the finalizer thread may still forget an object during exit.
            static Forgotten& forgotten = *new Forgotten;
            return forgotten;
        }
        void DropForgotten()
        {
            std::vector<const Owner*> owners;
            {
                Forgotten& forgotten = ForgottenOwners();
                std::lock_guard<std::mutex> lock(forgotten.mutex);
                if (forgotten.owners.empty())
                    return;
                owners.swap(forgotten.owners);
            }
            // Records are destroyed after the walk: a record's destructor may use these parts.
            std::vector<std::unique_ptr<Part>> gone;
            for (const Owner* owner : owners)
            {
                const auto found = m_Parts.find(owner);
                if (found == m_Parts.end())
                    continue;
                gone.push_back(std::move(found->second));
                m_Parts.erase(found);
            }
        }

        std::unordered_map<const Owner*, std::unique_ptr<Part>> m_Parts;
    };
} // namespace KolviEngine::InputSystem::Utilities
