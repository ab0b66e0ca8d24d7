// The ending: one instance runs the whole scene on its step counter `tick`.
// The set-up gives every tick of the timeline; the step moves the puppets
// (the player, the bucket, the bunnies), the camera, the sky and the credits,
// plays every sound, counts the results and takes the confirm that ends them.
#include <algorithm>
#include <cmath>

#include "game/qbl.h"
#include "game/scenery/ending.h"

using namespace qbl;

namespace {

constexpr double kKeyR = 82, kKeyQ = 81, kKeyZ = 90, kKeyX = 88;
constexpr double kPadFace2 = 32769;
// Resting height of both the player and the bunnies. A bunny released by the standing player
// therefore starts at exactly this height, a case BunnyPuppet relies on.
constexpr double kGround = 140;
constexpr double kSkyWidth = 320;

// The credited people are the game's own; "#" starts a new line.
const char* const kCredits[11] = {
    "Art + Game/Level Design",
    "Ilse Varnhold#(@ilsepaints)",
    "Code + Game/Level Design",
    "Tobin Ashgrove#(@tobinwrites)",
    "Sound Design",
    "Marit Quellen#(@maritsounds)",
    "Music",
    "Oskar Brindle#(@brindletunes)",
    "Special Thanks",
    "Hedda Lowmarsh#Pim Carraway#Juno Tessendorf#Arlo Wickham#Sunniva Fairbairn#Emrys Coldwell",
    "THANK YOU FOR PLAYING!",
};

// Priority 5, not looped.
void Play(const Scope& q, double sound) { q.call(f::audio_play_sound, sound, 5, 0); }

// An event fires in the one step whose count equals its tick. This works because the counter rises
// by exactly 1 a step and the ticks are whole numbers; a fractional tick would be passed over.
bool At(const Scope& q, const CompiledVariableRef& tick) { return eq(q[v::tick], q[tick]); }
// From a to b, both ends left out.
bool Between(const Scope& q, double a, double b) { return gt(q[v::tick], a) && lt(q[v::tick], b); }

// Reads a variable of the cutscene from inside a puppet's scope. The puppets run through a `with`
// from the cutscene, so it is their `other`; swapping the two makes it the scope's self.
double Cutscene(const Scope& actor, const CompiledVariableRef& var) { return Scope{actor.other, actor.self}[var]; }

// Fills the timeline in one pass: each tick is an earlier tick plus a distance, or a plain number.
// With these values the player appears at 120, the flicker mark is 220, the float stops at 420 and
// the fall begins at 780.
void SetTicks(const Scope& q) {
    struct Rule {
        const CompiledVariableRef& tick;
        const CompiledVariableRef* after;  // nullptr: the value alone
        double add;
    };
    // Order matters: a rule reads the tick it follows from the instance, so that tick's own row
    // must stand above it. A change to one distance moves everything chained after it, up to the
    // next row with nullptr.
    const Rule rules[] = {
        {v::tickPlayerCreate, nullptr, 120},
        {v::tickBlockFlicker, &v::tickPlayerCreate, 100},
        {v::tickFloatStop, &v::tickBlockFlicker, 200},
        {v::tickFloatPoof, &v::tickFloatStop, 60},
        {v::tickPlayerYippee1, &v::tickFloatPoof, 90},
        {v::tickFloatRumble, &v::tickPlayerYippee1, 90},
        {v::tickPlayerJumpStart, &v::tickFloatRumble, 30},
        {v::tickPlayerJump, &v::tickPlayerJumpStart, 8},
        {v::tickFloatFall, &v::tickFloatRumble, 120},
        // Placeholders the step replaces; what follows from them keeps these values.
        {v::tickPlayerLand, nullptr, 1000},
        {v::tickPlayerLandEnd, &v::tickPlayerLand, 20},
        {v::tickPlayerHatOff, &v::tickPlayerLandEnd, 120},
        {v::tickBunnyCreate, &v::tickPlayerHatOff, 45},
        {v::tickPlayerHatOnDone, nullptr, 2000},
        {v::tickPlayerYippee2, &v::tickPlayerHatOnDone, 45},
        {v::tickFloatCrash, &v::tickPlayerHatOnDone, 90},
        {v::tickPlayerUnScare, &v::tickFloatCrash, 30},
        {v::tickCreditsLogoStart, &v::tickPlayerUnScare, 510},
        {v::tickCreditsLogoEnd, &v::tickCreditsLogoStart, 450},
        {v::tickCreditsQuillonBitStart, &v::tickCreditsLogoEnd, 60},
        {v::tickCreditsQuillonBitEnd, &v::tickCreditsQuillonBitStart, 300},
        {v::tickCreditsMarrowBitStart, &v::tickCreditsQuillonBitEnd, 60},
        {v::tickCreditsMarrowBitEnd, &v::tickCreditsMarrowBitStart, 300},
        {v::tickCreditsTesselBitStart, &v::tickCreditsMarrowBitEnd, 60},
        {v::tickCreditsTesselBitEnd, &v::tickCreditsTesselBitStart, 300},
        {v::tickCreditsGrummetBitStart, &v::tickCreditsTesselBitEnd, 60},
        {v::tickCreditsGrummetBitEnd, &v::tickCreditsGrummetBitStart, 300},
        {v::tickCreditsSpecThanksTitStart, &v::tickCreditsGrummetBitEnd, 120},
        {v::tickCreditsSpecThanksTitEnd, &v::tickCreditsSpecThanksTitStart, 150},
        {v::tickCreditsSpecThanksStart, &v::tickCreditsSpecThanksTitEnd, 30},
        {v::tickCreditsSpecThanksEnd, &v::tickCreditsSpecThanksStart, 600},
        {v::tickCreditsTHANKYOUStart, &v::tickCreditsSpecThanksEnd, 120},
        {v::tickCreditsTHANKYOUEnd, &v::tickCreditsTHANKYOUStart, 600},
        {v::tickResultsStart, &v::tickCreditsTHANKYOUEnd, 240},
        {v::tickResultsWIN, &v::tickResultsStart, 120},
        {v::tickResultsBunnies, &v::tickResultsWIN, 180},
        {v::tickResultsArtefacts, &v::tickResultsBunnies, 360},
        {v::tickResultsEyes, &v::tickResultsArtefacts, 300},
        {v::tickResultsButton, &v::tickResultsEyes, 240},
        {v::tickResultsEnd, nullptr, 100000},
        {v::tickToMenu, &v::tickResultsEnd, 420},
    };
    for (const Rule& r : rules) q[r.tick] = (r.after ? q[*r.after]() : 0) + r.add;
}

// ---- the step's stages ----------------------------------------------------------

void DebugKeys(const Scope& q) {
    if (!truth(global(v::debugMode))) return;
    if (truth(q.call(f::keyboard_check_pressed, kKeyR))) q.call(f::room_restart);
    if (truth(q.call(f::keyboard_check_pressed, kKeyQ))) q.call(f::room_goto, index(rmMainMenu));
    // Holding Z runs the scene ten times faster. The timeline counts steps, not time, so no event
    // is skipped.
    q[v::room_speed] = truth(q.call(f::keyboard_check, kKeyZ)) ? 600 : 60;
}

// Runs once, at tickPlayerCreate. Until then both instance variables hold noone and the puppet
// functions have nothing to run on.
void CreateActors(const Scope& q) {
    q[v::endWitchInst] = q.call(f::instance_create, 160, 180, index(oEndPlayer));
    q.with(q[v::endWitchInst], [](const Scope& p) {
        p[v::image_speed] = 0;
        p[v::image_index] = 2;
        p[v::targetX] = p[v::x]();
        // The target column is the player's own, so the rise from 180 to 80 is straight up.
        p[v::targetY] = 80;
    });
    q[v::endBucket] = q.call(f::instance_create, 160, 148, index(oEndBucket));
    q.with(q[v::endBucket], [](const Scope& b) {
        // Frame 1 is the bucket's state before its first flicker; PlayerPuppet reads it to choose
        // the speed of the rise.
        b[v::image_speed] = 0;
        b[v::image_index] = 1;
        b[v::flickerMax] = 30;
        b[v::flicker] = b[v::flickerMax]();
        b[v::shakeX] = 0;
        b[v::shakeY] = 0;
        b[v::shakeMount] = 0;
    });
}

void TimelineSounds(const Scope& q) {
    // Some sounds are set off from their tick: the music starts 60 steps after the player
    // recovers, the crash sounds 10 steps before the crash tick.
    if (eq(q[v::tick], q[v::tickPlayerUnScare] + 60)) Play(q, index(musEnding));
    if (At(q, v::tickPlayerCreate)) Play(q, index(soEnd_Bucket_MoveUp));
    if (eq(q[v::tick], q[v::tickBlockFlicker] + 60)) Play(q, index(soEnd_Bucket_Glitch));
    if (At(q, v::tickFloatFall)) Play(q, index(soEnd_Bucket_Drop));
    if (eq(q[v::tick], q[v::tickFloatCrash] - 10)) Play(q, index(soEnd_Bucket_Crash));
    if (At(q, v::tickResultsBunnies)) Play(q, index(soEnd_Bunny_Text));
    if (At(q, v::tickResultsArtefacts)) Play(q, index(soEnd_Artefacts_Text));
    if (At(q, v::tickResultsEyes)) Play(q, index(soEnd_Eyes_Text));
}

// A count sounds only in the steps where it is a whole number; none before
// the first (a count below 0 plays nothing, the eyes' included).
void CountingSounds(const Scope& q) {
    const double t = q[v::tick];
    if (Between(q, q[v::tickResultsBunnies], q[v::tickResultsArtefacts] + 30)) {
        // The first count falls 30 steps after the heading and the rest follow 20 apart. With
        // three bunnies c is 0, 1 and 2 at 30, 70 - 20 and 70 steps, and the eighth bunny, c = 7,
        // gets the closing sound.
        const double c = (t - 30 - q[v::tickResultsBunnies]) / 20;
        const CompiledAssetRef* const counts[8] = {&soEnd_Bunny_1, &soEnd_Bunny_2, &soEnd_Bunny_3, &soEnd_Bunny_4,
                                                   &soEnd_Bunny_5, &soEnd_Bunny_6, &soEnd_Bunny_7, &soEnd_Bunny_All};
        // The bounds 0 and 7 protect the table index: the window opens while c is still negative
        // and stays open well past 7.
        if (eq(c, Round(c)) && lt(c, q[v::bunnyCount]) && ge(c, 0) && le(c, 7)) Play(q, index(*counts[int(Round(c))]));
    }
    if (Between(q, q[v::tickResultsArtefacts], q[v::tickResultsEyes] + 30)) {
        // Each artefact has a fixed slot, 30, 60 and 90 steps after the heading. One that was not
        // found leaves its slot silent; the others do not move up.
        const double c = (t - 30 - q[v::tickResultsArtefacts]) / 30;
        if (eq(c, 0) && truth(q[v::gotSkull])) Play(q, index(soEnd_Artefacts_Skull));
        if (eq(c, 1) && truth(q[v::gotBook])) Play(q, index(soEnd_Artefacts_Book));
        if (eq(c, 2) && truth(q[v::gotWateringCan])) Play(q, index(soEnd_Artefacts_WateringCan));
    }
    // tickResultsEnd moves when the player confirms, so a confirm during the count closes this
    // window 30 steps later.
    if (Between(q, q[v::tickResultsEyes], q[v::tickResultsEnd] + 30)) {
        // Ten steps to an eye. The count starts at 0, so c = 25 is the twenty-sixth eye and gets
        // the closing sound.
        const double c = (t - 30 - q[v::tickResultsEyes]) / 10;
        if (eq(c, Round(c)) && ge(c, 0) && lt(c, q[v::secretCount])) {
            Play(q, eq(c, 25) ? index(soEnd_Secret_All) : index(soEnd_Secret_Count));
        }
    }
}

void Sprite(const Scope& a, const CompiledAssetRef& sprite, double frame, double speed) {
    a[v::sprite_index] = index(sprite);
    a[v::image_index] = frame;
    a[v::image_speed] = speed;
}

// A step towards the target on one axis: at most `most`, a `divisor`th of the gap.
double Towards(double at, double target, double most, double divisor) {
    // The cap gives a steady speed far away, the division a slowing near the target. From 180
    // towards 80 with 0.5 and 25, 100 / 25 = 4 is capped and the step is -0.5; inside 12.5 units
    // the gap / 25 takes over. On the target the step is 0.
    return std::min(most, Abs(target - at) / divisor) * Sign(target - at);
}

// Called from the player's scope, once for each bunny, with bunnI as the number already released.
void ReleaseBunny(const Scope& p) {
    const Scope cutscene{p.other, p.self};
    const double bunny = p.call(f::instance_create, p[v::x], p[v::y], index(oEndBunny));
    // Entered from the cutscene's scope rather than the player's, so that `other` inside is the
    // cutscene, whose bunnI and cameraOffset are read there.
    cutscene.with(bunny, [](const Scope& b) {
        const Scope cs{b.other, b.self};
        b.call(f::audio_play_sound, b.call(f::choose, index(soBunny_Hop_1), index(soBunny_Hop_2), index(soBunny_Hop_3)),
               5, 0);
        for (int n = 0; n < 2; ++n) {
            const double y = b[v::y] - cs[v::cameraOffset] - 8 + b.call(f::irandom, 16);
            const double x = b[v::x] - 8 + b.call(f::irandom, 16);
            b.call(f::instance_create, x, y, index(oParticlePuff));
        }
        // Each bunny leaps faster sideways than the one before, 0.6, 1.2, 1.8 and so on, so they
        // come down spread out. The counter must rise only after this read.
        b[v::hspeed] = (1 + cs[v::bunnI]) * 0.6;
        b[v::vspeed] = -3;
        b[v::image_speed] = 0;
        b[v::sprite_index] = index(sBunnyHop);
        b[v::image_index] = 3;
    });
    cutscene[v::bunnI] += 1;
}

// Runs as the player with the cutscene as `other`. Its blocks follow the timeline, and several
// write a tick or a camera value back to the cutscene, which later blocks and later stages of the
// same step then see.
void PlayerPuppet(const Scope& p) {
    const Scope cs{p.other, p.self};
    auto at = [&cs](const CompiledVariableRef& tick) { return At(cs, tick); };
    auto between = [&cs](const CompiledVariableRef& a, const CompiledVariableRef& b) {
        return Between(cs, cs[a], cs[b]);
    };
    p[v::parent] = cs[v::id]();
    if (between(v::tickPlayerCreate, v::tickPlayerJumpStart)) {
        // The bucket keeps frame 1 until its first flicker runs out 30 steps after creation. The
        // player rises 0.5 a step for that time, 15 units in all, and at most 0.25 a step
        // afterwards.
        const bool resting = eq(of(cs[v::endBucket], v::image_index), 1);
        const double most = resting ? 0.5 : 0.25, divisor = resting ? 25 : 40;
        p[v::x] += Towards(p[v::x], p[v::targetX], most, divisor);
        p[v::y] += Towards(p[v::y], p[v::targetY], most, divisor);
    }
    if (at(v::tickPlayerYippee1)) Sprite(p, sPlayer_Victory, 0, 0.3);
    // Stops the cheer on frame 5 instead of letting the animation wrap round.
    if (between(v::tickPlayerYippee1, v::tickFloatRumble) && gt(p[v::image_index], 5)) {
        p[v::image_index] = 5;
        p[v::image_speed] = 0;
    }
    if (at(v::tickFloatRumble)) Play(p, index(soEnd_Bucket_Rumble));
    if (between(v::tickFloatRumble, v::tickPlayerJumpStart)) Sprite(p, sPlayer_Death, 0, 0);
    if (at(v::tickPlayerJumpStart)) {
        Play(p, index(soPlayer_Jump_Stone_1));
        p[v::sprite_index] = index(sPlayer_Jump);
        p[v::image_xscale] = -1;
        p[v::image_index] = 0;
        p[v::image_speed] = 0.3;
    }
    if (at(v::tickPlayerJump)) {
        p[v::vspeed] -= 3;
        p[v::hspeed] = -1.85;
        cs[v::cameraTarget] = 20;
    }
    if (between(v::tickPlayerJump, v::tickPlayerLand)) {
        // Gravity for the leap: the built-in speeds move the player, and this turns the upward
        // speed into a fall.
        p[v::vspeed] += 0.2;
        p[v::sprite_index] = lt(p[v::vspeed], 0) ? index(sPlayer_Jump) : index(sPlayer_Fall);
        // Loops frames 2 to 5 for as long as the flight lasts, leaving out the first two.
        if (gt(p[v::image_index], 5)) p[v::image_index] = 2;
        if (gt(p[v::y], kGround)) {
            // The flight's length is not known beforehand, so the landing writes its own tick over
            // the placeholder. That closes this window and makes the test just below true in the
            // same step, so the landing sound and pose come at once.
            cs[v::tickPlayerLand] = cs[v::tick]();
            p[v::y] = kGround;
            p[v::vspeed] = 0;
            p[v::hspeed] = 0;
        }
    }
    if (at(v::tickPlayerLand)) {
        Play(p, index(soPlayer_Land_Grass_1));
        Sprite(p, sPlayer_Land, 0, 0.2);
    }
    if (at(v::tickPlayerLandEnd)) {
        Sprite(p, sPlayer_Idle, 0, 0.125);
        p[v::image_xscale] = 1;
    }
    if (at(v::tickPlayerHatOff)) {
        Play(p, index(soPlayer_Hat_Off));
        Sprite(p, sPlayer_NoWand_GETINTHEHAT, 0, 0.2);
    }
    // The hat stays off: the frame is held at 5 while the speed runs on.
    if (between(v::tickPlayerHatOff, v::tickPlayerHatOn) && gt(p[v::image_index], 5)) p[v::image_index] = 5;
    // With no bunnies to release, another sprite plays from the tick where the first would have
    // come out; the hold on frame 5 above applies to it as well.
    if (at(v::tickBunnyCreate) && eq(cs[v::bunnyCount], 0)) Sprite(p, sPlayer_NoBunnies, 0, 0.2);
    // Bunny n comes out 20 * n steps after tickBunnyCreate: the first at once, the eighth 140
    // steps later. The first test ends the releases when the count is reached.
    if (lt(cs[v::bunnI], cs[v::bunnyCount]) && eq(cs[v::tick], cs[v::tickBunnyCreate] + 20 * cs[v::bunnI])) {
        ReleaseBunny(p);
    }
    if (at(v::tickPlayerHatOn)) {
        // Goes back to the hat sprite at the held frame. The speed was left at 0.2, so the
        // animation now runs on from 5 without being set again.
        p[v::sprite_index] = index(sPlayer_NoWand_GETINTHEHAT);
        p[v::image_index] = 5;
    }
    if (between(v::tickPlayerHatOn, v::tickPlayerHatOnDone) && gt(p[v::image_index], 11)) {
        Sprite(p, sPlayer_NoWand_Idle, 0, 0.125);
        // Written when the animation has passed frame 11, about 30 steps after the hat goes on,
        // which closes this window. The hat has to be on before the placeholder tick, or the
        // window ends without the idle pose.
        cs[v::tickPlayerHatOnDone] = cs[v::tick]();
    }
    if (at(v::tickPlayerYippee2)) Sprite(p, sPlayer_Victory, 0, 0.3);
    if (between(v::tickPlayerYippee2, v::tickFloatCrash) && gt(p[v::image_index], 5)) {
        p[v::image_index] = 5;
        p[v::image_speed] = 0;
    }
    if (at(v::tickFloatCrash)) {
        Sprite(p, sPlayer_Death, 0, 0);
        // Held 4 units above the ground for the scare; tickPlayerUnScare puts the player back 30
        // steps later.
        p[v::y] = 136;
    }
    if (at(v::tickPlayerUnScare)) {
        Sprite(p, sPlayer_NoWand_Idle, 0, 0.125);
        p[v::y] = kGround;
    }
}

// A puff or sparkle somewhere on the bucket; the height offset is drawn first.
void Particle(const Scope& b, const CompiledAssetRef& object, double dy) {
    // Takes the camera offset off the height, as ReleaseBunny does for its puffs.
    const double y = b[v::y] - Cutscene(b, v::cameraOffset) + dy;
    const double x = b[v::x] - 32 + b.call(f::irandom, 64);
    b.call(f::instance_create, x, y, index(object));
}

// One burst of the flicker. Half the time a big puff and a jolt of shake are tried, then a sparkle
// gets its own roll over a shorter range. Either appears only when its height comes out below 97:
// with the bucket at 50 a roll of 46 passes and 47 does not, and with the bucket at 97 or lower
// down the view nothing appears.
void Glitch(const Scope& b) {
    b[v::rnd] = b.call(f::irandom, 96);
    if (eq(b.call(f::choose, 1, 0), 1) && lt(b[v::y] + b[v::rnd], 97)) {
        Particle(b, oParticleBigPuff, b[v::rnd]);
        b[v::shakeMount] = 2;
    }
    b[v::rnd] = b.call(f::irandom, 32);
    if (lt(b[v::y] + b[v::rnd], 97)) Particle(b, oParticleSparkle, b[v::rnd]);
}

// Runs after PlayerPuppet in the same step, so the height it takes from the player is this step's
// and the two rise without a lag.
void BucketPuppet(const Scope& b) {
    const Scope cs{b.other, b.self};
    auto at = [&cs](const CompiledVariableRef& tick) { return At(cs, tick); };
    auto between = [&cs](double a, double e) { return Between(cs, a, e); };
    if (between(cs[v::tickPlayerCreate], cs[v::tickPlayerJumpStart])) b[v::y] = of(cs[v::endWitchInst], v::y) - 43;
    // From the jump start the bucket no longer follows the player but drifts towards 32, by a
    // fiftieth of the gap each step.
    if (between(cs[v::tickPlayerJumpStart], cs[v::tickFloatFall])) b[v::y] += (32 - b[v::y]) / 50;
    if (between(cs[v::tickPlayerCreate], cs[v::tickFloatStop])) {
        // A countdown that shortens each time it runs out: 30, 26, 23, 20, 17, 15 and on down.
        // Rounding up makes it settle at 6, since 6 * 0.85 = 5.1 gives 6 again, so it cannot reach
        // 0.
        b[v::flicker] -= 1;
        if (eq(b[v::flicker], 0)) {
            // The first run-out takes frame 1 to 2; after that the frame alternates between 2 and
            // 3, with a glitch on each change to 3.
            if (eq(b[v::image_index], 2)) {
                b[v::image_index] = 3;
                Glitch(b);
            } else {
                b[v::image_index] = 2;
            }
            b[v::flickerMax] = std::ceil(b[v::flickerMax] * 0.85);
            b[v::flicker] = b[v::flickerMax]();
        }
    }
    // The flicker may have ended on either frame; this settles it on 2.
    if (at(v::tickFloatStop)) b[v::image_index] = 2;
    if (at(v::tickFloatPoof)) {
        Play(b, index(soBucket_Stop));
        b[v::image_index] = 5;
        for (int n = 0; n < 4; ++n) Particle(b, oParticleBigPuff, b.call(f::irandom, 96));
        for (int n = 0; n < 12; ++n) Particle(b, oParticleSparkle, b.call(f::irandom, 96));
        b[v::shakeMount] = 3;
    }
    if (at(v::tickPlayerJump)) b[v::image_index] = 0;
    // Adding 2 here against the halving at the end of the function levels the strength off at 4, a
    // jitter of up to 2 either way. It stops 30 steps before the fall.
    if (between(cs[v::tickFloatRumble], cs[v::tickFloatFall] - 30)) b[v::shakeMount] += 2;
    if (at(v::tickFloatFall)) {
        Play(b, index(soEnd_Bucket_Drop));
        // A slight lift before the drop; from the next step on gravity adds 0.2 a step up to a
        // speed of 5.
        b[v::vspeed] = -0.5;
    }
    if (gt(cs[v::tick], cs[v::tickFloatFall])) b[v::vspeed] = std::min(b[v::vspeed] + 0.2, 5.0);
    if (at(v::tickFloatCrash)) cs[v::cameraShake] = 8;
    // The offset is centred on 0, so the shake does not push the bucket to one side.
    b[v::shakeX] = b.call(f::random, b[v::shakeMount]) - b[v::shakeMount] / 2;
    b[v::shakeY] = b.call(f::random, b[v::shakeMount]) - b[v::shakeMount] / 2;
    b[v::shakeMount] *= 0.5;
}

// A bunny that has come down lands; one in the air falls. One at exactly
// the ground is left alone.
void BunnyPuppet(const Scope& b) {
    // Putting the bunny at exactly the ground height means neither branch applies to it again, so
    // the landing sound and sprite come once. A new bunny is also at that height in the step that
    // makes it; its upward speed lifts it clear before it can count as landed.
    if (gt(b[v::y], kGround)) {
        b.call(f::audio_play_sound,
               b.call(f::choose, index(soBunny_Land_1), index(soBunny_Land_2), index(soBunny_Land_3)), 5, 0);
        b[v::y] = kGround;
        b[v::vspeed] = 0;
        b[v::hspeed] = 0;
        b[v::sprite_index] = index(sBunny);
        // A random starting frame, so that the landed bunnies do not all move in unison.
        b[v::image_index] = b.call(f::irandom, b[v::image_number]);
        b[v::image_speed] = 0.125;
    }
    if (lt(b[v::y], kGround)) {
        b[v::vspeed] += 0.2;
        if (lt(b[v::vspeed], 0)) b[v::image_index] = 3;
        if (gt(b[v::vspeed], 0)) b[v::image_index] = 4;
    }
}

void CreditsAndResults(const Scope& q) {
    for (const ending::Window& w : ending::kCreditWindows) {
        if (!ending::Within(q, w)) continue;
        // One alpha serves all the credits because their windows never overlap. The tween gets the
        // steps since the window opened and its length, for the logo 70 of 450 at tick 2700.
        // Between windows the last value stays.
        q[v::creditAlpha] = 2 * q.run(qbl_Script_tween_outnback, q[v::tick] - q[w.start], q[w.end] - q[w.start]);
    }
    bool ended = false;
    // The button is read as held, so one already down when this window opens confirms in its first
    // step; presses before that count for nothing.
    if (Between(q, q[v::tickResultsButton], q[v::tickResultsEnd]) && eq(q[v::cBut], 1)) {
        // Moving the end to the present tick closes the window, so a confirm is taken once and the
        // fade-out sounds once. The menu tick must move with it: a confirm at 7600 leaves at 8020
        // instead of 100420.
        q[v::tickResultsEnd] = q[v::tick]();
        q[v::tickToMenu] = q[v::tick] + 420;
        ended = true;
    } else if (At(q, v::tickResultsEnd)) {
        ended = true;  // nobody confirmed
    }
    if (ended) Play(q, index(soEnd_Results_FadeOut));
    // The bars meet at this depth and cover the screen.
    if (gt(q[v::tick], q[v::tickResultsEnd])) q[v::letterboxTarget] = 181;
    if (At(q, v::tickToMenu)) q.call(f::room_goto, index(rmMainMenu));
}

}  // namespace

