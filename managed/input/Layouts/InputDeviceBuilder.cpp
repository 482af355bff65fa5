#include "input/Layouts/InputDeviceBuilder.h"

#include "input/Utilities/MemoryHelpers.h"
#include "input/Utilities/StringHelpers.h"

#include <algorithm>
#include <exception>

namespace KolviEngine::InputSystem
{
    using Layouts::ControlItem;
    using Layouts::InputControlLayout;
    using Layouts::LayoutNotFoundException;
    using LowLevel::InputStateBlock;
    using Utilities::MemoryHelpers::ComputeFollowingByteOffset;

    namespace
    {
        // Item variants are tested as lists split at ",", not at the layouts' variant separator.
        bool ListsHaveCommonElement(std::string_view a, std::string_view b)
        {
            return Utilities::StringHelpers::CharacterSeparatedListsHaveCommonElement(a, b, ',');
        }

        bool IsEligible(const ControlItem& item, const InternedString& variants)
        {
            return item.variants.isEmpty() || ListsHaveCommonElement(item.variants.ToString(), variants.ToString());
        }

        bool IsRealOffset(uint32_t offset)
        {
            return offset < InputStateBlock::AutomaticOffset;
        }

        // Layouts come from outside: their offsets, sizes and arrays are bounded before any
        // arithmetic on them, so nothing wraps and no device state grows without end.
        constexpr uint32_t kMaxStateSizeInBytes = 1024 * 1024;
        constexpr uint32_t kMaxStateSizeInBits = kMaxStateSizeInBytes * 8;

        void CheckItemBounds(const ControlItem& item, const InputControlLayout& layout)
        {
            const bool offsetTooLarge = IsRealOffset(item.offset) && item.offset > kMaxStateSizeInBytes;
            const bool bitTooLarge = IsRealOffset(item.bit) && item.bit > kMaxStateSizeInBits;
            if (offsetTooLarge || bitTooLarge || item.sizeInBits > kMaxStateSizeInBits || item.arraySize < 0)
                throw InvalidOperationException("control item '" + item.name.ToString() + "' of layout '" +
                                                layout.name.ToString() +
                                                "' has an offset, size or array size out of range");
        }
    } // namespace

    int32_t InputDeviceBuilder::s_RefCount = 0;

    InputDeviceBuilder& InputDeviceBuilder::Shared()
    {
        static InputDeviceBuilder shared;
        return shared;
    }

    InputDeviceBuilder::RefInstanceToken InputDeviceBuilder::RefInstance(Layouts::InputControlLayoutCollection& layouts)
    {
        InputDeviceBuilder& shared = Shared();
        if (s_RefCount > 0 && shared.m_Layouts != &layouts)
            throw InvalidOperationException("the device builder is held over another layout collection");
        shared.m_Layouts = &layouts;
        ++s_RefCount;
        return RefInstanceToken(&shared);
    }

    void InputDeviceBuilder::RefInstanceToken::Dispose()
    {
        if (m_Builder == nullptr)
            return;
        InputDeviceBuilder& builder = *m_Builder;
        m_Builder = nullptr;
        if (--s_RefCount >= 1)
        {
            builder.Reset();
            return;
        }
        builder.Reset();
        builder.m_CacheRef.Dispose();
        builder.m_Instantiating.clear();
        builder.m_Layouts = nullptr;
        s_RefCount = 0;
    }

    std::unique_ptr<InputDevice> InputDeviceBuilder::Build(const InternedString& layoutName,
                                                           const InternedString& variants,
                                                           const InputDeviceDescription& description)
    {
        Setup(layoutName, variants, description);
        return Finish();
    }

