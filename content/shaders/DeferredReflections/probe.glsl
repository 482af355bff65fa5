#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_WorldToCamera;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
out highp vec4 vs_CLIP;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_CLIP = gl_Position;
    // The full-screen quad carries each corner's world position (just past the near plane)
    // in its normal.
    vs_RAY = (kolvi_WorldToCamera * vec4(in_NORMAL0, 1.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
// One reflection probe (or the scene's default reflection) over the geometry buffer: the
// probe's cube along the view ray reflected about each pixel's normal, times its specular
// colour, with the probe's weight in alpha (1 inside its box).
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
    bool inside = all(greaterThanEqual(world, kolvi_SpecCube0_BoxMin.xyz)) &&
                  all(lessThanEqual(world, kolvi_SpecCube0_BoxMax.xyz));
    SV_Target0 = vec4(probe * specular.rgb, inside ? 1.0 : 0.0);
}
#endif