// Puts every variable the step reads in place. SetTicks has to come before the hat's tick is
// worked out, and so does the bunny count.
QBL_SCRIPT(scEndingSetup) {
    const double bunnies = global(v::bunnyCount), skull = global(v::hasSkull), can = global(v::hasWateringCan),
                 book = global(v::hasBook), eyes = global(v::secretCount);
    q[v::tick] = 0;
    SetTicks(q);
    q[v::endWitchInst] = noone;
    q[v::endBucket] = noone;
    q[v::bunnyCount] = bunnies;
    q[v::gotSkull] = skull;
    q[v::gotWateringCan] = can;
    q[v::gotBook] = book;
    q[v::secretCount] = eyes;
    q[v::bunnI] = 0;
    // The hat waits for the bunnies: 60 steps plus 20 for each. With none it goes on at 1245, with
    // eight at 1405, 80 steps after the last release.
    q[v::tickPlayerHatOn] = q[v::tickBunnyCreate] + 60 + 20 * q[v::bunnyCount];
    for (const CompiledVariableRef* sky : {&v::skyOffset, &v::skyOffsetDec, &v::skyOffset2, &v::skyOffsetDec2}) {
        q[*sky] = 0;
    }
    // The camera starts 120 off and eases to its target by a fiftieth of the gap a step, 2.4 in
    // the first.
    q[v::cameraOffset] = 120;
    q[v::cameraTarget] = 0;
    q[v::cameraShake] = 0;
    q[v::cameraShakeX] = 0;
    q[v::cameraShakeY] = 0;
    // 640 x 360, as the drawing makes it again when lost: its passes draw in
    // those units and the outline's step is one texel only at that width.
    q[v::creditSurf] = q.call(f::surface_create, 640, 360);
    q[v::creditAlpha] = 0;
    q[v::resultsAlpha] = 0;
    // The 11 must match the size of kCredits, which is indexed without a check.
    for (int n = 0; n < 11; ++n) {
        RValue text = TextValue(kCredits[n]);
        SetElement(q.self, v::credits, n, text);
        RValue_Free(&text);
    }
    q[v::view_wview] = 321;
    q[v::view_wport] = 321;
    q[v::view_hview] = 181;
    q[v::view_hport] = 181;
    q[v::c_grass] = q.call(f::make_colour_rgb, 122, 233, 97);
    // Must come before the ambience starts, or it would silence that too. The ambience loops, so
    // the room's end has to stop it.
    q.call(f::audio_stop_all);
    q.call(f::audio_play_sound, index(soEnd_Amb), 5, 1);
    q.run(qbl_Script_scLetterboxSetup);
    // Set after the letterbox set-up so that these values are the ones that stand.
    q[v::letterboxTarget] = 36;
    q[v::letterboxDist] = 72;
    q[v::whiteAlph] = 1;
}

