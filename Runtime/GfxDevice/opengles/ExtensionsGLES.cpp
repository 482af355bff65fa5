/*
 * Turns the list of extension names reported for a context into two bit sets, one for GL and GLX
 * names and one for WebGL names, so that a later query is a bounds check and a bit test instead of
 * a string search. RebuildExtensionSets does the string matching against two name tables, and the
 * query functions read the resulting bits by enum value. The sets are shared by the whole process
 * and start empty, so queries answer false until a rebuild or a test override has set bits.
 */
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"

#include <bitset>

namespace
{
    // Indexed by GLExtension: entry i must be the name of enum value i, because the position found
    // here becomes the bit that HasExtension tests. Inserting or moving a name without the same
    // change in the enum makes queries answer for a different extension. The array size comes from
    // the enum count, so a name too few would leave a null entry at the end, which the comparison
    // in RebuildExtensionSets cannot take.
    const char* const kGLNames[kGLExtensionCount] = {
        "GL_AMD_vertex_shader_layer",
        "GL_ANDROID_extension_pack_es31a",
        "GL_APPLE_color_buffer_packed_float",
        "GL_APPLE_framebuffer_multisample",
        "GL_APPLE_texture_format_BGRA8888",
        "GL_APPLE_texture_max_level",
        "GL_APPLE_texture_packed_float",
        "GL_ARB_clear_buffer_object",
        "GL_ARB_compute_shader",
        "GL_ARB_copy_buffer",
        "GL_ARB_copy_image",
        "GL_ARB_depth_clamp",
        "GL_ARB_depth_texture",
        "GL_ARB_direct_state_access",
        "GL_ARB_draw_buffers_blend",
        "GL_ARB_draw_elements_base_vertex",
        "GL_ARB_draw_indirect",
        "GL_ARB_draw_instanced",
        "GL_ARB_ES2_compatibility",
        "GL_ARB_ES3_compatibility",
        "GL_ARB_ES3_1_compatibility",
        "GL_ARB_ES3_2_compatibility",
        "GL_ARB_framebuffer_blit",
        "GL_ARB_framebuffer_object",
        "GL_ARB_framebuffer_sRGB",
        "GL_ARB_geometry_shader4",
        "GL_ARB_get_program_binary",
        "GL_ARB_internalformat_query2",
        "GL_ARB_invalidate_subdata",
        "GL_ARB_map_buffer_range",
        "GL_ARB_sampler_objects",
        "GL_ARB_separate_shader_objects",
        "GL_ARB_shader_image_load_store",
        "GL_ARB_shader_storage_buffer_object",
        "GL_ARB_shader_viewport_layer_array",
        "GL_ARB_sparse_texture",
        "GL_ARB_tessellation_shader",
        "GL_ARB_texture_compression_bptc",
        "GL_ARB_texture_compression_rgtc",
        "GL_ARB_texture_cube_map_array",
        "GL_ARB_texture_mirror_clamp_to_edge",
        "GL_ARB_texture_storage",
        "GL_ARB_texture_swizzle",
        "GL_ARB_texture_view",
        "GL_ARB_timer_query",
        "GL_ARB_transform_feedback3",
        "GL_ARB_uniform_buffer_object",
        "GL_ARB_vertex_array_object",
        "GL_ARB_vertex_buffer_object",
        "GL_ATI_meminfo",
        "GL_ATI_texture_mirror_once",
        "GL_EXT_blend_minmax",
        "GL_EXT_clip_cull_distance",
        "GL_EXT_color_buffer_float",
        "GL_EXT_color_buffer_half_float",
        "GL_EXT_copy_image",
        "GL_EXT_debug_label",
        "GL_EXT_debug_marker",
        "GL_EXT_direct_state_access",
        "GL_EXT_discard_framebuffer",
        "GL_EXT_disjoint_timer_query",
        "GL_EXT_draw_buffers",
        "GL_EXT_draw_elements_base_vertex",
        "GL_EXT_draw_instanced",
        "GL_EXT_float_blend",
        "GL_EXT_framebuffer_multisample_blit_scaled",
        "GL_EXT_geometry_shader",
        "GL_EXT_map_buffer_range",
        "GL_EXT_multisampled_render_to_texture",
        "GL_EXT_packed_depth_stencil",
        "GL_EXT_pvrtc_sRGB",
        "GL_EXT_render_snorm",
        "GL_EXT_separate_shader_objects",
        "GL_EXT_shader_texture_lod",
        "GL_EXT_shadow_samplers",
        "GL_EXT_sparse_texture",
        "GL_EXT_sRGB",
        "GL_EXT_sRGB_write_control",
        "GL_EXT_tessellation_shader",
        "GL_EXT_texture_buffer",
        "GL_EXT_texture_compression_rgtc",
        "GL_EXT_texture_compression_s3tc",
        "GL_EXT_texture_cube_map_array",
        "GL_EXT_texture_filter_anisotropic",
        "GL_EXT_texture_format_BGRA8888",
        "GL_EXT_texture_mirror_clamp",
        "GL_EXT_texture_mirror_clamp_to_edge",
        "GL_EXT_texture_norm16",
        "GL_EXT_texture_rg",
        "GL_EXT_texture_sRGB_decode",
        "GL_EXT_texture_sRGB_R8",
        "GL_EXT_texture_sRGB_RG8",
        "GL_EXT_texture_storage",
        "GL_EXT_texture_swizzle",
        "GL_EXT_texture_type_2_10_10_10_REV",
        "GL_EXT_texture_view",
        "GL_GOOGLE_depth_texture",
        "GL_IMG_multisampled_render_to_texture",
        "GL_IMG_texture_compression_pvrtc",
        "GL_IMG_texture_format_BGRA8888",
        "GL_KHR_blend_equation_advanced",
        "GL_KHR_blend_equation_advanced_coherent",
        "GL_KHR_debug",
        "GL_KHR_texture_compression_astc_ldr",
        "GL_KHR_texture_compression_astc_hdr",
        "GLX_MESA_query_renderer",
        "GL_NV_blend_equation_advanced",
        "GL_NV_blend_equation_advanced_coherent",
        "GL_NV_coverage_sample",
        "GL_NV_depth_nonlinear",
        "GL_NV_draw_buffers",
        "GL_NV_draw_instanced",
        "GL_NV_fbo_color_attachments",
        "GL_NV_framebuffer_blit",
        "GL_NV_framebuffer_multisample",
        "GL_NV_packed_float",
        "GL_NV_read_buffer",
        "GL_NV_sRGB_formats",
        "GL_NV_timer_query",
        "GL_NV_viewport_array2",
        "GL_NVX_gpu_memory_info",
        "GL_OES_compressed_ETC1_RGB8_texture",
        "GL_OES_copy_image",
        "GL_OES_depth24",
        "GL_OES_depth_texture",
        "GL_OES_depth_texture_cube_map",
        "GL_OES_draw_elements_base_vertex",
        "GL_OES_EGL_image",
        "GL_OES_element_index_uint",
        "GL_OES_fbo_render_mipmap",
        "GL_OES_geometry_shader",
        "GL_OES_get_program_binary",
        "GL_OES_mapbuffer",
        "GL_OES_packed_depth_stencil",
        "GL_OES_tessellation_shader",
        "GL_OES_texture_3D",
        "GL_OES_texture_cube_map_array",
        "GL_OES_texture_float",
        "GL_OES_texture_float_linear",
        "GL_OES_texture_half_float",
        "GL_OES_texture_half_float_linear",
        "GL_OES_texture_npot",
        "GL_OES_texture_view",
        "GL_OES_vertex_array_object",
        "GL_OES_vertex_half_float",
        "GL_OVR_multiview",
        "GL_OVR_multiview_multisampled_render_to_texture",
        "GL_WEBGL_depth_texture",
    };
    // Same order rule as above, against WebGLExtension. These names carry no GL_ prefix, so
    // "WEBGL_depth_texture" belongs here while "GL_WEBGL_depth_texture" is an entry of the GL
    // table.
    const char* const kWebGLNames[kWebGLExtensionCount] = {
        "ANGLE_instanced_arrays",
        "EXT_texture_filter_anisotropic",
        "EXT_sRGB",
        "WEBGL_color_buffer_float",
        "WEBGL_compressed_texture_astc_ldr",
        "WEBGL_compressed_texture_es3",
        "WEBGL_compressed_texture_etc1",
        "WEBGL_compressed_texture_pvrtc",
        "WEBGL_compressed_texture_s3tc",
        "WEBGL_compressed_texture_s3tc_srgb",
        "WEBGL_depth_texture",
        "WEBGL_draw_buffers",
        "WEBKIT_EXT_texture_filter_anisotropic",
        "WEBKIT_WEBGL_compressed_texture_s3tc",
    };

