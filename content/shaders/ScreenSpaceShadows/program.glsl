#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec3 in_TEXCOORD1;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_TEXCOORD1;
void main()
{
    gl_Position = kolvi_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_TEXCOORD1;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 kolvi_OrthoParams;
uniform highp mat4 kolvi_CameraToWorld;
uniform highp mat4 kolvi_WorldToShadow0;
uniform highp mat4 kolvi_WorldToShadow1;
uniform highp mat4 kolvi_WorldToShadow2;
uniform highp mat4 kolvi_WorldToShadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kolvi_ShadowSplitSpheres0;
uniform highp vec4 kolvi_ShadowSplitSpheres1;
uniform highp vec4 kolvi_ShadowSplitSpheres2;
uniform highp vec4 kolvi_ShadowSplitSpheres3;
uniform highp vec4 kolvi_ShadowSplitSqRadii;
uniform highp vec4 kolvi_ShadowFadeCenterAndType;
uniform highp vec4 _LightShadowData;
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 SV_Target0;

// Index of the cascade holding the point, 4 when none does. Stable fit picks the first split
// sphere around the point, close fit the split whose depth range holds the view depth.
int CascadeOf(highp vec3 world, highp float viewDepth)
{
    if (kolvi_ShadowFadeCenterAndType.w > 0.5)
    {
        highp vec3 d0 = world - kolvi_ShadowSplitSpheres0.xyz;
        highp vec3 d1 = world - kolvi_ShadowSplitSpheres1.xyz;
        highp vec3 d2 = world - kolvi_ShadowSplitSpheres2.xyz;
        highp vec3 d3 = world - kolvi_ShadowSplitSpheres3.xyz;
        if (dot(d0, d0) < kolvi_ShadowSplitSqRadii.x)
            return 0;
        if (dot(d1, d1) < kolvi_ShadowSplitSqRadii.y)
            return 1;
        if (dot(d2, d2) < kolvi_ShadowSplitSqRadii.z)
            return 2;
        if (dot(d3, d3) < kolvi_ShadowSplitSqRadii.w)
            return 3;
        return 4;
    }
    for (int i = 0; i < 4; ++i)
        if (viewDepth >= _LightSplitsNear[i] && viewDepth < _LightSplitsFar[i])
            return i;
    return 4;
}

void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    // The rays reach the far plane: a perspective view scales them by the linear depth, an
    // orthographic one keeps x and y and moves z from near to far.
    highp vec3 view;
    if (kolvi_OrthoParams.w > 0.5)
        view = vec3(vs_TEXCOORD1.xy, mix(_ProjectionParams.y, _ProjectionParams.z, depth));
    else
        view = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));
    // The camera-to-world matrix takes points with z pointing forward, as the rays are.
    highp vec3 world = (kolvi_CameraToWorld * vec4(view, 1.0)).xyz;
    int cascade = CascadeOf(world, view.z);
    mediump float shadow = 1.0;
    if (cascade < 4)
    {
        highp mat4 toShadow = cascade == 0 ? kolvi_WorldToShadow0
                            : cascade == 1 ? kolvi_WorldToShadow1
                            : cascade == 2 ? kolvi_WorldToShadow2 : kolvi_WorldToShadow3;
        highp vec4 coord = toShadow * vec4(world, 1.0);
        highp vec3 p = coord.xyz / coord.w;
#ifdef SOFT_SHADOW_TAPS
        // Four filtered comparisons half a texel around the point soften the edge over about
        // three texels.
        highp vec2 t = 0.5 / vec2(textureSize(_ShadowMapTexture, 0));
        shadow = 0.25 * (texture(_ShadowMapTexture, p + vec3(-t.x, -t.y, 0.0)) +
                         texture(_ShadowMapTexture, p + vec3(t.x, -t.y, 0.0)) +
                         texture(_ShadowMapTexture, p + vec3(-t.x, t.y, 0.0)) +
                         texture(_ShadowMapTexture, p + vec3(t.x, t.y, 0.0)));
#else
        shadow = texture(_ShadowMapTexture, p);
#endif
        shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
    }
    highp float sphereDistance = distance(world, kolvi_ShadowFadeCenterAndType.xyz);
    highp float fadeDistance = mix(view.z, sphereDistance, kolvi_ShadowFadeCenterAndType.w);
    shadow = clamp(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
    SV_Target0 = vec4(shadow);
}
#endif
