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
// Instanced mesh particles: each copy's record, the rows of its mesh-to-world matrix, its
// sheet tile (scale, offset of the mesh's UVs) and its colour.
#ifdef KOLVI_VERTEX_STRUCTURED_BUFFERS
// Where vertex programs read storage buffers, the records of all the renderer's copies are
// one buffer, 17 words each as the instance stream lays them out (the colour's red in the
// lowest byte of the last), the mesh drawn taking those from kolvi_BaseInstanceID on.
layout(std430, binding = 0) readonly buffer kolvi_ParticleInstanceData { highp uint _ParticleInstanceWords[]; };
uniform highp float kolvi_BaseInstanceID;
// Words of one copy: its 17, then the renderer's custom stream record, if any.
uniform highp float _ParticleInstanceStride;
highp vec4 InstanceWords(highp int at)
{
    return uintBitsToFloat(uvec4(_ParticleInstanceWords[at], _ParticleInstanceWords[at + 1],
                                 _ParticleInstanceWords[at + 2], _ParticleInstanceWords[at + 3]));
}
#else
// Otherwise in the instance stream, which advances once per copy.
in highp vec4 in_TEXCOORD4;
in highp vec4 in_TEXCOORD5;
in highp vec4 in_TEXCOORD6;
in highp vec4 in_TEXCOORD7;
in mediump vec4 in_TEXCOORD3;
#endif
#endif
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
#ifdef KOLVI_PARTICLE_INSTANCING
#ifdef KOLVI_VERTEX_STRUCTURED_BUFFERS
    highp int record = (int(kolvi_BaseInstanceID) + gl_InstanceID) * int(_ParticleInstanceStride + 0.5);
    highp vec4 row0 = InstanceWords(record);
    highp vec4 row1 = InstanceWords(record + 4);
    highp vec4 row2 = InstanceWords(record + 8);
    highp vec4 tile = InstanceWords(record + 12);
    mediump vec4 tint = unpackUnorm4x8(_ParticleInstanceWords[record + 16]);
#else
    highp vec4 row0 = in_TEXCOORD4;
    highp vec4 row1 = in_TEXCOORD5;
    highp vec4 row2 = in_TEXCOORD6;
    highp vec4 tile = in_TEXCOORD7;
    mediump vec4 tint = in_TEXCOORD3;
#endif
    highp vec4 p = vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * vec4(dot(row0, p), dot(row1, p), dot(row2, p), 1.0);
    vs_COLOR0 = in_COLOR0 * tint;
    highp vec2 uv = in_TEXCOORD0 * tile.xy + tile.zw;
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
