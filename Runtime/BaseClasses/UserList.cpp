/*
 * Stores every link twice, once in each list, with each copy recording the slot its twin occupies.
 * Adding pushes both copies, and every removal goes through RemoveLinkAt, which reaches the twin
 * by its stored slot without a search and so depends on those indices staying exact. Messages
 * follow the links to the owners of the linked lists.
 */
#include "Runtime/BaseClasses/UserList.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"

void UserList::AddUser(UserList& other)
{
    if (&other == this)
        return;
    // The twin takes the next free slot over there: with 2 links here and 5 there, this copy
    // stores 5 and the twin stores 2. A repeated call adds a second pair.
    m_Links.push_back(Link{&other, static_cast<uint32_t>(other.m_Links.size())});
    other.m_Links.push_back(Link{this, static_cast<uint32_t>(m_Links.size() - 1)});
}

// Swap-removes the link on both sides and repairs the back indices of the
// links that moved.
void UserList::RemoveLinkAt(size_t index)
{
    Link link = m_Links[index];
    UserList& other = *link.other;

    size_t otherIndex = link.indexInOther;
    size_t otherLast = other.m_Links.size() - 1;
    if (otherIndex != otherLast)
    {
        other.m_Links[otherIndex] = other.m_Links[otherLast];
        Link& moved = other.m_Links[otherIndex];
        moved.other->m_Links[moved.indexInOther].indexInOther = static_cast<uint32_t>(otherIndex);
    }
    other.m_Links.pop_back();

    size_t last = m_Links.size() - 1;
    if (index != last)
    {
        // Copied only now, because the repair above may have rewritten this last link when the two
        // lists share several links.
        m_Links[index] = m_Links[last];
        Link& moved = m_Links[index];
        moved.other->m_Links[moved.indexInOther].indexInOther = static_cast<uint32_t>(index);
    }
    m_Links.pop_back();
}

void UserList::RemoveUser(UserList& other)
{
    // Going downwards, a link swapped into the freed slot has already been checked.
    for (size_t i = m_Links.size(); i > 0; --i)
    {
        if (i - 1 < m_Links.size() && m_Links[i - 1].other == &other)
            RemoveLinkAt(i - 1);
    }
}

void UserList::Clear()
{
    while (!m_Links.empty())
        RemoveLinkAt(m_Links.size() - 1);
}

bool UserList::HasUser(const UserList& other) const
{
    for (const Link& link : m_Links)
    {
        if (link.other == &other)
            return true;
    }
    return false;
}

Object* UserList::GetUserOwner(size_t index) const
{
    return index < m_Links.size() ? m_Links[index].other->m_Owner : nullptr;
}

void UserList::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    for (size_t i = m_Links.size(); i > 0; --i)
    {
        // A receiver may have removed links (its own or others).
        if (i - 1 >= m_Links.size())
            continue;
        Object* receiver = m_Links[i - 1].other->m_Owner;
        if (receiver != nullptr)
            receiver->SendMessageAny(message, data);
    }
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}
