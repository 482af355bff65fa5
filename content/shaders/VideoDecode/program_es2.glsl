#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec2 in_TEXCOORD0;
varying highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x, 1.0 - in_TEXCOORD0.y);
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
// GLES 2 form of the video decode passes (see program.glsl), one define per pass (KOLVI_VIDEO_PASS_n). Decoded planes are
// uploaded with their top row first, so every pass samples v upside down and the result
// has its bottom row at v = 0, as every texture of the engine. YCbCr is BT.601 limited
// range in the same 1/64 steps as the CPU conversion, so the two agree to a step.
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _SecondTex;
uniform mediump sampler2D _ThirdTex;
varying highp vec2 vs_TEXCOORD0;
vec3 Limited(float y, float cb, float cr)
{
    float c = (74.0 / 64.0) * (y * 255.0 - 16.0);
    float d = cb * 255.0 - 128.0;
    float e = cr * 255.0 - 128.0;
    vec3 rgb = vec3(c + (102.0 / 64.0) * e, c - (25.0 / 64.0) * d - (52.0 / 64.0) * e, c + (127.0 / 64.0) * d);
    return clamp(rgb / 255.0, 0.0, 1.0);
}
vec3 Full(float y, float cb, float cr)
{
    return clamp(vec3(y + 1.402 * (cr - 0.5), y - 0.344136 * (cb - 0.5) - 0.714136 * (cr - 0.5),
                      y + 1.772 * (cb - 0.5)), 0.0, 1.0);
}
vec3 ToOutputSpace(vec3 c)
{
#ifdef KOLVI_VIDEO_LINEAR
    return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878);
#else
    return c;
#endif
}
void main()
{
    vec2 uv = vs_TEXCOORD0;
    vec4 result = vec4(0.0, 0.0, 0.0, 1.0);
#if defined(KOLVI_VIDEO_PASS_0)
    result.rgb = Limited(texture2D(_MainTex, uv).r, texture2D(_SecondTex, uv).r, texture2D(_ThirdTex, uv).r);
#elif defined(KOLVI_VIDEO_PASS_1) || defined(KOLVI_VIDEO_PASS_2)
    // The alpha picture sits to the right of the luma picture.
    vec2 colour = vec2(uv.x * 0.5, uv.y);
    float y = texture2D(_MainTex, colour).r;
    float cb = texture2D(_SecondTex, uv).r;
    float cr = texture2D(_ThirdTex, uv).r;
#if defined(KOLVI_VIDEO_PASS_1)
    result.rgb = Full(y, cb, cr);
#else
    result.rgb = Limited(y, cb, cr);
#endif
    result.a = texture2D(_MainTex, vec2(0.5 + uv.x * 0.5, uv.y)).r;
#elif defined(KOLVI_VIDEO_PASS_3)
    result = texture2D(_MainTex, uv);
#elif defined(KOLVI_VIDEO_PASS_4)
    result.rgb = texture2D(_MainTex, vec2(uv.x * 0.5, uv.y)).rgb;
    result.a = texture2D(_MainTex, vec2(0.5 + uv.x * 0.5, uv.y)).r;
#elif defined(KOLVI_VIDEO_PASS_5)
    vec2 c = texture2D(_SecondTex, uv).rg;
    result.rgb = Limited(texture2D(_MainTex, uv).r, c.x, c.y);
#elif defined(KOLVI_VIDEO_PASS_6)
    vec2 c = texture2D(_SecondTex, uv).rg;
    result.rgb = Limited(texture2D(_MainTex, vec2(uv.x * 0.5, uv.y)).r, c.x, c.y);
    result.a = texture2D(_MainTex, vec2(0.5 + uv.x * 0.5, uv.y)).r;
#endif
    gl_FragColor = vec4(ToOutputSpace(result.rgb), result.a);
}
#endif
