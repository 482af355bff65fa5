#ifdef VERTEX
#version 320 es
// Both eyes' geometry buffers in one instanced pass into the slices of arrays: even
// instances draw the left eye, odd ones the right, and the geometry stage sends each
// triangle to its eye's slice.
uniform highp mat4 kolvi_ObjectToWorld;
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
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 gs_NORMAL0;
flat out highp int gs_STEREO_EYE;
void main()
{
    int eye = gl_InstanceID & 1;
    gs_STEREO_EYE = eye;
    gl_Position = kolvi_StereoMatrixVP[eye] * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    gs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef GEOMETRY
#version 320 es
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in mediump vec3 gs_NORMAL0[];
flat in highp int gs_STEREO_EYE[];
out mediump vec3 vs_NORMAL0;
void main()
{
    for (int i = 0; i < 3; ++i)
    {
        gl_Layer = gs_STEREO_EYE[0];
        gl_Position = gl_in[i].gl_Position;
        vs_NORMAL0 = gs_NORMAL0[i];
        EmitVertex();
    }
    EndPrimitive();
}
#endif
#ifdef FRAGMENT
#version 320 es
precision highp float;
uniform mediump vec4 _Color;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
in mediump vec3 vs_NORMAL0;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out mediump vec4 SV_Target2;
layout(location = 3) out mediump vec4 SV_Target3;
void main()
{
    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
    // Albedo and occlusion, specular (none), the normal packed into 0..1.
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(n.xyz * 0.5 + 0.5, 1.0);
#ifdef KOLVI_HDR
    SV_Target3 = vec4(_Color.rgb * ambient, 1.0);
#else
    // A low dynamic range light buffer holds 2^-light, which the lights multiply into.
    SV_Target3 = vec4(exp2(-(_Color.rgb * ambient)), 1.0);
#endif
}
#endif