    void InputDeviceBuilder::Setup(const InternedString& layoutName, const InternedString& variants,
                                   const InputDeviceDescription& description)
    {
        Reset();
        m_Instantiating.clear();
        // Each distinct layout of the device is merged once; a builder already holding the cache
        // (several builds of one batch) keeps its reference, so the batch shares the merges.
        if (!m_CacheRef.valid())
            m_CacheRef = m_Layouts->CacheRef();
        try
        {
            std::shared_ptr<InputControlLayout> layout = m_Layouts->FindOrLoadLayout(layoutName);
            InstantiateLayout(*layout, variants, InternedString(), nullptr);
            FinalizeControlHierarchy(*m_Device);
            CheckStateInsideDevice();
            m_Device->m_Description = description;
            m_Device->CallFinishSetupRecursive();
        }
        catch (...)
        {
            // The partly built device is never handed out.
            Reset();
            throw;
        }
        for (InputControl* control : m_Device->m_ChildrenForEachControl)
            if (control->hasDefaultState())
                m_Device->m_DeviceFlags |= InputDevice::kHasControlsWithDefaultState;
    }

    std::unique_ptr<InputDevice> InputDeviceBuilder::Finish()
    {
        std::unique_ptr<InputDevice> device = std::move(m_OwnedDevice);
        Reset();
        return device;
    }

    void InputDeviceBuilder::Reset()
    {
        m_Device = nullptr;
        m_OwnedDevice.reset();
        m_ChildControlOverrides.clear();
    }

    InputControl& InputDeviceBuilder::InstantiateLayout(const InputControlLayout& layout,
                                                        const InternedString& variants, const InternedString& name,
                                                        InputControl* parent)
    {
        // A layout whose controls come back to the layout itself would nest without end.
        if (std::find(m_Instantiating.begin(), m_Instantiating.end(), layout.name) != m_Instantiating.end())
            throw InvalidOperationException("layout '" + layout.name.ToString() + "' contains itself (through '" +
                                            m_Instantiating.front().ToString() + "')");
        std::unique_ptr<InputControl> object = InputControlClasses::Create(layout.typeName);
        if (object == nullptr)
            throw InvalidOperationException("class '" + layout.typeName + "' of layout '" + layout.name.ToString() +
                                            "' is not a control class");
        InputControl* control = object.get();
        if (auto* device = dynamic_cast<InputDevice*>(control))
        {
            if (parent != nullptr)
                throw InvalidOperationException("cannot instantiate device layout '" + layout.name.ToString() +
                                                "' as child of '" + parent->path() + "'");
            object.release();
            m_OwnedDevice.reset(device);
            m_Device = device;
            device->m_StateBlock.byteOffset = 0;
            device->m_StateBlock.bitOffset = 0;
            device->m_StateBlock.format = layout.stateFormat;
            if (layout.updateBeforeRender == Layouts::TriState::True)
                device->m_DeviceFlags |= InputDevice::kUpdateBeforeRender;
        }
        else
        {
            if (parent == nullptr)
                throw InvalidOperationException("control layout '" + layout.name.ToString() +
                                                "' cannot be the root of a device");
            m_Device->m_OwnedControls.push_back(std::move(object));
        }

        InternedString controlName = name;
        if (controlName.isEmpty())
        {
            const std::string& layoutName = layout.name.ToString();
            const size_t colon = layoutName.rfind(':');
            controlName = colon == std::string::npos ? layout.name : InternedString(layoutName.substr(colon + 1));
        }
        InternedString controlVariants = variants;
        if (controlVariants.isEmpty())
            controlVariants = layout.variants;
        if (controlVariants.isEmpty())
            controlVariants = InputControlLayout::DefaultVariant();

        control->m_Name = controlName;
        control->m_DisplayNameFromLayout = layout.storedDisplayName;
        control->m_Layout = layout.name;
        control->m_Variants = controlVariants;
        control->m_Parent = parent;
        control->m_Device = m_Device;

        m_Instantiating.push_back(layout.name);
        bool haveUseStateFrom = false;
        AddChildControls(layout, controlVariants, *control, haveUseStateFrom);
        ComputeStateLayout(*control);
        if (haveUseStateFrom && layout.controls != nullptr)
            for (const ControlItem& item : *layout.controls)
                if (item.useStateFrom.has_value() && !item.useStateFrom->empty())
                    ApplyUseStateFrom(*control, item, layout);
        m_Instantiating.pop_back();
        return *control;
    }