// Every stage of a step sees the same tick, because the counter rises only after the last of them;
// the first step runs at 0.
QBL_SCRIPT(scEndingStep) {
    DebugKeys(q);
    q[v::cBut] =
        b2r(truth(q.call(f::keyboard_check, kKeyX)) || truth(q.call(f::gamepad_button_check, 0, kPadFace2)));
    q[v::cameraOffset] += (q[v::cameraTarget] - q[v::cameraOffset]) / 50;
    // The white is gone after 80 steps, before the player appears at 120.
    q[v::whiteAlph] -= 0.0125;
    // Comes before the puppets, so the new actors are already handled in the step that makes them.
    if (At(q, v::tickPlayerCreate)) CreateActors(q);
    TimelineSounds(q);
    CountingSounds(q);
    // The order of these three matters: the bucket reads the player's new height, and the player
    // may release a bunny that the last call then visits.
    q.with(q[v::endWitchInst], PlayerPuppet);
    q.with(q[v::endBucket], BucketPuppet);
    q.with(index(oEndBunny), BunnyPuppet);
    // The target sinks steadily from here on, and the easing above makes the camera follow it at
    // the same speed once it trails by 12.5.
    if (gt(q[v::tick], q[v::tickPlayerUnScare])) q[v::cameraTarget] -= 0.25;
    CreditsAndResults(q);
    q[v::tick] += 1;
    q[v::skyOffsetDec] += 0.06125;
    // The running sum is kept apart from the wrapped offset, so the wrap at 320 never disturbs it.
    q[v::skyOffset] = std::fmod(q[v::skyOffsetDec], kSkyWidth);
    q[v::skyOffsetDec2] += 0.03;
    q[v::skyOffset2] = std::fmod(q[v::skyOffsetDec2], kSkyWidth);
    q.run(qbl_Script_scLetterboxStep);
    q[v::cameraShakeX] *= 0.9;
    q[v::cameraShakeY] *= 0.9;
    // Each step adds a random kick between minus and plus the strength to what is left of the last
    // ones. The strength falls to a quarter a step, 8, 2, 0.5, so the kicks fade quickly and the
    // factor 0.9 then brings the view to rest.
    q[v::cameraShakeX] += q.call(f::random, 2 * q[v::cameraShake]) - q[v::cameraShake];
    q[v::cameraShakeY] += q.call(f::random, 2 * q[v::cameraShake]) - q[v::cameraShake];
    q[v::cameraShake] = q[v::cameraShake] / 4;
}

QBL_EVENT(oEndingCutscene, Create_0) {
    q.run(qbl_Script_scEndingSetup);
    // Made after the set-up, so its stopping of all audio cannot cut off a sound these objects
    // start on creation.
    for (const CompiledAssetRef* object : {&oRenderer, &oSFXEditor, &oMusic}) q.call(f::instance_create, 0, 0, index(*object));
}

QBL_EVENT(oEndingCutscene, Step_0) { q.run(qbl_Script_scEndingStep); }

// The credit surface is made once a run of the ending and goes with its room.
QBL_EVENT(oEndingCutscene, Other_5) {
    q.call(f::audio_stop_sound, index(soEnd_Amb));
    // A surface can be lost while the game runs, so it is freed only if it still exists.
    if (truth(q.call(f::surface_exists, q[v::creditSurf]))) q.call(f::surface_free, q[v::creditSurf]);
}

QBL_EVENT(oEndingCutscene, Draw_0) { q.run(qbl_Script_scEndingDraw); }
