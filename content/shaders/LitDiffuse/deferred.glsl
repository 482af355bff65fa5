#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
// Both eyes in one pass, side by side: each eye's matrices from the stereo block, the
// eye's index from the device.
layout(std140) uniform KolviStereoGlobals
{
    highp mat4 kolvi_StereoMatrixP[2];
    highp mat4 kolvi_StereoMatrixV[2];
    highp mat4 kolvi_StereoMatrixInvV[2];
    highp mat4 kolvi_StereoMatrixVP[2];
    highp mat4 kolvi_StereoCameraProjection[2];
    highp mat4 kolvi_StereoCameraInvProjection[2];
    highp mat4 kolvi_StereoWorldToCamera[2];
    highp mat4 kolvi_StereoCameraToWorld[2];
    highp vec4 kolvi_StereoWorldSpaceCameraPos[2];
    highp vec4 kolvi_StereoScaleOffset[2];
};
layout(std140) uniform KolviStereoEyeIndex
{
    highp ivec4 kolvi_StereoEyeIndex;
};
#define kolvi_MatrixVP kolvi_StereoMatrixVP[kolvi_StereoEyeIndex.x]
#else
uniform highp mat4 kolvi_MatrixVP;
#endif
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump vec4 _Color;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
#ifdef KOLVI_MIRROR
uniform mediump float _Roughness;
#endif
in mediump vec3 vs_NORMAL0;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out mediump vec4 SV_Target2;
layout(location = 3) out mediump vec4 SV_Target3;
// The shadow-mask target, when the geometry buffer has it: the baked occlusion of the
// shadow-mask lights (the probes' for probe-lit objects, 1 for the others).
uniform mediump vec4 kolvi_ProbesOcclusion;
layout(location = 4) out mediump vec4 SV_Target4;
void main()
{
    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
#ifdef KOLVI_MIRROR
    // A mirror: no diffuse colour or ambient, its colour is the specular one that the
    // reflections multiply, its smoothness in alpha.
    SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
    SV_Target1 = vec4(_Color.rgb, 1.0 - _Roughness);
    ambient = vec3(0.0);
#else
    // Albedo and occlusion, specular (none), the normal packed into 0..1.
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
#endif
    SV_Target2 = vec4(n.xyz * 0.5 + 0.5, 1.0);
    // The light buffer starts with the ambient light; a low dynamic range buffer holds
    // 2^-light, which the lights multiply into and the final pass decodes.
#ifdef KOLVI_HDR
    // A high dynamic range light buffer (the camera's target) holds the light itself.
    SV_Target3 = vec4(_Color.rgb * ambient, 1.0);
#else
    SV_Target3 = vec4(exp2(-(_Color.rgb * ambient)), 1.0);
#endif
    SV_Target4 = kolvi_ProbesOcclusion;
}
#endif
