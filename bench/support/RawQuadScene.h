#pragma once
// Benchmarks only: the raw-GL reference of a player frame. Textured quads drawn with raw GL
// into a framebuffer of the player's screen size, one draw call each per-draw matrix (the
// player's unlit texture shader text and vertex layout, set up once); a frame is a clear, the
// draws and a flush, as a present. Each draw binds its texture (one of `textures` 32 x 32
// textures in turn) and draws `quadsPerDraw` quads, as a batch of UI quads does; or, given a
// picture for each draw, a texture of that picture's size and kind, its own number of quads and
// its blending, switched on and off between draws as the pictures change.
#include "bench/support/SideBySide.h"
#include "bench/support/SoftwareRasteriser.h"
#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace benchsupport
{
    // What one draw shows: its texture's size and kind, how many quads it draws and whether it
    // blends over what is drawn before it.
    struct RawQuadPicture
    {
        int width = 32, height = 32;
        bool singleChannel = false;
        // 0: the setup's quadsPerDraw.
        int quads = 0;
        bool blended = false;

        bool SameTexture(const RawQuadPicture& o) const
        {
            return width == o.width && height == o.height && singleChannel == o.singleChannel;
        }
    };

    // Column-major 4x4 matrices as GL takes them.
    struct RawQuadSceneSetup
    {
        int width = 0;
        int height = 0;
        float viewProjection[16] = {};
        // 16 floats a draw.
        std::vector<float> objectToWorld;
        int quadsPerDraw = 1;
        int textures = 1;
        // Frames the rasteriser may have in hand before the reference waits for them all, as
        // the player's present does on the software rasteriser (a finish after every third
        // frame's flush), by default the present's own limit; 0 waits only at the end of a run
        // of frames.
        int maxFramesInFlight = eagl::Context::kMaxFramesInFlight;
        // One a draw, in the draws' order (or none: `textures` and `quadsPerDraw` serve).
        std::vector<RawQuadPicture> pictures;
        // The samples a pixel asked of the driver, as the player asks them for its screen from the
        // quality level's anti-aliasing (1: none). Above 1 the frame draws into multisampled
        // buffers resolved into a plain one at its end, as the player's present resolves its screen.
        int samples = 1;
    };

    class RawQuadScene
    {
      public:
        explicit RawQuadScene(const RawQuadSceneSetup& setup)
            : m_Draws(int(setup.objectToWorld.size() / 16)),
              m_QuadsPerDraw(setup.quadsPerDraw > 0 ? setup.quadsPerDraw : 1),
              m_MaxFramesInFlight(setup.maxFramesInFlight), m_Width(setup.width), m_Height(setup.height),
              m_Matrices(setup.objectToWorld)
        {
            kolvi::bench::UseSoftwareRasteriser();
            eagl::UseSurfacelessDisplay();
            m_Context = eagl::Context::Create(eagl::API::GLES3);
            if (!m_Context || !eagl::Context::SetCurrent(m_Context.get()))
                return;
            const GLsizei samples = GLsizei(setup.samples > 1 ? setup.samples : 0);
            glGenRenderbuffers(1, &m_Color);
            glBindRenderbuffer(GL_RENDERBUFFER, m_Color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, setup.width, setup.height);
            glGenRenderbuffers(1, &m_Depth);
            glBindRenderbuffer(GL_RENDERBUFFER, m_Depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, setup.width, setup.height);
            if (samples > 0)
            {
                glGenRenderbuffers(1, &m_Resolved);
                glBindRenderbuffer(GL_RENDERBUFFER, m_Resolved);
                glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, setup.width, setup.height);
                glGenFramebuffers(1, &m_ResolveFramebuffer);
                glBindFramebuffer(GL_FRAMEBUFFER, m_ResolveFramebuffer);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Resolved);
            }
            glGenFramebuffers(1, &m_Framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Depth);
            glViewport(0, 0, setup.width, setup.height);

            m_Program = glCreateProgram();
            m_Vs = Compile(GL_VERTEX_SHADER, kVertexShader);
            m_Fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
            glAttachShader(m_Program, m_Vs);
            glAttachShader(m_Program, m_Fs);
            glBindAttribLocation(m_Program, 0, "in_POSITION0");
            glBindAttribLocation(m_Program, 1, "in_TEXCOORD0");
            glLinkProgram(m_Program);
            glUseProgram(m_Program);
            glUniformMatrix4fv(glGetUniformLocation(m_Program, "kolvi_MatrixVP"), 1, GL_FALSE, setup.viewProjection);
            glUniform4f(glGetUniformLocation(m_Program, "_MainTex_ST"), 1, 1, 0, 0);
            glUniform4f(glGetUniformLocation(m_Program, "_Color"), 1, 1, 1, 1);
            glUniform1i(glGetUniformLocation(m_Program, "_MainTex"), 0);
            m_ObjectToWorld = glGetUniformLocation(m_Program, "kolvi_ObjectToWorld");

            // The textures: one for each kind of picture (the draws showing it share it), or
            // `textures` of 32 x 32.
            std::vector<RawQuadPicture> kinds;
            for (const RawQuadPicture& p : setup.pictures)
            {
                size_t kind = 0;
                while (kind < kinds.size() && !kinds[kind].SameTexture(p))
                    ++kind;
                if (kind == kinds.size())
                    kinds.push_back(p);
                m_DrawTexture.push_back(kind);
                m_DrawQuads.push_back(p.quads > 0 ? p.quads : m_QuadsPerDraw);
                m_DrawBlended.push_back(p.blended);
            }
            if (kinds.empty())
                kinds.assign(size_t(setup.textures > 0 ? setup.textures : 1), RawQuadPicture{});
            m_Textures.assign(kinds.size(), 0);
            glGenTextures(GLsizei(m_Textures.size()), m_Textures.data());
            for (size_t t = 0; t < m_Textures.size(); ++t)
            {
                const int w = kinds[t].width, h = kinds[t].height, channels = kinds[t].singleChannel ? 1 : 4;
                std::vector<unsigned char> texels(size_t(w) * size_t(h) * size_t(channels));
                for (size_t i = 0; i < texels.size(); ++i)
                    texels[i] = (unsigned char)((i * 7 + t * 40) % 256);
                glBindTexture(GL_TEXTURE_2D, m_Textures[t]);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                if (channels == 1)
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
                else
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            }
            // The unit quad, repeated side by side across it for a batch of several: a run of
            // indices for each number of quads a draw takes, each run covering the whole quad.
            std::vector<float> vertices;
            std::vector<unsigned short> indices;
            std::vector<int> counts = {m_QuadsPerDraw};
            for (int q : m_DrawQuads)
                if (std::find(counts.begin(), counts.end(), q) == counts.end())
                    counts.push_back(q);
            std::vector<size_t> firstIndex;
            for (int count : counts)
            {
                firstIndex.push_back(indices.size());
                const float side = 1.0f / float(count);
                for (int q = 0; q < count; ++q)
                {
                    const float x0 = -0.5f + side * float(q), x1 = x0 + side;
                    const float quad[20] = {x0, -0.5f, 0, 0, 0, x1, -0.5f, 0, 1, 0,
                                            x0, 0.5f,  0, 0, 1, x1, 0.5f,  0, 1, 1};
                    const unsigned short base = (unsigned short)(vertices.size() / 5);
                    vertices.insert(vertices.end(), quad, quad + 20);
                    const unsigned short corners[6] = {0, 2, 1, 2, 3, 1};
                    for (unsigned short c : corners)
                        indices.push_back((unsigned short)(base + c));
                }
            }
            for (int q : m_DrawQuads)
                m_DrawFirstIndex.push_back(
                    firstIndex[size_t(std::find(counts.begin(), counts.end(), q) - counts.begin())]);
            glGenBuffers(2, m_Buffers);
            glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned short)), indices.data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            // The quad's triangles wind clockwise on screen, the engine's front faces.
            glFrontFace(GL_CW);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            m_Ready = true;
        }

        ~RawQuadScene()
        {
            if (!m_Ready || !MakeCurrent())
                return;
            glDeleteBuffers(2, m_Buffers);
            glDeleteTextures(GLsizei(m_Textures.size()), m_Textures.data());
            glDeleteProgram(m_Program);
            glDeleteShader(m_Vs);
            glDeleteShader(m_Fs);
            GLuint rb[3] = {m_Color, m_Depth, m_Resolved};
            glDeleteRenderbuffers(3, rb);
            GLuint fb[2] = {m_Framebuffer, m_ResolveFramebuffer};
            glDeleteFramebuffers(2, fb);
            eagl::Context::SetCurrent(nullptr);
        }
        RawQuadScene(const RawQuadScene&) = delete;
        RawQuadScene& operator=(const RawQuadScene&) = delete;

        bool Ready() const { return m_Ready; }

        // `frames` frames, then waits for the rasteriser.
        void DrawFrames(int frames)
        {
            // Two scenes side by side each draw in their own context: in the one made last,
            // the first one's draws named another context's buffers and textures and failed,
            // costing next to nothing.
            if (!MakeCurrent())
                return;
            const GLsizei indexCount = GLsizei(m_QuadsPerDraw * 6);
            for (int frame = 0; frame < frames; ++frame)
            {
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                bool blending = false;
                for (int i = 0; i < m_Draws; ++i)
                {
                    const size_t d = size_t(i);
                    if (d < m_DrawTexture.size())
                    {
                        // Another picture's texture or blending only where it changes, as the
                        // engine's device changes its state.
                        if (d == 0 || m_DrawTexture[d] != m_DrawTexture[d - 1])
                            glBindTexture(GL_TEXTURE_2D, m_Textures[m_DrawTexture[d]]);
                        if (m_DrawBlended[d] != blending)
                        {
                            blending = m_DrawBlended[d];
                            (blending ? glEnable : glDisable)(GL_BLEND);
                        }
                    }
                    else if (m_Textures.size() > 1)
                        glBindTexture(GL_TEXTURE_2D, m_Textures[d % m_Textures.size()]);
                    glUniformMatrix4fv(m_ObjectToWorld, 1, GL_FALSE, &m_Matrices[d * 16]);
                    if (d < m_DrawQuads.size())
                        glDrawElements(GL_TRIANGLES, GLsizei(m_DrawQuads[d] * 6), GL_UNSIGNED_SHORT,
                                       reinterpret_cast<const void*>(m_DrawFirstIndex[d] * sizeof(unsigned short)));
                    else
                        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
                }
                if (blending)
                    glDisable(GL_BLEND);
                if (m_ResolveFramebuffer != 0)
                {
                    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ResolveFramebuffer);
                    glBlitFramebuffer(0, 0, m_Width, m_Height, 0, 0, m_Width, m_Height, GL_COLOR_BUFFER_BIT,
                                      GL_NEAREST);
                    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
                }
                glFlush();
                if (m_MaxFramesInFlight > 0 && ++m_UnfinishedFrames > m_MaxFramesInFlight)
                {
                    glFinish();
                    m_UnfinishedFrames = 0;
                }
            }
            glFinish();
            m_UnfinishedFrames = 0;
        }

        // Main-thread processor time per frame of `frames` frames after ten untimed ones (as
        // the player's figures leave out its first ten).
        double CpuMsPerFrame(int frames)
        {
            DrawFrames(10);
            const double start = ThreadCpuMs();
            DrawFrames(frames);
            return (ThreadCpuMs() - start) / double(frames > 0 ? frames : 1);
        }

      private:
        bool MakeCurrent() const
        {
            return eagl::Context::Current() == m_Context.get() || eagl::Context::SetCurrent(m_Context.get());
        }

        static constexpr const char* kVertexShader =
            "#version 300 es\n"
            "uniform highp mat4 kolvi_ObjectToWorld;\n"
            "uniform highp mat4 kolvi_MatrixVP;\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec2 in_TEXCOORD0;\n"
            "uniform highp vec4 _MainTex_ST;\n"
            "out highp vec2 vs_TEXCOORD0;\n"
            "void main() {\n"
            "  gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
            "  vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
            "}\n";
        static constexpr const char* kFragmentShader =
            "#version 300 es\n"
            "precision mediump float;\n"
            "uniform mediump sampler2D _MainTex;\n"
            "uniform mediump vec4 _Color;\n"
            "in highp vec2 vs_TEXCOORD0;\n"
            "layout(location = 0) out mediump vec4 SV_Target0;\n"
            "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Color; }\n";

        static GLuint Compile(GLenum kind, const char* text)
        {
            GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            return shader;
        }

        int m_Draws;
        int m_QuadsPerDraw;
        int m_MaxFramesInFlight;
        int m_UnfinishedFrames = 0;
        GLint m_Width, m_Height;
        std::vector<float> m_Matrices;
        bool m_Ready = false;
        std::unique_ptr<eagl::Context> m_Context;
        GLuint m_Color = 0, m_Depth = 0, m_Framebuffer = 0, m_Program = 0, m_Vs = 0, m_Fs = 0;
        GLuint m_Resolved = 0, m_ResolveFramebuffer = 0;
        std::vector<GLuint> m_Textures;
        // For each draw given a picture: its texture's index, its quads, its blending.
        std::vector<size_t> m_DrawTexture;
        std::vector<int> m_DrawQuads;
        std::vector<size_t> m_DrawFirstIndex;
        std::vector<bool> m_DrawBlended;
        GLuint m_Buffers[2] = {0, 0};
        GLint m_ObjectToWorld = -1;
    };
} // namespace benchsupport