    void InputDeviceBuilder::AddChildControls(const InputControlLayout& layout, const InternedString& variants,
                                              InputControl& parent, bool& haveUseStateFrom)
    {
        if (layout.controls == nullptr)
            return;
        const std::vector<ControlItem>& items = *layout.controls;
        size_t count = 0;
        bool haveOverrides = false;
        for (const ControlItem& item : items)
        {
            if (!IsEligible(item, variants))
                continue;
            CheckItemBounds(item, layout);
            if (item.isModifyingExistingControl())
            {
                if (item.arraySize > 0)
                    throw NotSupportedException("control item '" + item.name.ToString() + "' in layout '" +
                                                layout.name.ToString() + "' modifies a control and cannot be an array");
                const std::string key = InternedString::ToLowerInvariant(parent.path() + "/" + item.name.ToString());
                auto found = m_ChildControlOverrides.find(key);
                if (found != m_ChildControlOverrides.end())
                    found->second = ControlItem::Merge(found->second, item);
                else
                    m_ChildControlOverrides.emplace(key, item);
                haveOverrides = true;
                continue;
            }
            count += item.isArray() ? size_t(item.arraySize) : 1;
        }
        if (count == 0)
        {
            parent.m_ChildCount = 0;
            parent.m_ChildStartIndex = 0;
            return;
        }
        std::vector<InputControl*>& all = m_Device->m_ChildrenForEachControl;
        if (all.size() + count > InputControlLayout::kMaxControls)
            throw InvalidOperationException("device layout '" + m_Device->layout() + "' has more than " +
                                            std::to_string(InputControlLayout::kMaxControls) + " controls");
        const size_t start = all.size();
        all.resize(start + count, nullptr);
        parent.m_ChildStartIndex = int32_t(start);
        parent.m_ChildCount = int32_t(count);
        size_t index = start;
        for (const ControlItem& item : items)
        {
            if (!IsEligible(item, variants) || item.isModifyingExistingControl())
                continue;
            if (!item.isArray())
            {
                AddChildControl(layout, variants, parent, haveUseStateFrom, item, index++, InternedString());
                continue;
            }
            for (int32_t k = 0; k < item.arraySize; ++k)
            {
                InputControl& element =
                    AddChildControl(layout, variants, parent, haveUseStateFrom, item, index + size_t(k),
                                    InternedString(item.name.ToString() + std::to_string(k)));
                // Elements of an array without an offset stay automatic: they are packed one
                // after another by the state layout.
                if (IsRealOffset(element.m_StateBlock.byteOffset))
                {
                    const uint64_t shifted =
                        element.m_StateBlock.byteOffset + uint64_t(k) * element.m_StateBlock.alignedSizeInBytes();
                    if (shifted > kMaxStateSizeInBytes)
                        throw InvalidOperationException("array '" + item.name.ToString() + "' of layout '" +
                                                        layout.name.ToString() + "' reaches past 1 MB of state");
                    element.m_StateBlock.byteOffset = uint32_t(shifted);
                }
            }
            index += size_t(item.arraySize);
        }
        if (haveOverrides)
            for (const ControlItem& item : items)
                if (item.isModifyingExistingControl() && (item.variants.isEmpty() || item.variants == variants))
                    ModifyChildControl(layout, variants, parent, haveUseStateFrom, item);
    }

