/*
 * Gives the layer its vocabulary of Metal numbers and plain records, with little behaviour of its
 * own: two helpers unpack resource options and two build regions. Callers exchange the raw
 * numbers, so renumbering an enumerator changes its meaning for them. The enumerations are
 * unscoped, so values turn into integers silently, while the way back needs a cast that checks
 * nothing. The records start zeroed, apart from the viewport's far depth of 1.
 */
#pragma once
// The plain values of the layer: enumerations with the numbers callers pass and read
// (pixel formats, storage and cache modes, texture types and usage, load and store
// actions, primitive, index, cull, winding and fill values, compare functions, stencil
// operations, blend factors and operations, vertex formats and step functions, sampler
// filters and address modes, tessellation settings, command-buffer status, feature
// sets, shader data types) and the small geometry records (origin, size, region,
// viewport, scissor rectangle, range).
#include <cstdint>

namespace mtl
{
    using NSUInteger = uint64_t;
    using NSInteger = int64_t;

    // The base is 32 bits wide where the other enumerations use 64. Most sRGB variants are their
    // linear partner plus one (RGBA8Unorm 70, RGBA8Unorm_sRGB 71), but that is no rule to compute
    // with: ASTC_4x4_sRGB is 186 and 185 is not declared.
    enum PixelFormat : uint32_t
    {
        PixelFormatInvalid = 0,
        PixelFormatA8Unorm = 1,
        PixelFormatR8Unorm = 10,
        PixelFormatR8Unorm_sRGB = 11,
        PixelFormatR8Snorm = 12,
        PixelFormatR8Uint = 13,
        PixelFormatR8Sint = 14,
        PixelFormatR16Unorm = 20,
        PixelFormatR16Snorm = 22,
        PixelFormatR16Uint = 23,
        PixelFormatR16Sint = 24,
        PixelFormatR16Float = 25,
        PixelFormatRG8Unorm = 30,
        PixelFormatRG8Unorm_sRGB = 31,
        PixelFormatRG8Snorm = 32,
        PixelFormatRG8Uint = 33,
        PixelFormatRG8Sint = 34,
        // Packed 16-bit formats name their channels from the lowest bit up, so A1BGR5 keeps alpha
        // in bit 0 and BGR5A1 keeps it in bit 15. Taking one for the other shifts every channel.
        PixelFormatB5G6R5Unorm = 40,
        PixelFormatA1BGR5Unorm = 41,
        PixelFormatABGR4Unorm = 42,
        PixelFormatBGR5A1Unorm = 43,
        PixelFormatR32Uint = 53,
        PixelFormatR32Sint = 54,
        PixelFormatR32Float = 55,
        PixelFormatRG16Unorm = 60,
        PixelFormatRG16Snorm = 62,
        PixelFormatRG16Uint = 63,
        PixelFormatRG16Sint = 64,
        PixelFormatRG16Float = 65,
        PixelFormatRGBA8Unorm = 70,
        PixelFormatRGBA8Unorm_sRGB = 71,
        PixelFormatRGBA8Snorm = 72,
        PixelFormatRGBA8Uint = 73,
        PixelFormatRGBA8Sint = 74,
        PixelFormatBGRA8Unorm = 80,
        PixelFormatBGRA8Unorm_sRGB = 81,
        PixelFormatRGB10A2Unorm = 90,
        PixelFormatRGB10A2Uint = 91,
        PixelFormatRG11B10Float = 92,
        PixelFormatRGB9E5Float = 93,
        PixelFormatBGR10A2Unorm = 94,
        PixelFormatRG32Uint = 103,
        PixelFormatRG32Sint = 104,
        PixelFormatRG32Float = 105,
        PixelFormatRGBA16Unorm = 110,
        PixelFormatRGBA16Snorm = 112,
        PixelFormatRGBA16Uint = 113,
        PixelFormatRGBA16Sint = 114,
        PixelFormatRGBA16Float = 115,
        PixelFormatRGBA32Uint = 123,
        PixelFormatRGBA32Sint = 124,
        PixelFormatRGBA32Float = 125,
        // From here to ASTC_12x12_LDR the formats are block-compressed: sizes and row strides
        // count blocks, not single pixels.
        PixelFormatPVRTC_RGB_2BPP = 160,
        PixelFormatPVRTC_RGB_2BPP_sRGB = 161,
        PixelFormatPVRTC_RGB_4BPP = 162,
        PixelFormatPVRTC_RGB_4BPP_sRGB = 163,
        PixelFormatPVRTC_RGBA_2BPP = 164,
        PixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
        PixelFormatPVRTC_RGBA_4BPP = 166,
        PixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
        PixelFormatEAC_R11Unorm = 170,
        PixelFormatEAC_R11Snorm = 172,
        PixelFormatEAC_RG11Unorm = 174,
        PixelFormatEAC_RG11Snorm = 176,
        PixelFormatEAC_RGBA8 = 178,
        PixelFormatEAC_RGBA8_sRGB = 179,
        PixelFormatETC2_RGB8 = 180,
        PixelFormatETC2_RGB8_sRGB = 181,
        PixelFormatETC2_RGB8A1 = 182,
        PixelFormatETC2_RGB8A1_sRGB = 183,
        PixelFormatASTC_4x4_sRGB = 186,
        PixelFormatASTC_12x12_LDR = 218,
        PixelFormatGBGR422 = 240,
        PixelFormatDepth16Unorm = 250,
        PixelFormatDepth32Float = 252,
        PixelFormatStencil8 = 253,
        PixelFormatDepth24Unorm_Stencil8 = 255,
        // Values from here on exceed 255, so a pixel format cannot be kept in a byte.
        PixelFormatDepth32Float_Stencil8 = 260,
        PixelFormatX32_Stencil8 = 261,
        PixelFormatBGRA10_XR = 552,
        PixelFormatBGRA10_XR_sRGB = 553,
        PixelFormatBGR10_XR = 554,
        PixelFormatBGR10_XR_sRGB = 555,
    };

