/*
 * Builds the device's run-time table of GL functions from one master list,
 * KOLVI_GLES_ENTRY_POINTS. The list is a macro that takes two other macros, X and T, and applies
 * one of them to each entry, so whoever expands it decides what an entry becomes. Here an entry
 * becomes a pointer member of GLFunctionsGLES; the test support expands the same list into slot
 * indices, slot names and counting wrappers. The glsig typedefs supply signatures for the T
 * entries. A new entry point needs one line in the list, plus a typedef when the ES headers give
 * no prototype.
 */
#pragma once
// The table of GL entry points of the OpenGL ES device: one typed pointer per entry point,
// all looked up by name at run time (ApiGLES::Init), null when the lookup found nothing.
// Nothing of the device calls a GL function directly; every call goes through a slot, so
// tests can count or replace individual calls.
//
// This is the one header of the device that includes the system's GL headers.
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

// Entry points that the ES headers do not declare (desktop names, and extension slots
// whose prototypes the extension header only declares on request).
namespace glsig
{
    // Parameters are target, attachment, textarget, texture, level and the slice of the 3D
    // texture. Attaching slice 5 of mip 0 passes GL_TEXTURE_3D, the texture, 0, 5.
    // glFramebufferTextureLayer, also in the table, does the same job without the textarget, so
    // the two argument lists are not interchangeable: the extra enum sits third, before the
    // texture name.
    typedef void (*FramebufferTexture3D)(GLenum, GLenum, GLenum, GLuint, GLint, GLint);
    // The second parameter is the sample count, where glTexImage2D has the mip level, since a
    // multisample texture has no mip chain. The last one asks for fixed sample locations; it has
    // to be GL_TRUE when the texture shares a framebuffer with multisample renderbuffers, or the
    // framebuffer is incomplete. Storage made this way can be specified again, unlike that of
    // glTexStorage2DMultisample, which is immutable.
    typedef void (*TexImage2DMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean);
    // Reads a query result as 64 bits. Timer queries count nanoseconds, and a 32-bit result would
    // run out after about 4.29 seconds (4294967295 ns). This is the one slot in the list that
    // reads a query object back, so it serves the queries made through glGenQueries and
    // glBeginQuery. Asking for GL_QUERY_RESULT waits until the GPU has finished; asking for
    // GL_QUERY_RESULT_AVAILABLE first avoids the stall.
    typedef void (*GetQueryObjectui64v)(GLuint, GLenum, GLuint64*);
    // Takes one buffer enum by value, while glDrawBuffers takes a count and an array. The setting
    // belongs to the bound draw framebuffer, not to the context as a whole, so the framebuffer has
    // to be bound before the call. GL_NONE switches colour output off, as a depth-only pass wants.
    typedef void (*DrawBuffer)(GLenum);
    // Takes the face, then the mode (GL_POINT, GL_LINE or GL_FILL). Core desktop contexts accept
    // only GL_FRONT_AND_BACK as the face. The mode is context state that stays until it is
    // changed, so wireframe drawing has to put GL_FILL back or later draws come out as lines too.
    typedef void (*PolygonMode)(GLenum, GLenum);
    // The desktop form takes a double, where glClearDepthf in the same table takes a float. The
    // parameter type matters because floats and doubles are passed differently: calling the
    // desktop function through a float signature would hand it a garbage depth. With this typedef
    // a float argument such as 1.0f is widened to 1.0 at the call.
    typedef void (*ClearDepth)(double);
    // Direct state access: the first argument is the texture's own name, not a target, so nothing
    // has to be bound and the current bindings stay as they are. glGetTexParameteriv takes a
    // target in that place. Both are plain unsigned integers to the compiler, so passing
    // GL_TEXTURE_2D here compiles and is taken for a texture name.
    typedef void (*GetTextureParameteriv)(GLuint, GLenum, GLint*);
    // The per-level partner of GetTextureParameteriv, again addressed by texture name without a
    // bind. The level comes second and the queried property third, so asking for the width of mip
    // 2 passes the texture, 2, GL_TEXTURE_WIDTH and a pointer to one GLint.
    typedef void (*GetTextureLevelParameteriv)(GLuint, GLint, GLenum, GLint*);
    // Parameters are the new name, its target, the original texture, the view's format, then first
    // level, level count, first layer and layer count. The last four are all GLuint, so swapped
    // values compile. Passing 2, 3, 1, 1 shows mips 2 to 4 of layer 1, and the view's level 0 is
    // the original's level 2. The original needs immutable storage (glTexStorage2D and its kin),
    // and the new name must come from glGenTextures and not have been bound yet.
    typedef void (*TextureView)(GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint);
    // Parameters are target, level, the x, y and z offsets, then width, height, depth and the
    // commit flag. GL_TRUE gives the region of a sparse texture memory, GL_FALSE takes it away and
    // the contents are lost. Offsets must fall on page boundaries, and sizes must be whole pages
    // unless the region reaches the edge of the level. With 128 x 128 pages, an x offset of 256 is
    // accepted and 100 is an error.
    typedef void (*TexPageCommitment)(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean);
    // Like glFramebufferTexture2D with a sample count added at the end. The texture itself stays
    // single-sampled: the driver renders into multisample storage of its own and resolves into the
    // texture implicitly, so no separate resolve call is needed. The individual samples are not
    // kept for later use; once resolved, only the averaged pixels can be relied on.
    typedef void (*FramebufferTexture2DMultisample)(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei);
    // Has no parameters because both ends come from the current bindings: it resolves the
    // framebuffer bound for reading into the one bound for drawing. Both must be bound before the
    // call, the multisampled one as the read framebuffer. With the two exchanged the call raises
    // an error and resolves nothing. Where glBlitFramebuffer is available it can do the same
    // resolve with explicit rectangles.
    typedef void (*ResolveMultisampleFramebuffer)();
    // The length comes first, and 0 means that the text is null-terminated. glPushDebugGroup, the
    // other grouping call in the table, uses a negative length for that and takes a source and an
    // id before it. A caller that switches between the two has to translate the length as well as
    // the argument list.
    typedef void (*PushGroupMarker)(GLsizei, const GLchar*);
    // Closes the group opened by the latest PushGroupMarker. Groups nest, so pushes and pops have
    // to balance on every path, early returns included; otherwise a capture tool shows later
    // commands inside the wrong group. These markers are separate from the debug groups of
    // glPushDebugGroup and glPopDebugGroup, so a group must be closed by the call that belongs to
    // the one that opened it.
    typedef void (*PopGroupMarker)();
    // Parameters are the object type, its name, the label length and the text. A length of 0 means
    // null-terminated here, whereas glObjectLabel uses a negative length for that. The type enums
    // differ too: this extension names a buffer with GL_BUFFER_OBJECT_EXT, glObjectLabel with
    // GL_BUFFER. The argument types are the same in both calls, so the compiler does not notice a
    // mix-up.
    typedef void (*LabelObject)(GLenum, GLuint, GLsizei, const GLchar*);
    // Reads back a label set through LabelObject. The third parameter is the size of the caller's
    // buffer, the fourth receives the number of characters written without the terminator, and the
    // fifth is the buffer. A 5-character label needs a buffer of at least 6. The signature has the
    // same shape as that of glGetObjectLabel, but the object type uses the extension's enums.
    typedef void (*GetObjectLabelEXT)(GLenum, GLuint, GLsizei, GLsizei*, GLchar*);
    // The one signature in this namespace that returns a value: the address of the mapped memory,
    // or null on failure, which has to be checked before writing. It maps the whole buffer bound
    // to the target, with an access enum; glMapBufferRange takes an offset, a length and access
    // bits instead. The pointer is dead once the buffer is unmapped, and the buffer must not be
    // used for drawing while it is mapped.
    typedef void* (*MapBuffer)(GLenum, GLenum);
    // Makes an EGLImage the storage of the texture bound to the target on the active unit, so the
    // texture must be bound first. The image travels as a plain void*, which is what the
    // extension's GLeglImageOES is, so this header needs no EGL include. The texture's former
    // storage is released and replaced by the image's, so size and format then come from the
    // image.
    typedef void (*EGLImageTargetTexture2D)(GLenum, void*);
    // Parameters are target, attachment, texture, level, first view and view count. It attaches a
    // run of array layers at once, and each draw is broadcast to all of them: 0 and 2 at the end
    // send view 0 to layer 0 and view 1 to layer 1, as stereo rendering does. The vertex shader
    // has to declare the same number of views as the attachment, or the draw is an error.
    typedef void (*FramebufferTextureMultiview)(GLenum, GLenum, GLuint, GLint, GLint, GLsizei);
    // The multiview attachment with implicit multisampling. The sample count is inserted after the
    // level, ahead of the first view and the view count, and not added at the end as in
    // FramebufferTexture2DMultisample. For 4 samples and two views from layer 0 the tail is 4, 0,
    // 2. All three are integers, so the order 0, 2, 4 would compile and ask for 0 samples and four
    // views starting at layer 2.
    typedef void (*FramebufferTextureMultisampleMultiview)(GLenum, GLenum, GLuint, GLint, GLsizei, GLint, GLsizei);
} // namespace glsig

