// Clear texels take white with the largest alpha of their neighbours one and
// two steps away in the eight directions: a white border two texels wide.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D qb_BaseTexture;
void main() {
    vec4 t = texture2D(qb_BaseTexture, v_vTexcoord);
    if (t.a > 0.0) {
        gl_FragColor = t;
        return;
    }
    vec2 stride = vec2(1.0 / 640.0, 1.0 / 360.0);
    float a = 0.0;
    for (int s = 1; s <= 2; s++) {
        for (int dx = -1; dx <= 1; dx++) {
            for (int dy = -1; dy <= 1; dy++) {
                if (dx == 0 && dy == 0) continue;
                vec2 at = v_vTexcoord + vec2(float(dx), float(dy)) * stride * float(s);
                a = max(a, texture2D(qb_BaseTexture, at).a);
            }
        }
    }
    gl_FragColor = vec4(1.0, 1.0, 1.0, a);
}
