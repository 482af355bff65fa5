#ifdef VERTEX
#version 320 es
// Both eyes' light buffers decoded in one instanced pass: each eye's quad (its corners in
// 0..1 through the eye's orthographic matrix) reads and writes that eye's slice.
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
out highp vec2 gs_TEXCOORD0;
flat out highp int gs_STEREO_EYE;
void main()
{
    int eye = gl_InstanceID & 1;
    gs_STEREO_EYE = eye;
    gl_Position = kolvi_StereoMatrixVP[eye] * vec4(in_POSITION0.xyz, 1.0);
    gs_TEXCOORD0 = in_POSITION0.xy;
}
#endif
#ifdef GEOMETRY
#version 320 es
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in highp vec2 gs_TEXCOORD0[];
flat in highp int gs_STEREO_EYE[];
out highp vec2 vs_TEXCOORD0;
flat out highp int vs_EYE;
void main()
{
    for (int i = 0; i < 3; ++i)
    {
        gl_Layer = gs_STEREO_EYE[0];
        gl_Position = gl_in[i].gl_Position;
        vs_TEXCOORD0 = gs_TEXCOORD0[i];
        vs_EYE = gs_STEREO_EYE[0];
        EmitVertex();
    }
    EndPrimitive();
}
#endif
#ifdef FRAGMENT
#version 320 es
precision highp float;
uniform highp sampler2DArray _LightBuffer;
in highp vec2 vs_TEXCOORD0;
flat in highp int vs_EYE;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(-log2(texture(_LightBuffer, vec3(vs_TEXCOORD0, float(vs_EYE))).rgb), 1.0);
}
#endif
