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
flat out highp int vs_EYE;
#else
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_WorldToCamera;
#endif
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
out highp vec4 vs_CLIP;
void main()
{
    highp vec4 position = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    // A full-screen quad carries each corner's world position (just past the near plane) in
    // its normal; a probe's box is drawn in the world.
    highp vec3 world = _LightAsQuad > 0.5 ? in_NORMAL0 : position.xyz;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    int eye = kolvi_StereoEyeIndex.x;
    vs_EYE = eye;
    gl_Position = kolvi_StereoMatrixVP[eye] * position;
    // The eye's camera space is its view's, z pointing back: the ray's z points forward.
    vs_RAY = (kolvi_StereoWorldToCamera[eye] * vec4(world, 1.0)).xyz * vec3(1.0, 1.0, -1.0);
#else
    gl_Position = kolvi_MatrixVP * position;
    vs_RAY = (kolvi_WorldToCamera * vec4(world, 1.0)).xyz;
#endif
    vs_CLIP = gl_Position;
}
#endif
#ifdef FRAGMENT
#version 300 es
// One reflection probe (or the scene's default reflection) over the geometry buffer: the
// probe's cube along the view ray reflected about each pixel's normal, times its specular
// colour, with the probe's weight in alpha: 1 inside its box, falling to 0 at its blend
// distance beyond it.
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ZBufferParams;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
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
flat in highp int vs_EYE;
#else
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp mat4 kolvi_CameraToWorld;
#endif
uniform mediump samplerCube kolvi_SpecCube0;
uniform mediump vec4 kolvi_SpecCube0_HDR;
uniform highp vec4 kolvi_SpecCube0_BoxMax;
uniform highp vec4 kolvi_SpecCube0_BoxMin;
uniform highp vec4 kolvi_SpecCube0_ProbePosition;
uniform highp vec4 kolvi_SpecCube1_ProbePosition;
in highp vec3 vs_RAY;
in highp vec4 vs_CLIP;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    // The geometry buffers are the double-wide target's size: the pixel's own texel, in
    // whichever eye's half it lies.
    highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraDepthTexture, 0));
#else
    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;
#endif
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec3 view = vs_RAY * ((1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w)) / vs_RAY.z);
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    highp vec3 world = (kolvi_StereoCameraToWorld[vs_EYE] * vec4(view * vec3(1.0, 1.0, -1.0), 1.0)).xyz;
    highp vec3 eyePosition = kolvi_StereoWorldSpaceCameraPos[vs_EYE].xyz;
#else
    highp vec3 world = (kolvi_CameraToWorld * vec4(view, 1.0)).xyz;
    highp vec3 eyePosition = _WorldSpaceCameraPos.xyz;
#endif
    mediump vec4 specular = texture(_CameraGBufferTexture1, uv);
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    highp vec3 ray = reflect(normalize(world - eyePosition), n);
    if (kolvi_SpecCube0_ProbePosition.w > 0.0)
    {
        // Box projection: from the probe to where the ray leaves its box.
        highp vec3 far = max((kolvi_SpecCube0_BoxMax.xyz - world) / ray, (kolvi_SpecCube0_BoxMin.xyz - world) / ray);
        ray = world + ray * min(min(far.x, far.y), far.z) - kolvi_SpecCube0_ProbePosition.xyz;
    }
    mediump vec3 probe = textureLod(kolvi_SpecCube0, ray, (1.0 - specular.a) * 6.0).rgb * kolvi_SpecCube0_HDR.x;
    highp vec3 outside = max(max(kolvi_SpecCube0_BoxMin.xyz - world, world - kolvi_SpecCube0_BoxMax.xyz), 0.0);
    highp float past = max(outside.x, max(outside.y, outside.z));
    highp float blend = kolvi_SpecCube1_ProbePosition.w;
    mediump float weight = blend > 0.0 ? 1.0 - clamp(past / blend, 0.0, 1.0) : (past > 0.0 ? 0.0 : 1.0);
    SV_Target0 = vec4(probe * specular.rgb, weight);
}
#endif