    InputControl& InputDeviceBuilder::AddChildControl(const InputControlLayout& layout, const InternedString& variants,
                                                      InputControl& parent, bool& haveUseStateFrom, ControlItem item,
                                                      size_t childIndex, const InternedString& nameOverride)
    {
        const InternedString name = nameOverride.isEmpty() ? item.name : nameOverride;
        if (item.layout.isEmpty())
            throw InvalidOperationException("control item '" + item.name.ToString() + "' in layout '" +
                                            layout.name.ToString() + "' has no layout");
        auto found =
            m_ChildControlOverrides.find(InternedString::ToLowerInvariant(parent.path() + "/" + name.ToString()));
        if (found != m_ChildControlOverrides.end())
            item = ControlItem::Merge(found->second, item);

        std::shared_ptr<InputControlLayout> childLayout;
        try
        {
            childLayout = m_Layouts->FindOrLoadLayout(item.layout);
        }
        catch (const LayoutNotFoundException&)
        {
            // The caught failure stays reachable as the nested exception of the new one.
            std::throw_with_nested(LayoutNotFoundException(
                item.layout.ToString(), "cannot find layout '" + item.layout.ToString() + "' used by control '" +
                                            name.ToString() + "' of layout '" + layout.name.ToString() + "'"));
        }
        InputControl& control = InstantiateLayout(*childLayout, variants, name, &parent);
        m_Device->m_ChildrenForEachControl[childIndex] = &control;

        control.SetNoisy((item.flags & ControlItem::kIsNoisy) != 0);
        control.SetSynthetic((item.flags & ControlItem::kIsSynthetic) != 0);
        if (control.noisy())
            m_Device->SetNoisy(true);
        control.m_DisplayNameFromLayout = item.displayName;
        control.m_ShortDisplayNameFromLayout = item.shortDisplayName;
        control.m_DefaultState = item.defaultState;
        if (!item.minValue.isEmpty())
            control.m_MinValue = item.minValue;
        if (!item.maxValue.isEmpty())
            control.m_MaxValue = item.maxValue;

        InputStateBlock& block = control.m_StateBlock;
        if (!item.useStateFrom.has_value() || item.useStateFrom->empty())
        {
            block.byteOffset = item.offset;
            block.bitOffset = item.bit;
            if (item.sizeInBits != 0)
                block.sizeInBits = item.sizeInBits;
            if (item.format != Utilities::FourCC())
            {
                block.format = item.format;
                const int32_t formatSize = InputStateBlock::GetSizeOfPrimitiveFormatInBits(item.format);
                if (item.sizeInBits == 0 && formatSize != -1)
                    block.sizeInBits = uint32_t(formatSize);
            }
        }
        else
        {
            block.sizeInBits = InputStateBlock::InvalidOffset;
            haveUseStateFrom = true;
        }

        if (!item.usages.empty())
        {
            control.m_UsageStartIndex = int32_t(m_Device->m_UsagesForEachControl.size());
            control.m_UsageCount = int32_t(item.usages.size());
            for (const InternedString& usage : item.usages)
            {
                m_Device->m_UsagesForEachControl.push_back(usage);
                m_Device->m_UsageToControl.push_back(&control);
            }
        }
        if (!item.aliases.empty())
        {
            control.m_AliasStartIndex = int32_t(m_Device->m_AliasesForEachControl.size());
            control.m_AliasCount = int32_t(item.aliases.size());
            for (const InternedString& alias : item.aliases)
                m_Device->m_AliasesForEachControl.push_back(alias);
        }
        for (const Utilities::NamedValue& parameter : item.parameters)
            control.SetParameter(parameter.name, parameter.value);
        for (const Utilities::NameAndParameters& entry : item.processors)
        {
            std::unique_ptr<InputProcessor> processor = InputProcessorRegistry::Create(entry.name);
            if (processor == nullptr)
                throw InvalidOperationException("cannot find processor '" + entry.name + "' used by control '" +
                                                name.ToString() + "' of layout '" + layout.name.ToString() + "'");
            Utilities::NamedValue::ApplyAllToObject(processor.get(), entry.parameters,
                                                    "processor '" + entry.name + "'");
            control.AddProcessor(std::move(processor));
        }
        return control;
    }

    void InputDeviceBuilder::ModifyChildControl(const InputControlLayout& layout, const InternedString& variants,
                                                InputControl& parent, bool& haveUseStateFrom, const ControlItem& item)
    {
        if (parent.TryGetChildControl(item.name.ToString()) != nullptr)
            return;
        InputControl& target = InsertChildControl(layout, variants, parent, haveUseStateFrom, item);
        if (&target != &parent)
            ComputeStateLayout(target);
    }

