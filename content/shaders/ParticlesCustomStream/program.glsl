#ifdef VERTEX
#version 300 es
// Particles drawn with custom vertex streams, coloured by the first three floats of their
// stream record (the custom-data module's first vector, when it leads the list): baked
// vertices carry the record in their first texture coordinate channel after the position
// and any normal, tangent and colour.
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
#ifdef KOLVI_PARTICLE_INSTANCING
#ifdef KOLVI_VERTEX_STRUCTURED_BUFFERS
// Instanced mesh particles: each copy's 17 words (the rows of its mesh-to-world matrix, its
// sheet tile and its colour), then its stream record, _ParticleInstanceStride words in all.
layout(std430, binding = 0) readonly buffer kolvi_ParticleInstanceData { highp uint _ParticleInstanceWords[]; };
uniform highp float kolvi_BaseInstanceID;
uniform highp float _ParticleInstanceStride;
highp vec4 InstanceWords(highp int at)
{
    return uintBitsToFloat(uvec4(_ParticleInstanceWords[at], _ParticleInstanceWords[at + 1],
                                 _ParticleInstanceWords[at + 2], _ParticleInstanceWords[at + 3]));
}
#else
// The instance stream carries no stream record: such particles are baked instead.
in highp vec4 in_TEXCOORD4;
in highp vec4 in_TEXCOORD5;
in highp vec4 in_TEXCOORD6;
#endif
#endif
out mediump vec4 vs_COLOR0;
void main()
{
#ifdef KOLVI_PARTICLE_INSTANCING
#ifdef KOLVI_VERTEX_STRUCTURED_BUFFERS
    highp int record = (int(kolvi_BaseInstanceID) + gl_InstanceID) * int(_ParticleInstanceStride + 0.5);
    highp vec4 row0 = InstanceWords(record);
    highp vec4 row1 = InstanceWords(record + 4);
    highp vec4 row2 = InstanceWords(record + 8);
    highp vec4 streams = InstanceWords(record + 17);
#else
    highp vec4 row0 = in_TEXCOORD4;
    highp vec4 row1 = in_TEXCOORD5;
    highp vec4 row2 = in_TEXCOORD6;
    highp vec4 streams = in_TEXCOORD0;
#endif
    highp vec4 p = vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * vec4(dot(row0, p), dot(row1, p), dot(row2, p), 1.0);
#else
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    highp vec4 streams = in_TEXCOORD0;
#endif
    vs_COLOR0 = vec4(streams.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