// X(slot): a slot typed like the ES header's prototype of that name.
// T(slot, type): a slot of an explicitly given type.
#define KOLVI_GLES_ENTRY_POINTS(X, T)                                                                                  \
    X(glActiveTexture)                                                                                                 \
    X(glAttachShader)                                                                                                  \
    X(glBindAttribLocation)                                                                                            \
    X(glBindBuffer)                                                                                                    \
    X(glBindFramebuffer)                                                                                               \
    X(glBindRenderbuffer)                                                                                              \
    X(glBindTexture)                                                                                                   \
    X(glBlendEquation)                                                                                                 \
    X(glBlendEquationSeparate)                                                                                         \
    X(glBlendFuncSeparate)                                                                                             \
    X(glBufferData)                                                                                                    \
    X(glBufferSubData)                                                                                                 \
    X(glCheckFramebufferStatus)                                                                                        \
    X(glClear)                                                                                                         \
    X(glClearColor)                                                                                                    \
    X(glClearDepthf)                                                                                                   \
    X(glClearStencil)                                                                                                  \
    X(glColorMask)                                                                                                     \
    X(glCompileShader)                                                                                                 \
    X(glCompressedTexImage2D)                                                                                          \
    X(glCompressedTexSubImage2D)                                                                                       \
    X(glCopyTexImage2D)                                                                                                \
    X(glCopyTexSubImage2D)                                                                                             \
    X(glCreateProgram)                                                                                                 \
    X(glCreateShader)                                                                                                  \
    X(glCullFace)                                                                                                      \
    X(glDeleteBuffers)                                                                                                 \
    X(glDeleteFramebuffers)                                                                                            \
    X(glDeleteProgram)                                                                                                 \
    X(glDeleteRenderbuffers)                                                                                           \
    X(glDeleteShader)                                                                                                  \
    X(glDeleteTextures)                                                                                                \
    X(glDepthFunc)                                                                                                     \
    X(glDepthMask)                                                                                                     \
    X(glDetachShader)                                                                                                  \
    X(glDisable)                                                                                                       \
    X(glDisableVertexAttribArray)                                                                                      \
    X(glDrawArrays)                                                                                                    \
    X(glDrawElements)                                                                                                  \
    X(glIsEnabled)                                                                                                     \
    X(glEnable)                                                                                                        \
    X(glEnableVertexAttribArray)                                                                                       \
    X(glFinish)                                                                                                        \
    X(glFlush)                                                                                                         \
    X(glFramebufferRenderbuffer)                                                                                       \
    X(glGetRenderbufferParameteriv)                                                                                    \
    X(glFramebufferTexture2D)                                                                                          \
    T(glFramebufferTexture3D, glsig::FramebufferTexture3D)                                                             \
    X(glFrontFace)                                                                                                     \
    X(glGenBuffers)                                                                                                    \
    X(glGenerateMipmap)                                                                                                \
    X(glGenFramebuffers)                                                                                               \
    X(glGenRenderbuffers)                                                                                              \
    X(glGenTextures)                                                                                                   \
    X(glGetActiveAttrib)                                                                                               \
    X(glGetActiveUniform)                                                                                              \
    X(glGetAttribLocation)                                                                                             \
    X(glGetError)                                                                                                      \
    X(glGetFramebufferAttachmentParameteriv)                                                                           \
    X(glGetIntegerv)                                                                                                   \
    X(glGetProgramiv)                                                                                                  \
    X(glGetProgramInfoLog)                                                                                             \
    X(glValidateProgram)                                                                                               \
    X(glGetShaderiv)                                                                                                   \
    X(glGetShaderSource)                                                                                               \
    X(glGetShaderInfoLog)                                                                                              \
    X(glGetShaderPrecisionFormat)                                                                                      \
    X(glGetString)                                                                                                     \
    X(glGetTexParameteriv)                                                                                             \
    X(glGetTexLevelParameterfv)                                                                                        \
    X(glGetTexLevelParameteriv)                                                                                        \
    X(glGetUniformiv)                                                                                                  \
    X(glGetUniformLocation)                                                                                            \
    X(glGetVertexAttribiv)                                                                                             \
    X(glLinkProgram)                                                                                                   \
    X(glPixelStorei)                                                                                                   \
    X(glPolygonOffset)                                                                                                 \
    X(glReadPixels)                                                                                                    \
    X(glRenderbufferStorage)                                                                                           \
    X(glScissor)                                                                                                       \
    X(glShaderSource)                                                                                                  \
    X(glStencilFuncSeparate)                                                                                           \
    X(glStencilMask)                                                                                                   \
    X(glStencilOpSeparate)                                                                                             \
    X(glTexImage2D)                                                                                                    \
    T(glTexImage2DMultisample, glsig::TexImage2DMultisample)                                                           \
    X(glTexParameterf)                                                                                                 \
    X(glTexParameteri)                                                                                                 \
    X(glTexParameteriv)                                                                                                \
    X(glTexSubImage2D)                                                                                                 \
    X(glUniform1fv)                                                                                                    \
    X(glUniform1i)                                                                                                     \
    X(glUniform1iv)                                                                                                    \
    X(glUniform1uiv)                                                                                                   \
    X(glUniform2fv)                                                                                                    \
    X(glUniform2iv)                                                                                                    \
    X(glUniform2uiv)                                                                                                   \
    X(glUniform3fv)                                                                                                    \
    X(glUniform3iv)                                                                                                    \
    X(glUniform3uiv)                                                                                                   \
    X(glUniform4fv)                                                                                                    \
    X(glUniform4iv)                                                                                                    \
    X(glUniform4uiv)                                                                                                   \
    X(glUniformMatrix3fv)                                                                                              \
    X(glUniformMatrix4fv)                                                                                              \
    X(glUseProgram)                                                                                                    \
    X(glVertexAttrib4f)                                                                                                \
    X(glVertexAttrib4fv)                                                                                               \
    X(glVertexAttribPointer)                                                                                           \
    X(glViewport)                                                                                                      \
    X(glGenQueries)                                                                                                    \
    X(glDeleteQueries)                                                                                                 \
    X(glBeginQuery)                                                                                                    \
    X(glEndQuery)                                                                                                      \
    X(glBindVertexArray)                                                                                               \
    X(glIsVertexArray)                                                                                                 \
    X(glDeleteVertexArrays)                                                                                            \
    X(glGenVertexArrays)                                                                                               \
    X(glBeginTransformFeedback)                                                                                        \
    X(glEndTransformFeedback)                                                                                          \
    X(glTransformFeedbackVaryings)                                                                                     \
    X(glBindTransformFeedback)                                                                                         \
    X(glDeleteTransformFeedbacks)                                                                                      \
    X(glGenTransformFeedbacks)                                                                                         \
    X(glTexImage3D)                                                                                                    \
    X(glTexSubImage3D)                                                                                                 \
    X(glCompressedTexSubImage3D)                                                                                       \
    X(glTexStorage2D)                                                                                                  \
    X(glTexStorage3D)                                                                                                  \
    X(glBlitFramebuffer)                                                                                               \
    X(glRenderbufferStorageMultisample)                                                                                \
    X(glGetStringi)                                                                                                    \
    X(glGetIntegeri_v)                                                                                                 \
    X(glMapBufferRange)                                                                                                \
    X(glUnmapBuffer)                                                                                                   \
    X(glFlushMappedBufferRange)                                                                                        \
    X(glInvalidateFramebuffer)                                                                                         \
    X(glDrawArraysInstanced)                                                                                           \
    X(glDrawElementsInstanced)                                                                                         \
    X(glVertexAttribDivisor)                                                                                           \
    X(glCopyBufferSubData)                                                                                             \
    X(glDrawBuffers)                                                                                                   \
    X(glReadBuffer)                                                                                                    \
    X(glFramebufferTextureLayer)                                                                                       \
    X(glFramebufferTexture)                                                                                            \
    X(glBindBufferBase)                                                                                                \
    X(glBindBufferRange)                                                                                               \
    X(glGetActiveUniformsiv)                                                                                           \
    X(glGetUniformBlockIndex)                                                                                          \
    X(glGetUniformIndices)                                                                                             \
    X(glGetActiveUniformBlockiv)                                                                                       \
    X(glGetActiveUniformBlockName)                                                                                     \
    X(glUniformBlockBinding)                                                                                           \
    X(glVertexAttribIPointer)                                                                                          \
    X(glGetProgramBinary)                                                                                              \
    X(glProgramBinary)                                                                                                 \
    X(glProgramParameteri)                                                                                             \
    X(glGenSamplers)                                                                                                   \
    X(glDeleteSamplers)                                                                                                \
    X(glBindSampler)                                                                                                   \
    X(glSamplerParameteri)                                                                                             \
    X(glGetInternalformativ)                                                                                           \
    X(glFenceSync)                                                                                                     \
    X(glClientWaitSync)                                                                                                \
    X(glDeleteSync)                                                                                                    \
    X(glProgramUniform1fv)                                                                                             \
    X(glProgramUniform1iv)                                                                                             \
    X(glProgramUniform2fv)                                                                                             \
    X(glProgramUniform2iv)                                                                                             \
    X(glProgramUniform3fv)                                                                                             \
    X(glProgramUniform3iv)                                                                                             \
    X(glProgramUniform4fv)                                                                                             \
    X(glProgramUniform4iv)                                                                                             \
    X(glProgramUniformMatrix2fv)                                                                                       \
    X(glProgramUniformMatrix3fv)                                                                                       \
    X(glProgramUniformMatrix4fv)                                                                                       \
    X(glProgramUniformMatrix2x3fv)                                                                                     \
    X(glProgramUniformMatrix3x2fv)                                                                                     \
    X(glProgramUniformMatrix2x4fv)                                                                                     \
    X(glProgramUniformMatrix4x2fv)                                                                                     \
    X(glProgramUniformMatrix3x4fv)                                                                                     \
    X(glProgramUniformMatrix4x3fv)                                                                                     \
    X(glProgramUniform1uiv)                                                                                            \
    X(glProgramUniform2uiv)                                                                                            \
    X(glProgramUniform3uiv)                                                                                            \
    X(glProgramUniform4uiv)                                                                                            \
    X(glBindImageTexture)                                                                                              \
    X(glDispatchCompute)                                                                                               \
    X(glDispatchComputeIndirect)                                                                                       \
    X(glGetProgramInterfaceiv)                                                                                         \
    X(glGetProgramResourceName)                                                                                        \
    X(glGetProgramResourceiv)                                                                                          \
    X(glDrawArraysIndirect)                                                                                            \
    X(glDrawElementsIndirect)                                                                                          \
    X(glMemoryBarrier)                                                                                                 \
    X(glPatchParameteri)                                                                                               \
    X(glCopyImageSubData)                                                                                              \
    X(glTexStorage3DMultisample)                                                                                       \
    X(glDrawElementsBaseVertex)                                                                                        \
    X(glDrawElementsInstancedBaseVertex)                                                                               \
    X(glBlendFuncSeparatei)                                                                                            \
    X(glBlendEquationi)                                                                                                \
    X(glBlendEquationSeparatei)                                                                                        \
    X(glColorMaski)                                                                                                    \
    X(glBlendBarrier)                                                                                                  \
    T(glGetQueryObjectui64v, glsig::GetQueryObjectui64v)                                                               \
    T(glDrawBuffer, glsig::DrawBuffer)                                                                                 \
    T(glPolygonMode, glsig::PolygonMode)                                                                               \
    T(glClearDepth, glsig::ClearDepth)                                                                                 \
    T(glGetTextureParameteriv, glsig::GetTextureParameteriv)                                                           \
    T(glGetTextureLevelParameteriv, glsig::GetTextureLevelParameteriv)                                                 \
    T(glFramebufferTexture2DMultisampleEXT, glsig::FramebufferTexture2DMultisample)                                    \
    T(glResolveMultisampleFramebufferAPPLE, glsig::ResolveMultisampleFramebuffer)                                      \
    X(glDebugMessageControl)                                                                                           \
    X(glDebugMessageCallback)                                                                                          \
    X(glDebugMessageInsert)                                                                                            \
    X(glObjectLabel)                                                                                                   \
    X(glGetObjectLabel)                                                                                                \
    X(glPushDebugGroup)                                                                                                \
    X(glPopDebugGroup)                                                                                                 \
    T(glPushGroupMarkerEXT, glsig::PushGroupMarker)                                                                    \
    T(glPopGroupMarkerEXT, glsig::PopGroupMarker)                                                                      \
    T(glLabelObjectEXT, glsig::LabelObject)                                                                            \
    T(glGetObjectLabelEXT, glsig::GetObjectLabelEXT)                                                                   \
    X(glTexBuffer)                                                                                                     \
    T(glTextureView, glsig::TextureView)                                                                               \
    T(glMapBufferOES, glsig::MapBuffer)                                                                                \
    T(glEGLImageTargetTexture2DOES, glsig::EGLImageTargetTexture2D)                                                    \
    T(glTexPageCommitment, glsig::TexPageCommitment)                                                                   \
    T(glFramebufferTextureMultiviewOVR, glsig::FramebufferTextureMultiview)                                            \
    T(glFramebufferTextureMultisampleMultiviewOVR, glsig::FramebufferTextureMultisampleMultiview)                      \
    X(glTexStorage2DMultisample)

