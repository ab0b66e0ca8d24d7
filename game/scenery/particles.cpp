// The effect particles: one instance per particle, five kinds. A particle
// plays its sprite's frames once at a rate drawn at creation, drifts by
// whole pixels with the velocity its creator gave it (the fractions carried
// over in xDec/yDec) and goes in the step its frame passes the last one.
// Every kind casts a shadow (its parent's create runs first).
#include "game/qbl.h"
#include "game/scenery/shadows.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
constexpr double kSlowest = 0.125, kRandomRate = 0.25;

double Rate(const Scope& q) { return kSlowest + q.call(f::random, kRandomRate); }

void Setup(const Scope& q, double sprite, double speed, double colour) {
    q.run(qbl_Script_scParticleSetup, sprite, speed, 1, colour);
}

}  // namespace

QBL_SCRIPT(scParticleSetup) {
    q[v::partSprite] = Arg(argc, argv, 0);
    q[v::partImage] = 0;
    q[v::partSpeed] = Arg(argc, argv, 1);
    q[v::partScale] = Arg(argc, argv, 2);
    q[v::partCol] = Arg(argc, argv, 3);
    q[v::grav] = 0;
    q[v::xSpd] = 0;
    q[v::ySpd] = 0;
    q[v::xDec] = 0;
    q[v::yDec] = 0;
    q[v::sprite_index] = q[v::partSprite];
    q[v::image_index] = q[v::partImage];
    q[v::image_xscale] = q[v::partScale];
    q[v::image_yscale] = q[v::partScale];
}

QBL_SCRIPT(scParticleStep) {
    // Eleven slots, each on a line of its own: asked for together.
    PrefetchSlots(q.self, {&v::partImage, &v::partSpeed, &v::partSprite, &v::partScale, &v::grav, &v::ySpd, &v::xSpd,
                           &v::xDec, &v::yDec, &v::xSpdNew, &v::ySpdNew});
    shadows::Stepped();
    q[v::partImage] += q[v::partSpeed];
    // The rest of the step still runs on a particle that goes.
    if (gt(q[v::partImage], SpriteFrameCount(q[v::partSprite]))) q.call(f::instance_destroy);
    // From here on no other code runs, and a slot holds the real written to
    // it: each variable is read once and kept.
    const double sprite = q[v::partSprite], image = q[v::partImage], scale = q[v::partScale];
    q[v::sprite_index] = sprite;
    q[v::image_index] = image;
    q[v::image_xscale] = scale;
    q[v::image_yscale] = scale;
    const double ySpd = q[v::ySpd] + q[v::grav];
    q[v::ySpd] = ySpd;
    const double xDec = q[v::xDec] + q[v::xSpd], yDec = q[v::yDec] + ySpd;
    const double xNew = Round(xDec), yNew = Round(yDec);
    q[v::xSpdNew] = xNew;
    q[v::ySpdNew] = yNew;
    q[v::xDec] = xDec - xNew;
    q[v::yDec] = yDec - yNew;
    q[v::x] += xNew;
    q[v::y] += yNew;
}

QBL_SCRIPT(scParticleDraw) {
    const double sprite = q[v::sprite_index], image = q[v::image_index], x = q[v::x], y = q[v::y];
    const double xscale = q[v::image_xscale], yscale = q[v::image_yscale];
    // Frames drawn after this one cover it whole.
    if (shadows::Hidden(sprite, image, x, y, xscale, yscale)) return;
    q.drawSpriteExt(sprite, image, x, y, xscale, yscale, 0, q[v::partCol], 1);
}

QBL_EVENT(oParticleSparkle, Create_0) {
    q.inherited();
    q[v::col1] = q.call(f::make_colour_rgb, 255, 254, 234);
    q[v::col2] = q.call(f::make_colour_rgb, 0, 255, 188);
    q[v::col3] = q.call(f::make_colour_rgb, 0, 120, 164);
    // The rate is drawn before the colour.
    const double speed = Rate(q);
    Setup(q, index(sParticles_Sparks), speed, q.call(f::choose, q[v::col1], q[v::col2], q[v::col3]));
}

QBL_EVENT(oParticlePuff, Create_0) {
    q.inherited();
    Setup(q, index(sParticles_Puff), Rate(q), kWhite);
}

// A fire particle sends up one smoke puff as it is made, never later.
QBL_EVENT(oParticleFire, Create_0) {
    q.inherited();
    // The rate is drawn before the sprite.
    const double speed = Rate(q);
    Setup(q, q.call(f::choose, index(sParticles_Fire1), index(sParticles_Fire2)), speed, kWhite);
    const double puff = q.call(f::instance_create, q[v::x], q[v::y], index(oParticlePuff));
    of(puff, v::xSpd) = q.call(f::random, 0.5) - 0.25;
    of(puff, v::ySpd) = q.call(f::random, 0.33) - 0.33;
}

QBL_EVENT(oParticleSplash, Create_0) {
    q.inherited();
    Setup(q, index(sParticles_Splash), Rate(q), kWhite);
}

QBL_EVENT(oParticleBigPuff, Create_0) {
    q.inherited();
    Setup(q, index(sParticles_BigPuff), Rate(q), kWhite);
}

#define QBL_PARTICLE_EVENTS(object)                                      \
    QBL_EVENT(object, Step_0) { q.run(qbl_Script_scParticleStep); }      \
    QBL_EVENT(object, Draw_0) { q.run(qbl_Script_scParticleDraw); }

QBL_PARTICLE_EVENTS(oParticleSparkle)
QBL_PARTICLE_EVENTS(oParticlePuff)
QBL_PARTICLE_EVENTS(oParticleFire)
QBL_PARTICLE_EVENTS(oParticleSplash)
QBL_PARTICLE_EVENTS(oParticleBigPuff)
