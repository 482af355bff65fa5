#ifdef VERTEX
#version 300 es
// Both eyes in one pass, side by side: the device draws each mesh once per eye, in the eye's
// viewport, with the eye's index in KolviStereoEyeIndex and both eyes' matrices in the
// stereo block.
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
layout(std140) uniform KolviStereoEyeIndex
{
    highp ivec4 kolvi_StereoEyeIndex;
};
in highp vec4 in_POSITION0;

void main()
{
    gl_Position = kolvi_StereoMatrixVP[kolvi_StereoEyeIndex.x] * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;

layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color;
}
#endif
