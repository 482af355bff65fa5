#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec3 in_TEXCOORD0;
varying highp vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
// OpenGL ES 2 fragment shaders cannot pick a level or loop freely: the level the sampler
// chooses is taken, unblurred.
uniform mediump samplerCube _MainTex;
varying highp vec3 vs_TEXCOORD0;
void main()
{
    gl_FragColor = textureCube(_MainTex, vs_TEXCOORD0);
}
#endif
