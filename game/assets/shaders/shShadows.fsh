// A sprite's opaque texels in the dark shadow colour, with their own alpha.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D qb_BaseTexture;
void main() {
    vec4 texel = texture2D(qb_BaseTexture, v_vTexcoord);
    if (texel.a < 0.9) discard;
    gl_FragColor = vec4(7.0 / 255.0, 5.0 / 255.0, 21.0 / 255.0, texel.a);
}
