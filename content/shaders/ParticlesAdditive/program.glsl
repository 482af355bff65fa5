#ifdef VERTEX
#version 300 es
// Particle quads arrive in world space (drawn with the identity matrix) with the
// particle's colour and the corner's texture coordinates.
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp vec4 _MainTex_ST;
#ifdef KOLVI_PARTICLE_INSTANCING
// Instanced mesh particles: each copy's record in the instance stream, the rows of its
// mesh-to-world matrix, its sheet tile (scale, offset of the mesh's UVs) and its colour.
in highp vec4 in_TEXCOORD4;
in highp vec4 in_TEXCOORD5;
in highp vec4 in_TEXCOORD6;
in highp vec4 in_TEXCOORD7;
in mediump vec4 in_TEXCOORD3;
#endif
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
#ifdef KOLVI_PARTICLE_INSTANCING
    highp vec4 p = vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * vec4(dot(in_TEXCOORD4, p), dot(in_TEXCOORD5, p), dot(in_TEXCOORD6, p), 1.0);
    vs_COLOR0 = in_COLOR0 * in_TEXCOORD3;
    highp vec2 uv = in_TEXCOORD0 * in_TEXCOORD7.xy + in_TEXCOORD7.zw;
#else
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    highp vec2 uv = in_TEXCOORD0;
#endif
    vs_TEXCOORD0 = uv * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _TintColor;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0 * _TintColor * texture(_MainTex, vs_TEXCOORD0);
}
#endif