    // Bit i stands for entry i of the matching name table. Nothing here locks, so a rebuild must
    // not overlap queries from another thread.
    std::bitset<kGLExtensionCount> s_GL;
    std::bitset<kWebGLExtensionCount> s_WebGL;
} // namespace

bool HasExtension(GLExtension extension)
{
    // The range check comes first because bitset::test throws on an index outside the set; the
    // count value itself therefore answers false.
    return extension < kGLExtensionCount && s_GL.test(extension);
}

bool HasWebGLExtension(WebGLExtension extension)
{
    return extension < kWebGLExtensionCount && s_WebGL.test(extension);
}

const char* GetGLExtensionName(GLExtension extension)
{
    // A value out of range yields an empty literal, so callers get a valid pointer and the table
    // is not read past its end.
    return extension < kGLExtensionCount ? kGLNames[extension] : "";
}

const char* GetWebGLExtensionName(WebGLExtension extension)
{
    return extension < kWebGLExtensionCount ? kWebGLNames[extension] : "";
}

// Replaces the previous contents completely. The string views are only read during the call, so
// their storage need not outlive it.
void RebuildExtensionSets(const std::vector<std::string_view>& extensions)
{
    // Cleared before matching, since the loop only sets bits: without this, extensions of an
    // earlier list would still be reported as present.
    s_GL.reset();
    s_WebGL.reset();
    for (std::string_view e : extensions)
    {
        // The prefix picks the table to search. GLX_ is tested as well because the GL table holds
        // "GLX_MESA_query_renderer". substr from position 0 is valid for names shorter than the
        // prefix, even empty ones, which then go to the WebGL search and match nothing.
        if (e.substr(0, 3) == "GL_" || e.substr(0, 4) == "GLX_")
        {
            // Whole names are compared, case included, so "GL_EXT_sRGB" does not match
            // "GL_EXT_sRGB_write_control". A name missing from the table is ignored, and a
            // repeated one sets the same bit again.
            for (uint32_t i = 0; i < kGLExtensionCount; ++i)
                if (e == kGLNames[i])
                {
                    s_GL.set(i);
                    break;
                }
        }
        else
        {
            // For example, "EXT_sRGB" has neither prefix, matches at i = 2 and sets bit 2 of the
            // WebGL set; the GL set is untouched.
            for (uint32_t i = 0; i < kWebGLExtensionCount; ++i)
                if (e == kWebGLNames[i])
                {
                    s_WebGL.set(i);
                    break;
                }
        }
    }
}

// Overrides a single GL bit in the shared set and leaves the others alone. The override lasts
// until the next RebuildExtensionSets, so a test has to call this after the rebuild and restore
// the bit itself.
void SetExtensionForTests(GLExtension extension, bool present)
{
    // bitset::set throws on a bad index, so values out of range are dropped here.
    if (extension < kGLExtensionCount)
        s_GL.set(extension, present);
}
