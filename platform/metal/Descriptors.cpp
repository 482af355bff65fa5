/*
 * Makes deep copies of the descriptors and answers the selector queries of Class. Each copy() in
 * this file starts from a new object with default values and assigns the fields one by one, so a
 * field left out would silently keep its default in the copy. Nested descriptors go through their
 * own copy() and indexed arrays through copyFrom, while functions and textures stay shared by
 * reference. The copies come back as raw pointers, which callers here wrap in a Ref at once. The
 * Class part works on two lists: the properties given at construction and the methods added later.
 */
#include "platform/metal/Descriptors.h"

#include "platform/metal/Library.h"
#include "platform/metal/Resource.h"

#include <algorithm>
#include <cctype>

namespace mtl
{
    // Sets only the format, the size and, if asked, the mip count. The rest keeps its defaults,
    // such as one sample, one array slice and shader-read usage.
    Ref<TextureDescriptor> TextureDescriptor::texture2DDescriptorWithPixelFormat(PixelFormat format, NSUInteger width,
                                                                                 NSUInteger height, bool mipmapped)
    {
        Ref<TextureDescriptor> d = Make<TextureDescriptor>();
        d->pixelFormat = format;
        d->width = width;
        d->height = height;
        if (mipmapped)
        {
            // Counts one level for the full size and one more for each halving of the longer side
            // until it reaches 1. For 300 x 200 the sizes run 300, 150, 75, 37, 18, 9, 4, 2, 1,
            // which gives 9 levels. When the longer side is 0 or 1 the loop does not run and the
            // count stays 1.
            NSUInteger levels = 1;
            for (NSUInteger size = std::max(width, height); size > 1; size >>= 1)
                ++levels;
            d->mipmapLevelCount = levels;
        }
        return d;
    }

    TextureDescriptor* TextureDescriptor::copy() const
    {
        TextureDescriptor* c = new TextureDescriptor();
        c->textureType = textureType;
        c->pixelFormat = pixelFormat;
        c->width = width;
        c->height = height;
        c->depth = depth;
        c->mipmapLevelCount = mipmapLevelCount;
        c->sampleCount = sampleCount;
        c->arrayLength = arrayLength;
        // Carries the storage and cache modes as well, since both are read out of this one value.
        c->resourceOptions = resourceOptions;
        c->usage = usage;
        return c;
    }

    StencilDescriptor* StencilDescriptor::copy() const
    {
        StencilDescriptor* c = new StencilDescriptor();
        c->stencilCompareFunction = stencilCompareFunction;
        c->stencilFailureOperation = stencilFailureOperation;
        c->depthFailureOperation = depthFailureOperation;
        c->depthStencilPassOperation = depthStencilPassOperation;
        c->readMask = readMask;
        c->writeMask = writeMask;
        return c;
    }

    DepthStencilDescriptor* DepthStencilDescriptor::copy() const
    {
        DepthStencilDescriptor* c = new DepthStencilDescriptor();
        c->depthCompareFunction = depthCompareFunction;
        c->depthWriteEnabled = depthWriteEnabled;
        // An unset face stays null in the copy, so it still reads as not given rather than as a
        // stencil with default values. If front and back share one descriptor, the copy ends up
        // with two separate ones.
        c->frontFaceStencil = frontFaceStencil ? Ref<StencilDescriptor>(frontFaceStencil->copy()) : nullptr;
        c->backFaceStencil = backFaceStencil ? Ref<StencilDescriptor>(backFaceStencil->copy()) : nullptr;
        c->label = label;
        return c;
    }

    RenderPipelineColorAttachmentDescriptor* RenderPipelineColorAttachmentDescriptor::copy() const
    {
        RenderPipelineColorAttachmentDescriptor* c = new RenderPipelineColorAttachmentDescriptor();
        c->pixelFormat = pixelFormat;
        // The factors below are copied even while blending is off, so turning it on later in the
        // copy uses the values set before.
        c->blendingEnabled = blendingEnabled;
        c->sourceRGBBlendFactor = sourceRGBBlendFactor;
        c->destinationRGBBlendFactor = destinationRGBBlendFactor;
        c->rgbBlendOperation = rgbBlendOperation;
        c->sourceAlphaBlendFactor = sourceAlphaBlendFactor;
        c->destinationAlphaBlendFactor = destinationAlphaBlendFactor;
        c->alphaBlendOperation = alphaBlendOperation;
        c->writeMask = writeMask;
        return c;
    }

    VertexAttributeDescriptor* VertexAttributeDescriptor::copy() const
    {
        VertexAttributeDescriptor* c = new VertexAttributeDescriptor();
        c->format = format;
        c->offset = offset;
        c->bufferIndex = bufferIndex;
        return c;
    }