    // Must stay within four bits, since resource options carry the mode in one nibble: Private, 2,
    // becomes 0x20 there.
    enum StorageMode : NSUInteger
    {
        StorageModeShared = 0,
        StorageModeManaged = 1,
        StorageModePrivate = 2,
        StorageModeMemoryless = 3,
    };

    enum CPUCacheMode : NSUInteger
    {
        CPUCacheModeDefaultCache = 0,
        CPUCacheModeWriteCombined = 1,
    };

    // Resource options: the CPU cache mode in bits 0-3, the storage mode in bits 4-7.
    enum ResourceOptions : NSUInteger
    {
        ResourceCPUCacheModeWriteCombined = 1,
        // Shared is zero, so it cannot be found with a bit test; compare the result of
        // StorageModeOf instead.
        ResourceStorageModeShared = 0,
        ResourceStorageModeManaged = 0x10,
        ResourceStorageModePrivate = 0x20,
        ResourceStorageModeMemoryless = 0x30,
    };
    // Shifts the cache nibble away and masks off anything above bit 7: 0x21 gives 2, Private. A
    // nibble of 4 or more is cast as it is and matches no enumerator.
    inline StorageMode StorageModeOf(NSUInteger options)
    {
        return StorageMode((options >> 4) & 0xF);
    }
    inline CPUCacheMode CacheModeOf(NSUInteger options)
    {
        return CPUCacheMode(options & 0xF);
    }

    enum TextureType : NSUInteger
    {
        TextureType1D = 0,
        TextureType1DArray = 1,
        TextureType2D = 2,
        TextureType2DArray = 3,
        TextureType2DMultisample = 4,
        TextureTypeCube = 5,
        TextureTypeCubeArray = 6,
        TextureType3D = 7,
    };

    // Bit flags, to be joined with |, which yields an integer rather than a TextureUsage.
    // ShaderRead with RenderTarget is 1 | 4 = 5. Unknown has no bit, so test for it by equality.
    enum TextureUsage : NSUInteger
    {
        TextureUsageUnknown = 0,
        TextureUsageShaderRead = 1,
        TextureUsageShaderWrite = 2,
        TextureUsageRenderTarget = 4,
        TextureUsagePixelFormatView = 0x10,
    };

