#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_WorldToCamera;
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
out highp vec4 vs_CLIP;
void main()
{
    highp vec4 position = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * position;
    vs_CLIP = gl_Position;
    // A full-screen quad carries each corner's world position (just past the near plane) in
    // its normal; a probe's box is drawn in the world.
    highp vec3 world = _LightAsQuad > 0.5 ? in_NORMAL0 : position.xyz;
    vs_RAY = (kolvi_WorldToCamera * vec4(world, 1.0)).xyz;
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
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp mat4 kolvi_CameraToWorld;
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
    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec3 view = vs_RAY * ((1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w)) / vs_RAY.z);
    highp vec3 world = (kolvi_CameraToWorld * vec4(view, 1.0)).xyz;
    mediump vec4 specular = texture(_CameraGBufferTexture1, uv);
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    highp vec3 ray = reflect(normalize(world - _WorldSpaceCameraPos.xyz), n);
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
