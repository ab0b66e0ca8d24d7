// Four palette levels from the brightest channel; the draw colour takes no part.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D qb_BaseTexture;
uniform vec3 u_color1;
uniform vec3 u_color2;
uniform vec3 u_color3;
uniform vec3 u_color4;
void main() {
    vec4 t = texture2D(qb_BaseTexture, v_vTexcoord);
    float intensity = max(t.r, max(t.g, t.b));
    vec3 c = u_color1;
    if (intensity > 0.25) c = u_color2;
    if (intensity > 0.495) c = u_color3;
    if (intensity > 0.93) c = u_color4;
    gl_FragColor = vec4(c / 255.0, t.a);
}