    enum PurgeableState : NSUInteger
    {
        PurgeableStateKeepCurrent = 1,
        PurgeableStateNonVolatile = 2,
        PurgeableStateVolatile = 3,
        PurgeableStateEmpty = 4,
    };

    enum LoadAction : NSUInteger
    {
        LoadActionDontCare = 0,
        LoadActionLoad = 1,
        LoadActionClear = 2,
    };

    // Store is bit 0 and resolve is bit 1, which makes StoreAndMultisampleResolve 3. Unknown, 4,
    // sits outside that scheme, so bit tests on it report neither.
    enum StoreAction : NSUInteger
    {
        StoreActionDontCare = 0,
        StoreActionStore = 1,
        StoreActionMultisampleResolve = 2,
        StoreActionStoreAndMultisampleResolve = 3,
        StoreActionUnknown = 4,
    };

    enum PrimitiveType : NSUInteger
    {
        PrimitiveTypePoint = 0,
        PrimitiveTypeLine = 1,
        PrimitiveTypeLineStrip = 2,
        PrimitiveTypeTriangle = 3,
        PrimitiveTypeTriangleStrip = 4,
    };

    // The value is a code, not a byte count: an index takes 2 << value bytes, 2 for UInt16 and 4
    // for UInt32.
    enum IndexType : NSUInteger
    {
        IndexTypeUInt16 = 0,
        IndexTypeUInt32 = 1,
    };

    enum CullMode : NSUInteger
    {
        CullModeNone = 0,
        CullModeFront = 1,
        CullModeBack = 2,
    };

    enum Winding : NSUInteger
    {
        WindingClockwise = 0,
        WindingCounterClockwise = 1,
    };

    enum TriangleFillMode : NSUInteger
    {
        TriangleFillModeFill = 0,
        TriangleFillModeLines = 1,
    };

    enum DepthClipMode : NSUInteger
    {
        DepthClipModeClip = 0,
        DepthClipModeClamp = 1,
    };

    // The numbers work as a mask of accepted outcomes: less 1, equal 2, greater 4. LessEqual is 1
    // | 2 = 3, NotEqual is 1 | 4 = 5, and Always has all three bits, 7.
    enum CompareFunction : NSUInteger
    {
        CompareFunctionNever = 0,
        CompareFunctionLess = 1,
        CompareFunctionEqual = 2,
        CompareFunctionLessEqual = 3,
        CompareFunctionGreater = 4,
        CompareFunctionNotEqual = 5,
        CompareFunctionGreaterEqual = 6,
        CompareFunctionAlways = 7,
    };

    // The clamp and wrap pairs differ at the ends of the range: with 8 stencil bits, incrementing
    // 255 stays at 255 under IncrementClamp and becomes 0 under IncrementWrap.
    enum StencilOperation : NSUInteger
    {
        StencilOperationKeep = 0,
        StencilOperationZero = 1,
        StencilOperationReplace = 2,
        StencilOperationIncrementClamp = 3,
        StencilOperationDecrementClamp = 4,
        StencilOperationInvert = 5,
        StencilOperationIncrementWrap = 6,
        StencilOperationDecrementWrap = 7,
    };

    // Up to 9, each even value is followed by its complement: SourceAlpha 4, OneMinusSourceAlpha
    // 5. SourceAlphaSaturated stands alone at 10, using min(source alpha, 1 - destination alpha)
    // for colour and 1 for alpha.
    enum BlendFactor : NSUInteger
    {
        BlendFactorZero = 0,
        BlendFactorOne = 1,
        BlendFactorSourceColor = 2,
        BlendFactorOneMinusSourceColor = 3,
        BlendFactorSourceAlpha = 4,
        BlendFactorOneMinusSourceAlpha = 5,
        BlendFactorDestinationColor = 6,
        BlendFactorOneMinusDestinationColor = 7,
        BlendFactorDestinationAlpha = 8,
        BlendFactorOneMinusDestinationAlpha = 9,
        BlendFactorSourceAlphaSaturated = 10,
    };