// A plain set of pointers with no ownership, so copying the struct copies the whole table:
// GLCallCounter keeps such a copy, puts forwarders into the live slots and assigns the copy back
// at the end. An optional entry point has to be tested for null before the call. A filled slot is
// still no proof of support, because a lookup such as eglGetProcAddress may return an address for
// a function the current context does not offer; the version or extension decides that.
struct GLFunctionsGLES
{
// Takes the slot's type from the header's own prototype, so X(glViewport) gives a pointer to a
// function of two GLint and two GLsizei. The leading :: is needed because the member has the same
// name as the function and must not be found in its place. decltype does not evaluate its operand,
// so the function is not referenced and need not exist at link time. A name the headers do not
// declare fails to compile here and belongs under T.
#define KOLVI_GLES_SLOT_X(name) decltype(&::name) name = nullptr;
// Uses the given type as it stands, so T(glClearDepth, glsig::ClearDepth) becomes a
// glsig::ClearDepth member named glClearDepth. Nothing compares that type with the real function,
// so a wrong typedef compiles and goes wrong only when the slot is called. The type has to be an
// ordinary function pointer, because the tests' Thunk takes it apart into a return type and
// parameters to build its forwarder.
#define KOLVI_GLES_SLOT_T(name, type) type name = nullptr;
    // Expands to one member per entry, in list order; each expansion brings its own semicolon, so
    // none follows here. A name listed twice fails to compile as a duplicate member. The tests
    // number their slots by expanding the same list, so their indices, names and counters stay in
    // step with it when entries are added or moved. Each slot starts as null, so a table that has
    // not been filled yet reads as having no entry points at all.
    KOLVI_GLES_ENTRY_POINTS(KOLVI_GLES_SLOT_X, KOLVI_GLES_SLOT_T)
#undef KOLVI_GLES_SLOT_X
#undef KOLVI_GLES_SLOT_T
};
