#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // A Gaussian over the source level's texels around the direction, in the plane of its
    // face (a step of _Texel is one texel there); samples past the face's edge land on the
    // neighbouring face. A texel of this level covers two by two of the source's, so the
    // taps sit half a texel off its centre, on the source texels' centres: with point
    // sampling, taps on the texels' edges would lean to one side.
    highp vec3 a = abs(vs_TEXCOORD0);
    highp float major = max(a.x, max(a.y, a.z));
    highp vec3 d = vs_TEXCOORD0 / major;
    highp vec3 u = vec3(0.0, 0.0, 1.0);
    highp vec3 v = vec3(0.0, 1.0, 0.0);
    if (major == a.y)
    {
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 0.0, 1.0);
    }
    else if (major == a.z)
        u = vec3(1.0, 0.0, 0.0);
    highp float step = _Texel * _Scale;
    highp float radius = clamp(_Radius, 0.0, 3.0);
    highp float sigma = max(radius * 0.5, 0.5);
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (int i = -4; i <= 3; ++i)
        for (int j = -4; j <= 3; ++j)
        {
            highp vec2 offset = vec2(float(i), float(j)) + 0.5;
            if (abs(offset.x) > radius + 0.5 || abs(offset.y) > radius + 0.5)
                continue;
            highp float w = exp(-dot(offset, offset) / (2.0 * sigma * sigma));
            sum += w * textureLod(_MainTex, d + (offset.x * u + offset.y * v) * step, _Level);
            total += w;
        }
    SV_Target0 = sum / total;
}
#endif