    enum BlendOperation : NSUInteger
    {
        BlendOperationAdd = 0,
        BlendOperationSubtract = 1,
        BlendOperationReverseSubtract = 2,
        BlendOperationMin = 3,
        BlendOperationMax = 4,
    };

    // The bits run opposite to RGBA order, red highest, so channel i of an RGBA pixel has the bit
    // 8 >> i: green, i = 1, gives 4.
    enum ColorWriteMask : NSUInteger
    {
        ColorWriteMaskNone = 0,
        ColorWriteMaskAlpha = 1,
        ColorWriteMaskBlue = 2,
        ColorWriteMaskGreen = 4,
        ColorWriteMaskRed = 8,
        ColorWriteMaskAll = 15,
    };

    // Float to Float4 run by component count, 28 + (n - 1), but the numbering as a whole does not
    // follow size or type: UCharNormalized is 45 and UChar4Normalized 9. Element sizes need a
    // lookup.
    enum VertexFormat : NSUInteger
    {
        VertexFormatInvalid = 0,
        VertexFormatUChar2 = 1,
        VertexFormatUChar4Normalized = 9,
        VertexFormatHalf2 = 25,
        VertexFormatFloat = 28,
        VertexFormatFloat2 = 29,
        VertexFormatFloat3 = 30,
        VertexFormatFloat4 = 31,
        VertexFormatInt = 32,
        VertexFormatUInt = 36,
        VertexFormatUCharNormalized = 45,
        VertexFormatHalf = 53,
    };

    enum VertexStepFunction : NSUInteger
    {
        VertexStepFunctionConstant = 0,
        VertexStepFunctionPerVertex = 1,
        VertexStepFunctionPerInstance = 2,
        VertexStepFunctionPerPatch = 3,
        VertexStepFunctionPerPatchControlPoint = 4,
    };

    // Step functions of compute stage input (MTLStepFunction).
    enum StepFunction : NSUInteger
    {
        // The first five numbers equal those of VertexStepFunction; the thread-position steps from
        // 5 on exist only here.
        StepFunctionConstant = 0,
        StepFunctionPerVertex = 1,
        StepFunctionPerInstance = 2,
        StepFunctionPerPatch = 3,
        StepFunctionPerPatchControlPoint = 4,
        StepFunctionThreadPositionInGridX = 5,
        StepFunctionThreadPositionInGridY = 6,
        StepFunctionThreadPositionInGridXIndexed = 7,
        StepFunctionThreadPositionInGridYIndexed = 8,
    };

    enum SamplerMinMagFilter : NSUInteger
    {
        SamplerMinMagFilterNearest = 0,
        SamplerMinMagFilterLinear = 1,
    };

    // Nearest is 1 and Linear 2 here, against 0 and 1 in SamplerMinMagFilter, since 0 is taken by
    // NotMipmapped. A cast between the two picks the wrong filter.
    enum SamplerMipFilter : NSUInteger
    {
        SamplerMipFilterNotMipmapped = 0,
        SamplerMipFilterNearest = 1,
        SamplerMipFilterLinear = 2,
    };

    enum SamplerAddressMode : NSUInteger
    {
        SamplerAddressModeClampToEdge = 0,
        SamplerAddressModeMirrorClampToEdge = 1,
        SamplerAddressModeRepeat = 2,
        SamplerAddressModeMirrorRepeat = 3,
        SamplerAddressModeClampToZero = 4,
    };

    enum PatchType : NSUInteger
    {
        PatchTypeNone = 0,
        PatchTypeTriangle = 1,
        PatchTypeQuad = 2,
    };

    // Values rise along a buffer's life, and Error lies above Completed, so a test for >=
    // Completed covers success and failure alike.
    enum CommandBufferStatus : NSUInteger
    {
        CommandBufferStatusNotEnqueued = 0,
        CommandBufferStatusEnqueued = 1,
        CommandBufferStatusCommitted = 2,
        CommandBufferStatusScheduled = 3,
        CommandBufferStatusCompleted = 4,
        CommandBufferStatusError = 5,
    };