    InputControl& InputDeviceBuilder::InsertChildControl(const InputControlLayout& layout,
                                                         const InternedString& variants, InputControl& parent,
                                                         bool& haveUseStateFrom, const ControlItem& item)
    {
        const std::string& path = item.name.ToString();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            throw InvalidOperationException("control item '" + path + "' has no parent path");
        InputControl* target = slash == 0 ? nullptr : parent.TryGetChildControl(path.substr(0, slash));
        if (target == nullptr)
            throw InvalidOperationException("cannot find parent '" + path.substr(0, slash) + "' of control item '" +
                                            path + "' in layout '" + layout.name.ToString() + "'");
        const std::string childName = path.substr(slash + 1);
        if (childName.empty())
            throw InvalidOperationException("control item '" + path + "' in layout '" + layout.name.ToString() +
                                            "' has an empty name");
        std::vector<InputControl*>& all = m_Device->m_ChildrenForEachControl;
        if (target->m_ChildCount == 0)
            target->m_ChildStartIndex = int32_t(all.size());
        const int32_t insertAt = target->m_ChildStartIndex + target->m_ChildCount;
        for (InputControl* control : all)
            if (control != nullptr && control != target && control->m_ChildStartIndex >= insertAt &&
                control->m_ChildCount > 0)
                ++control->m_ChildStartIndex;
        all.insert(all.begin() + insertAt, nullptr);
        ++target->m_ChildCount;
        ControlItem inserted = item;
        inserted.name = InternedString(childName);
        AddChildControl(layout, variants, *target, haveUseStateFrom, inserted, size_t(insertAt),
                        InternedString(childName));
        return *target;
    }

    void InputDeviceBuilder::ComputeStateLayout(InputControl& control)
    {
        InputStateBlock& block = control.m_StateBlock;
        if (block.sizeInBits == 0 && block.format != Utilities::FourCC())
        {
            const int32_t size = InputStateBlock::GetSizeOfPrimitiveFormatInBits(block.format);
            if (size != -1)
                block.sizeInBits = uint32_t(size);
        }
        if (control.m_ChildCount == 0)
        {
            if (block.sizeInBits == 0)
                throw InvalidOperationException("control '" + control.path() + "' of layout '" + control.layout() +
                                                "' has neither a size nor children");
            return;
        }
        ReadOnlyArrayView<InputControl*> children = control.children();
        uint32_t firstFree = 0;
        for (InputControl* child : children)
        {
            InputStateBlock& childBlock = child->m_StateBlock;
            if (childBlock.sizeInBits == InputStateBlock::InvalidOffset)
                continue;
            if (childBlock.sizeInBits == 0)
                throw InvalidOperationException("control '" + child->path() + "' below '" + control.path() +
                                                "' has no size");
            if (!IsRealOffset(childBlock.byteOffset))
                continue;
            if (childBlock.bitOffset == InputStateBlock::InvalidOffset)
                childBlock.bitOffset = 0;
            firstFree = std::max(firstFree, ComputeFollowingByteOffset(childBlock.byteOffset,
                                                                       childBlock.bitOffset + childBlock.sizeInBits));
        }
        uint32_t offset = firstFree;
        uint32_t runBits = 0;
        bool runOpen = false;
        for (InputControl* child : children)
        {
            InputStateBlock& childBlock = child->m_StateBlock;
            if (IsRealOffset(childBlock.byteOffset) || childBlock.sizeInBits == InputStateBlock::InvalidOffset)
                continue;
            if (childBlock.sizeInBits % 8 != 0)
            {
                runOpen = true;
                if (!IsRealOffset(childBlock.bitOffset))
                {
                    childBlock.bitOffset = runBits;
                    runBits += childBlock.sizeInBits;
                }
                else
                    runBits = std::max(runBits, childBlock.bitOffset + childBlock.sizeInBits);
                childBlock.byteOffset = offset;
            }
            else
            {
                if (runOpen)
                {
                    offset = ComputeFollowingByteOffset(offset, runBits);
                    runBits = 0;
                    runOpen = false;
                }
                if (childBlock.bitOffset == InputStateBlock::InvalidOffset)
                    childBlock.bitOffset = 0;
                childBlock.byteOffset = offset;
                offset = ComputeFollowingByteOffset(offset, childBlock.sizeInBits);
                if (offset > kMaxStateSizeInBytes)
                    throw InvalidOperationException("control '" + control.path() + "' of layout '" + control.layout() +
                                                    "' has more than 1 MB of state");
            }
        }
        if (runOpen)
            offset = ComputeFollowingByteOffset(offset, runBits);
        if (offset > kMaxStateSizeInBytes)
            throw InvalidOperationException("control '" + control.path() + "' of layout '" + control.layout() +
                                            "' has more than 1 MB of state");
        block.sizeInBits = offset * 8;
    }

