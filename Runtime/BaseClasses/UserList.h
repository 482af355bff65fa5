#pragma once
// Two-way links between an object and the objects that use it (or that it
// depends on). Each side keeps a growable array of links {other list, index
// of the matching link in the other list}; a link is added and removed on
// both sides at once, so destroying either side (its list's destructor)
// leaves no dangling link behind.
//
// Threading: main thread.

#include "Runtime/BaseClasses/ObjectFwd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class UserList
{
  public:
    explicit UserList(Object* owner = nullptr) : m_Owner(owner) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }

    // Links this list and `other` both ways.
    void AddUser(UserList& other);
    // Removes every link between this list and `other`.
    void RemoveUser(UserList& other);
    // Removes every link, from both sides.
    void Clear();
    size_t GetSize() const { return m_Links.size(); }
    bool HasUser(const UserList& other) const;
    // The owner of the list linked at `index`.
    Object* GetUserOwner(size_t index) const;

    // Sends the message to the owner of every linked list, from the last link
    // to the first; links removed by a receiver are skipped.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

  protected:
    struct Link
    {
        UserList* other;
        uint32_t indexInOther;
    };
    void RemoveLinkAt(size_t index);

    Object* m_Owner;
    std::vector<Link> m_Links;
};

// A user list that links to one target at a time: linking again drops the
// previous link.
class UserListNode : public UserList
{
  public:
    explicit UserListNode(Object* owner = nullptr) : UserList(owner) {}
    void SetTarget(UserList* target)
    {
        Clear();
        if (target != nullptr)
            AddUser(*target);
    }
    UserList* GetTarget() const { return m_Links.empty() ? nullptr : m_Links[0].other; }
};
