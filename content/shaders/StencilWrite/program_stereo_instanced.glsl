#ifdef VERTEX
#version 320 es
// Both eyes' volumes marked in one instanced pass into the slices of an array: even
// instances mark the left eye, odd ones the right.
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
flat out highp int gs_STEREO_EYE;
void main()
{
    int eye = gl_InstanceID & 1;
    gs_STEREO_EYE = eye;
    gl_Position = kolvi_StereoMatrixVP[eye] * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef GEOMETRY
#version 320 es
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
flat in highp int gs_STEREO_EYE[];
void main()
{
    for (int i = 0; i < 3; ++i)
    {
        gl_Layer = gs_STEREO_EYE[0];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
#endif
#ifdef FRAGMENT
#version 320 es
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