    VertexBufferLayoutDescriptor* VertexBufferLayoutDescriptor::copy() const
    {
        VertexBufferLayoutDescriptor* c = new VertexBufferLayoutDescriptor();
        c->stride = stride;
        c->stepFunction = stepFunction;
        c->stepRate = stepRate;
        return c;
    }

    VertexDescriptor* VertexDescriptor::copy() const
    {
        VertexDescriptor* c = new VertexDescriptor();
        // Slots that were never touched stay empty in the copy, so existing() gives the same
        // answers for both descriptors.
        c->attributes.copyFrom(attributes);
        c->layouts.copyFrom(layouts);
        return c;
    }

    RenderPipelineDescriptor* RenderPipelineDescriptor::copy() const
    {
        RenderPipelineDescriptor* c = new RenderPipelineDescriptor();
        // The copy refers to the same Function objects. Assigning another function to one
        // descriptor leaves the other as it was.
        c->vertexFunction = vertexFunction;
        c->fragmentFunction = fragmentFunction;
        // A missing vertex descriptor stays null. A set one is duplicated with its attributes and
        // layouts, so editing the copy's layout cannot change the source.
        c->vertexDescriptor = vertexDescriptor ? Ref<VertexDescriptor>(vertexDescriptor->copy()) : nullptr;
        c->colorAttachments.copyFrom(colorAttachments);
        c->depthAttachmentPixelFormat = depthAttachmentPixelFormat;
        c->stencilAttachmentPixelFormat = stencilAttachmentPixelFormat;
        c->sampleCount = sampleCount;
        c->alphaToCoverageEnabled = alphaToCoverageEnabled;
        c->label = label;
        c->maxTessellationFactor = maxTessellationFactor;
        c->tessellationFactorScaleEnabled = tessellationFactorScaleEnabled;
        c->tessellationFactorFormat = tessellationFactorFormat;
        c->tessellationControlPointIndexType = tessellationControlPointIndexType;
        c->tessellationFactorStepFunction = tessellationFactorStepFunction;
        c->tessellationOutputWindingOrder = tessellationOutputWindingOrder;
        c->tessellationPartitionMode = tessellationPartitionMode;
        return c;
    }

    namespace
    {
        // Copies the fields that all attachment kinds have in common, so each copy() below adds at
        // most its own clear value. It works on base-class references and writes into an object
        // that the caller has already made with its final type. A field added to the base class
        // belongs here too. Both textures stay shared with the source.
        void CopyAttachment(RenderPassAttachmentDescriptor& c, const RenderPassAttachmentDescriptor& s)
        {
            c.texture = s.texture;
            c.level = s.level;
            c.slice = s.slice;
            c.depthPlane = s.depthPlane;
            c.resolveTexture = s.resolveTexture;
            c.resolveLevel = s.resolveLevel;
            c.resolveSlice = s.resolveSlice;
            c.resolveDepthPlane = s.resolveDepthPlane;
            c.loadAction = s.loadAction;
            c.storeAction = s.storeAction;
        }
    } // namespace

    RenderPassAttachmentDescriptor* RenderPassAttachmentDescriptor::copy() const
    {
        RenderPassAttachmentDescriptor* c = new RenderPassAttachmentDescriptor();
        CopyAttachment(*c, *this);
        return c;
    }

    // Overrides the base version, so copying through a base pointer still gives a colour
    // attachment with its clear colour. The depth and stencil versions do the same for theirs.
    RenderPassColorAttachmentDescriptor* RenderPassColorAttachmentDescriptor::copy() const
    {
        RenderPassColorAttachmentDescriptor* c = new RenderPassColorAttachmentDescriptor();
        CopyAttachment(*c, *this);
        c->clearColor = clearColor;
        return c;
    }

    RenderPassDepthAttachmentDescriptor* RenderPassDepthAttachmentDescriptor::copy() const
    {
        RenderPassDepthAttachmentDescriptor* c = new RenderPassDepthAttachmentDescriptor();
        CopyAttachment(*c, *this);
        c->clearDepth = clearDepth;
        return c;
    }

    RenderPassStencilAttachmentDescriptor* RenderPassStencilAttachmentDescriptor::copy() const
    {
        RenderPassStencilAttachmentDescriptor* c = new RenderPassStencilAttachmentDescriptor();
        CopyAttachment(*c, *this);
        c->clearStencil = clearStencil;
        return c;
    }

