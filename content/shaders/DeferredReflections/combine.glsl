#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_ObjectToWorld;
in highp vec4 in_POSITION0;
out highp vec4 vs_CLIP;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_CLIP = gl_Position;
}
#endif
#ifdef FRAGMENT
#version 300 es
// The gathered reflections into the light buffer: as light in high dynamic range, as the
// 2^-light factor a low dynamic range buffer multiplies in.
precision highp float;
uniform mediump sampler2D _CameraReflectionsTexture;
in highp vec4 vs_CLIP;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    // Both eyes side by side: the reflections are the double-wide target's size, the quad
    // drawn in each eye's half.
    highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraReflectionsTexture, 0));
#else
    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;
#endif
    mediump vec3 reflection = texture(_CameraReflectionsTexture, uv).rgb;
#ifdef KOLVI_HDR
    SV_Target0 = vec4(reflection, 1.0);
#else
    SV_Target0 = vec4(exp2(-reflection), 1.0);
#endif
}
#endif
