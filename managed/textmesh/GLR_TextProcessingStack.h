#pragma once
// Zavazozizu.GLR_TextProcessingStack<T>: a value stack over a reusable item array, in two
// disciplines. As a markup stack (SetDefault, Add, Remove, CurrentItem, PreviousItem) the base
// value stays at index 0 and Remove never takes it: an Add past the array is dropped. As a
// growing stack (Push, Pop, Peek) the array doubles when full (to 4 from nothing) and popped
// slots are reset to the default item; an empty stack pops the zero value and peeks the
// default item. A stack built without an item array, or on an empty one, gets a one-item
// array of the zero value, so item 0 always exists. Nothing here raises. Main thread.

#include "xk/array.h"

#include <cstdint>

namespace Zavazozizu
{
    template <class T> struct GLR_TextProcessingStack
    {
        xk::Ref<xk::Array<T>> m_ItemStack;
        int32_t m_Index = 0;
        int32_t m_Capacity = 0;
        T m_DefaultItem{};

        GLR_TextProcessingStack() : GLR_TextProcessingStack(xk::Ref<xk::Array<T>>()) {}
        explicit GLR_TextProcessingStack(xk::Ref<xk::Array<T>> items) : m_ItemStack(items)
        {
            m_Capacity = items.raw() ? items->get_Length() : 0;
            if (!items.raw() || items->get_Length() == 0)
                m_ItemStack = xk::Array<T>::New(1);
        }
        explicit GLR_TextProcessingStack(int32_t capacity)
            : m_ItemStack(xk::Array<T>::New(capacity > 0 ? capacity : 1)), m_Capacity(capacity > 0 ? capacity : 0)
        {
        }

        void Clear() { m_Index = 0; }
        void SetDefault(T item)
        {
            (*m_ItemStack)[0] = item;
            m_Index = 1;
        }
        void Add(T item)
        {
            if (m_Index < m_ItemStack->get_Length())
                (*m_ItemStack)[m_Index++] = item;
        }
        T Remove()
        {
            --m_Index;
            if (m_Index <= 0)
            {
                m_Index = 1;
                return (*m_ItemStack)[0];
            }
            return (*m_ItemStack)[m_Index - 1];
        }
        void Push(T item)
        {
            if (m_Index == m_Capacity || m_Index >= m_ItemStack->get_Length())
            {
                m_Capacity = m_Capacity > 0 ? m_Capacity * 2 : 4;
                while (m_Capacity <= m_Index)
                    m_Capacity *= 2;
                xk::Ref<xk::Array<T>> grown = xk::Array<T>::New(m_Capacity);
                for (int32_t i = 0; i < m_ItemStack->get_Length() && i < m_Capacity; ++i)
                    (*grown)[i] = (*m_ItemStack)[i];
                m_ItemStack = grown;
            }
            (*m_ItemStack)[m_Index++] = item;
        }
        T Pop()
        {
            if (m_Index == 0)
                return T{};
            --m_Index;
            T item = (*m_ItemStack)[m_Index];
            (*m_ItemStack)[m_Index] = m_DefaultItem;
            return item;
        }
        T Peek() { return m_Index == 0 ? m_DefaultItem : (*m_ItemStack)[m_Index - 1]; }
        T CurrentItem() { return m_Index > 0 ? (*m_ItemStack)[m_Index - 1] : (*m_ItemStack)[0]; }
        T PreviousItem() { return m_Index > 1 ? (*m_ItemStack)[m_Index - 2] : (*m_ItemStack)[0]; }
    };
} // namespace Zavazozizu