    // Depth and stencil attachments exist from the start, unlike the colour attachments, which are
    // made on first access. Callers can therefore write to depthAttachment at once without
    // creating it.
    RenderPassDescriptor::RenderPassDescriptor()
        : depthAttachment(Make<RenderPassDepthAttachmentDescriptor>()),
          stencilAttachment(Make<RenderPassStencilAttachmentDescriptor>())
    {
    }

    RenderPassDescriptor* RenderPassDescriptor::copy() const
    {
        RenderPassDescriptor* c = new RenderPassDescriptor();
        c->colorAttachments.copyFrom(colorAttachments);
        // Replaces the default attachment that the constructor has just made. This line and the
        // next dereference the source without a test, so both fields must hold an object; to reset
        // one, assign a new attachment instead of null.
        c->depthAttachment = Ref<RenderPassDepthAttachmentDescriptor>(depthAttachment->copy());
        c->stencilAttachment = Ref<RenderPassStencilAttachmentDescriptor>(stencilAttachment->copy());
        c->renderTargetArrayLength = renderTargetArrayLength;
        return c;
    }

    AttributeDescriptor* AttributeDescriptor::copy() const
    {
        AttributeDescriptor* c = new AttributeDescriptor();
        c->format = format;
        c->offset = offset;
        c->bufferIndex = bufferIndex;
        return c;
    }

    BufferLayoutDescriptor* BufferLayoutDescriptor::copy() const
    {
        BufferLayoutDescriptor* c = new BufferLayoutDescriptor();
        c->stride = stride;
        c->stepFunction = stepFunction;
        c->stepRate = stepRate;
        return c;
    }

    StageInputOutputDescriptor* StageInputOutputDescriptor::copy() const
    {
        StageInputOutputDescriptor* c = new StageInputOutputDescriptor();
        c->attributes.copyFrom(attributes);
        c->layouts.copyFrom(layouts);
        c->indexType = indexType;
        c->indexBufferIndex = indexBufferIndex;
        return c;
    }

    ComputePipelineDescriptor* ComputePipelineDescriptor::copy() const
    {
        ComputePipelineDescriptor* c = new ComputePipelineDescriptor();
        c->computeFunction = computeFunction;
        // Null stays null, as with the vertex descriptor of a render pipeline.
        c->stageInputDescriptor =
            stageInputDescriptor ? Ref<StageInputOutputDescriptor>(stageInputDescriptor->copy()) : nullptr;
        c->label = label;
        return c;
    }

    HeapDescriptor* HeapDescriptor::copy() const
    {
        HeapDescriptor* c = new HeapDescriptor();
        c->size = size;
        c->storageMode = storageMode;
        c->cpuCacheMode = cpuCacheMode;
        return c;
    }

    // Only stores the factory. No object is made until newObject calls it.
    Class::Class(std::string name, Factory factory, std::vector<std::string> properties)
        : m_Name(std::move(name)), m_Factory(factory), m_Properties(std::move(properties))
    {
    }

    // Exact, case-sensitive match against the declared properties. A setter added through
    // addMethod does not make its property appear here.
    bool Class::hasProperty(const std::string& property) const
    {
        return std::find(m_Properties.begin(), m_Properties.end(), property) != m_Properties.end();
    }

    // A declared property answers two selectors, its plain name as the getter and the derived
    // setter. An added method answers only the exact selector it was added under.
    bool Class::respondsToSelector(const std::string& selector) const
    {
        for (const std::string& p : m_Properties)
        {
            // For the property "label" this builds "setlabel:", and the next line raises index 3
            // to give "setLabel:". The colon makes sure that index 3 exists even for an empty
            // name.
            std::string setter = "set" + p + ":";
            // The cast is needed because toupper is undefined for negative values other than EOF,
            // and a plain char can be negative.
            setter[3] = char(std::toupper(static_cast<unsigned char>(setter[3])));
            if (selector == p || selector == setter)
                return true;
        }
        for (const auto& m : m_AddedMethods)
            if (m.first == selector)
                return true;
        return false;
    }

    bool Class::addMethod(const std::string& selector, const std::string& typeEncoding)
    {
        // Covers getters, setters and earlier additions, so a selector is never recorded twice and
        // its first type encoding stays.
        if (respondsToSelector(selector))
            return false;
        m_AddedMethods.emplace_back(selector, typeEncoding);
        return true;
    }

    void Class::removePropertyForTesting(const std::string& property)
    {
        // Erases every entry equal to the name and does nothing if there is none. Afterwards the
        // getter and setter no longer answer unless they were added as methods, so addMethod can
        // then succeed for them.
        m_Properties.erase(std::remove(m_Properties.begin(), m_Properties.end(), property), m_Properties.end());
    }
} // namespace mtl
