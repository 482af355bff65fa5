#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_WorldToCamera;
uniform highp vec4 _ProjectionParams;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec4 vs_NORMAL_DEPTH;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    // Camera space of that matrix has z forward; the normals towards the camera get +z.
    highp vec3 n = mat3(kolvi_WorldToCamera) * (mat3(kolvi_ObjectToWorld) * in_NORMAL0);
    vs_NORMAL_DEPTH = vec4(n * vec3(1.0, 1.0, -1.0), (kolvi_WorldToCamera * world).z * _ProjectionParams.w);
}
#endif
#ifdef FRAGMENT
#version 300 es
// The view-space normal projected onto two channels and the depth (0 at the camera, 1 at the
// far plane) in the other two.
precision highp float;
in highp vec4 vs_NORMAL_DEPTH;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    highp vec3 v = normalize(vs_NORMAL_DEPTH.xyz);
    highp vec2 normal = v.xy / (v.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 packedDepth = fract(vec2(1.0, 255.0) * vs_NORMAL_DEPTH.w);
    packedDepth.x -= packedDepth.y / 255.0;
    SV_Target0 = vec4(normal, packedDepth);
}
#endif
