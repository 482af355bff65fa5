#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec2 in_TEXCOORD0;
varying highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 100
// OpenGL ES 2 has no texture sizes in the shader: every pass copies, and the combine adds the
// blurred copy as the other devices do.
precision mediump float;
uniform sampler2D _MainTex;
uniform sampler2D _GlowBlurred;
uniform highp vec4 _GlowParameter;
varying highp vec2 vs_TEXCOORD0;
void main()
{
#if defined(GLOW_COMBINE)
    gl_FragColor = texture2D(_MainTex, vs_TEXCOORD0) + texture2D(_GlowBlurred, vs_TEXCOORD0) * _GlowParameter.w;
#else
    gl_FragColor = texture2D(_MainTex, vs_TEXCOORD0);
#endif
}
#endif