    void InputDeviceBuilder::ApplyUseStateFrom(InputControl& control, const ControlItem& item,
                                               const InputControlLayout& layout)
    {
        InputControl* target = control.TryGetChildControl(item.name.ToString());
        InputControl* source = control.TryGetChildControl(*item.useStateFrom);
        if (source == nullptr)
            throw InvalidOperationException("cannot find control '" + *item.useStateFrom + "' that item '" +
                                            item.name.ToString() + "' of layout '" + layout.name.ToString() +
                                            "' takes its state from");
        if (target == nullptr)
            return;
        target->m_StateBlock = source->m_StateBlock;
        if (target->parent() == source->parent() || source->parent() == &control)
            return;
        uint32_t offset = source->m_StateBlock.byteOffset;
        for (InputControl* ancestor = source->parent(); ancestor != nullptr && ancestor != &control;
             ancestor = ancestor->parent())
            offset += ancestor->m_StateBlock.byteOffset;
        target->m_StateBlock.byteOffset = offset;
    }

    void InputDeviceBuilder::FinalizeControlHierarchy(InputControl& control)
    {
        InputControl* parent = control.parent();
        const bool belowDevice = parent != nullptr && parent != m_Device;
        const std::string longName =
            control.m_DisplayNameFromLayout.empty() ? control.name() : control.m_DisplayNameFromLayout;
        const std::string shortName = control.m_ShortDisplayNameFromLayout;
        if (belowDevice)
        {
            const std::string parentShort = parent->m_ShortDisplayNameFromLayout.empty()
                                                ? parent->m_DisplayNameFromLayout
                                                : parent->m_ShortDisplayNameFromLayout;
            control.m_DisplayNameFromLayout = parent->m_DisplayNameFromLayout + " " + longName;
            control.m_ShortDisplayNameFromLayout = parentShort + " " + (shortName.empty() ? longName : shortName);
        }
        else
        {
            control.m_DisplayNameFromLayout = longName;
            control.m_ShortDisplayNameFromLayout = shortName;
        }
        const uint32_t base = control.m_StateBlock.byteOffset;
        for (InputControl* child : control.children())
        {
            child->m_StateBlock.byteOffset += base;
            FinalizeControlHierarchy(*child);
        }
    }

    void InputDeviceBuilder::CheckStateInsideDevice()
    {
        const InputStateBlock& device = m_Device->m_StateBlock;
        const uint64_t deviceBits = uint64_t(device.sizeInBits);
        if (device.sizeInBits > kMaxStateSizeInBits)
            throw InvalidOperationException("device layout '" + m_Device->layout() + "' has more than 1 MB of state");
        for (InputControl* control : m_Device->m_ChildrenForEachControl)
        {
            const InputStateBlock& block = control->m_StateBlock;
            const uint64_t start = (uint64_t(block.byteOffset) - device.byteOffset) * 8 + block.bitOffset;
            if (block.byteOffset < device.byteOffset || start + block.sizeInBits > deviceBits)
                throw InvalidOperationException("control '" + control->path() + "' lies outside the " +
                                                std::to_string(device.alignedSizeInBytes()) +
                                                "-byte state of device layout '" + m_Device->layout() + "'");
        }
    }
} // namespace KolviEngine::InputSystem
