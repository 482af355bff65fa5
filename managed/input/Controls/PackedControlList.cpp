#include "input/Controls/PackedControlList.h"

#include "input/Devices/InputManager.h"

#include <cstring>
#include <string>

namespace KolviEngine::InputSystem
{
    namespace PackedControlIndex
    {
        uint64_t ToIndex(const InputControl* control)
        {
            if (control == nullptr)
                return kNull;
            const InputDevice* device = control->device();
            if (device == nullptr)
                throw NullReferenceException("control '" + control->name() + "' belongs to no device");
            const uint64_t high = uint64_t(uint32_t(device->deviceIndex())) << 32;
            if (control == device)
                return high;
            const ReadOnlyArrayView<InputControl*> all = device->allControls();
            for (int32_t i = 0; i < all.Count(); ++i)
                if (all[i] == control)
                    return high | uint64_t(uint32_t(i + 1));
            return high;
        }

        InputControl* FromIndex(uint64_t index)
        {
            if (index == kNull)
                return nullptr;
            const InputManager* manager = InputManager::current();
            const size_t deviceIndex = size_t(index >> 32);
            if (manager == nullptr || deviceIndex >= manager->devices().size())
                throw ArgumentOutOfRangeException("device index " + std::to_string(deviceIndex) +
                                                  " names no device of the current manager");
            InputDevice* device = manager->devices()[deviceIndex];
            const uint32_t low = uint32_t(index);
            if (low == 0)
                return device;
            return device->allControls()[int32_t(low - 1)];
        }
    } // namespace PackedControlIndex

    int32_t PackedControlListBase::Capacity() const
    {
        return m_Indices != nullptr ? int32_t(m_Indices->indices.size()) : 0;
    }

    void PackedControlListBase::SetCapacity(int32_t value)
    {
        if (value < 0)
            throw ArgumentException("capacity " + std::to_string(value) + " is negative (value)");
        if (value == 0)
        {
            if (m_Count != 0)
                Dispose();
            m_Count = 0;
            return;
        }
        if (m_Indices == nullptr)
            m_Indices = std::make_shared<Block>();
        m_Indices->indices.resize(size_t(value), 0);
    }

    void PackedControlListBase::CheckIndex(int32_t index) const
    {
        if (index < 0 || index >= m_Count)
            throw ArgumentOutOfRangeException("index " + std::to_string(index) + " outside a list of " +
                                              std::to_string(m_Count));
    }

    uint64_t* PackedControlListBase::Data() const
    {
        // Another copy's Dispose leaves this copy's count above the emptied block.
        if (m_Indices == nullptr || m_Indices->indices.size() < size_t(m_Count))
            throw InvalidOperationException("the control list was disposed");
        return m_Indices->indices.data();
    }

    uint64_t PackedControlListBase::IndexAt(int32_t index) const
    {
        return Data()[index];
    }

    void PackedControlListBase::SetIndexAt(int32_t index, uint64_t packed)
    {
        Data()[index] = packed;
    }

    void PackedControlListBase::OpenGap(int32_t count, int32_t destination)
    {
        // Past the end the elements would go beyond the block, and the count would take in
        // slots never written.
        if (destination > m_Count)
            throw ArgumentOutOfRangeException("destination: " + std::to_string(destination) + " is past the list's " +
                                              std::to_string(m_Count) + " elements");
        if (Capacity() < m_Count + count)
            SetCapacity(std::max(m_Count + count, 10));
        uint64_t* data = Data();
        if (destination < m_Count)
            std::memmove(data + destination + count, data + destination,
                         size_t(m_Count - destination) * sizeof(uint64_t));
    }

    void PackedControlListBase::CloseGap(int32_t start, int32_t gap, int32_t moved)
    {
        if (gap > 0 && moved > 0)
            std::memmove(Data() + start, Data() + start + gap, size_t(moved) * sizeof(uint64_t));
    }

    void PackedControlListBase::AppendIndex(uint64_t packed)
    {
        if (m_Count == Capacity())
            SetCapacity(m_Count + 10);
        Data()[m_Count++] = packed;
    }

    void PackedControlListBase::Add(const InputControl* control)
    {
        AppendIndex(PackedControlIndex::ToIndex(control));
    }

    bool PackedControlListBase::Remove(const InputControl* control)
    {
        if (m_Count == 0)
            return false;
        const int32_t index = IndexOf(control);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }

    void PackedControlListBase::RemoveAt(int32_t index)
    {
        CheckIndex(index);
        uint64_t* data = Data();
        std::memmove(data + index, data + index + 1, size_t(m_Count - index - 1) * sizeof(uint64_t));
        --m_Count;
    }

    int32_t PackedControlListBase::IndexOf(const InputControl* control) const
    {
        if (m_Count == 0)
            return -1;
        const uint64_t packed = PackedControlIndex::ToIndex(control);
        const uint64_t* data = Data();
        for (int32_t i = 0; i < m_Count; ++i)
            if (data[i] == packed)
                return i;
        return -1;
    }

    void PackedControlListBase::SwapElements(int32_t index1, int32_t index2)
    {
        if (index1 < 0 || index1 >= m_Count)
            throw ArgumentOutOfRangeException("index1 " + std::to_string(index1) + " outside a list of " +
                                              std::to_string(m_Count));
        if (index2 < 0 || index2 >= m_Count)
            throw ArgumentOutOfRangeException("index2 " + std::to_string(index2) + " outside a list of " +
                                              std::to_string(m_Count));
        if (index1 == index2)
            return;
        uint64_t* data = Data();
        std::swap(data[index1], data[index2]);
    }

    void PackedControlListBase::Dispose()
    {
        if (m_Indices == nullptr)
            return;
        // Released for every copy: they share the block and find it empty.
        std::vector<uint64_t>().swap(m_Indices->indices);
        m_Indices.reset();
    }

    std::string PackedControlListBase::ToString() const
    {
        if (m_Count == 0)
            return "()";
        std::string text = "(";
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (i > 0)
                text += ',';
            if (InputControl* control = PackedControlIndex::FromIndex(IndexAt(i)))
                text += control->ToString();
        }
        return text + ")";
    }
} // namespace KolviEngine::InputSystem