    // Render stages of fence waits and updates.
    enum RenderStages : NSUInteger
    {
        RenderStageVertex = 1,
        RenderStageFragment = 2,
    };

    // The published feature-set numbers.
    enum FeatureSet : NSUInteger
    {
        // The numbers do not rank capability: GPUFamily1_v4 is 8 while GPUFamily3_v1 is 4. Compare
        // against named sets, not with >=.
        FeatureSet_iOS_GPUFamily1_v1 = 0,
        FeatureSet_iOS_GPUFamily2_v1 = 1,
        FeatureSet_iOS_GPUFamily1_v2 = 2,
        FeatureSet_iOS_GPUFamily2_v2 = 3,
        FeatureSet_iOS_GPUFamily3_v1 = 4,
        FeatureSet_iOS_GPUFamily1_v3 = 5,
        FeatureSet_iOS_GPUFamily2_v3 = 6,
        FeatureSet_iOS_GPUFamily3_v2 = 7,
        FeatureSet_iOS_GPUFamily1_v4 = 8,
        FeatureSet_iOS_GPUFamily2_v4 = 9,
        FeatureSet_iOS_GPUFamily3_v3 = 10,
        FeatureSet_iOS_GPUFamily4_v1 = 11,
    };

    // Shader data types (the attribute and argument types functions report).
    enum DataType : NSUInteger
    {
        DataTypeNone = 0,
        DataTypeStruct = 1,
        DataTypeFloat = 3,
        DataTypeFloat2 = 4,
        DataTypeFloat3 = 5,
        DataTypeFloat4 = 6,
        DataTypeFloat4x4 = 15,
        DataTypeHalf = 16,
        DataTypeHalf2 = 17,
        DataTypeHalf3 = 18,
        DataTypeHalf4 = 19,
        DataTypeInt = 29,
        DataTypeInt2 = 30,
        DataTypeInt3 = 31,
        DataTypeInt4 = 32,
        DataTypeUInt = 33,
        DataTypeUInt2 = 34,
        DataTypeUInt3 = 35,
        DataTypeUInt4 = 36,
        DataTypeShort = 37,
        DataTypeUShort = 41,
        DataTypeUShort2 = 42,
        DataTypeUShort3 = 43,
        DataTypeUShort4 = 44,
        DataTypeChar = 45,
        DataTypeUChar = 49,
        DataTypeUChar2 = 50,
        DataTypeUChar3 = 51,
        DataTypeUChar4 = 52,
        DataTypeBool = 53,
    };

    enum FunctionType : NSUInteger
    {
        FunctionTypeVertex = 1,
        FunctionTypeFragment = 2,
        FunctionTypeKernel = 3,
    };

    struct Origin
    {
        NSUInteger x = 0, y = 0, z = 0;
    };

    struct Size
    {
        NSUInteger width = 0, height = 0, depth = 0;
    };

    struct Region
    {
        Origin origin;
        Size size;

        // Sets z to 0 and depth to 1, because a depth of 0 would describe an empty volume instead
        // of one plane.
        static Region Make2D(NSUInteger x, NSUInteger y, NSUInteger width, NSUInteger height)
        {
            return Region{{x, y, 0}, {width, height, 1}};
        }
        static Region Make3D(NSUInteger x, NSUInteger y, NSUInteger z, NSUInteger width, NSUInteger height,
                             NSUInteger depth)
        {
            return Region{{x, y, z}, {width, height, depth}};
        }
    };

    // Depth defaults to the full 0 to 1 range, but a width and height of 0 leave no drawable area
    // until set.
    struct Viewport
    {
        double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
    };

    struct ScissorRect
    {
        NSUInteger x = 0, y = 0, width = 0, height = 0;
    };

    struct Range
    {
        NSUInteger location = 0, length = 0;
    };

    struct SizeAndAlign
    {
        NSUInteger size = 0, align = 0;
    };

    // Doubles hold every 32-bit integer exactly, so one record can serve integer formats as well
    // as normalised and float ones. The default is black with zero alpha.
    struct ClearColor
    {
        double red = 0, green = 0, blue = 0, alpha = 0;
    };
} // namespace mtl
