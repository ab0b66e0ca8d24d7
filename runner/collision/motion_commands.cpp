// Stepping an instance to contact or out of collision, bouncing it off what
// it meets, snapping it to a grid and sending it towards a point.
#include <cmath>

#include "runner/collision/geometry_math.h"
#include "runner/collision/instance_queries.h"
#include "runner/object/instance.h"

namespace {

bool FreeAt(CInstance* self, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// A maximum of zero or less means 1000 steps. A small positive one such as 0.2 rounds to no steps,
// which both movers test as n < 1.
int Steps(float maximum) { return maximum > 0 ? Geometry_Round(maximum) : 1000; }

float Radians(float degrees) { return degrees * kGeometryPi / 180.0f; }

// The cosine and sine of the double functions, rounded to single precision.
void UnitStep(float direction, float* dx, float* dy) {
    // The y part is negated because y grows downwards while angles turn anticlockwise: 90 degrees
    // steps by about (0, -1).
    const double d = Radians(direction);
    *dx = static_cast<float>(std::cos(d));
    *dy = -static_cast<float>(std::sin(d));
}

// Whether self is free one probe of the given angle (degrees) away. The
// probe's point is formed in double precision and rounded once.
bool ProbeFree(CInstance* self, float angle, bool all) {
    const double d = Radians(angle);
    const float px = static_cast<float>(double(self->x) + std::cos(d) * double(self->speed));
    const float py = static_cast<float>(double(self->y) - std::sin(d) * double(self->speed));
    return FreeAt(self, px, py, all);
}

// Sweeps both ways from the heading in steps of ten degrees to the first free angle on each side,
// then mirrors the heading about them. With heading 300 over a flat floor the sweeps stop at 180
// and 360, and 360 + 180 + 180 - 300 = 420, which SetDirection wraps to 60.
void BounceAdvanced(CInstance* self, bool movedBack, bool all) {
    const float a0 = static_cast<float>(Geometry_Round(self->direction / 10.0f)) * 10.0f;
    bool failed = false;
    float a1 = a0 - 350.0f;
    for (int k = 1; k <= 35; ++k) {
        if (ProbeFree(self, a0 - 10.0f * k, all)) {
            a1 = a0 - 10.0f * k;
            break;
        }
        failed = true;
    }
    float a2 = a0 + 350.0f;
    for (int k = 1; k <= 35; ++k) {
        if (ProbeFree(self, a0 + 10.0f * k, all)) {
            a2 = a0 + 10.0f * k;
            break;
        }
        failed = true;
    }
    // If the first probe on each side was free and the instance was not moved back, the heading is
    // kept.
    if (movedBack || failed) self->SetDirection(a2 + a1 + 180.0f - a0);
}

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all) {
    if (!self) return;
    const int n = Steps(maximum);
    float dx, dy;
    UnitStep(direction, &dx, &dy);
    if (n < 1 || !FreeAt(self, self->x, self->y, all)) return;
    // The next point is tested before the move, so the instance stops at the last free point, less
    // than one step from contact.
    for (int k = 0; k < n; ++k) {
        const float nx = self->x + dx, ny = self->y + dy;
        if (!FreeAt(self, nx, ny, all)) break;
        self->SetPosition(nx, ny);
    }
}

bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all) {
    if (!self) return true;
    const int n = Steps(maximum);
    float dx, dy;
    UnitStep(direction, &dx, &dy);
    bool free = FreeAt(self, self->x, self->y, all);
    if (free || n < 1) return free;
    // Here the move comes before the test, since the start is blocked. When the steps run out the
    // instance stays where they took it.
    for (int k = 0; k < n && !free; ++k) {
        self->SetPosition(self->x + dx, self->y + dy);
        free = FreeAt(self, self->x, self->y, all);
    }
    return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
    if (!self) return;
    bool movedBack = false;
    if (!FreeAt(self, self->x, self->y, all)) {
        self->SetPosition(self->xprevious, self->yprevious);
        movedBack = true;
    }
    if (advanced) {
        BounceAdvanced(self, movedBack, all);
        return;
    }
    // All three probes use the speeds as they were on entry, so they must come before any sign is
    // flipped.
    const bool h = FreeAt(self, self->x + self->hspeed, self->y, all);
    const bool v = FreeAt(self, self->x, self->y + self->vspeed, all);
    const bool d = FreeAt(self, self->x + self->hspeed, self->y + self->vspeed, all);
    if (!h) {
        self->SetHspeed(-self->hspeed);
        if (!v) self->SetVspeed(-self->vspeed);
    } else if (!v) {
        self->SetVspeed(-self->vspeed);
    } else if (!d) {
        // Each axis is free alone but not both together, as at an outer corner, so the instance
        // goes back the way it came.
        self->SetHspeed(-self->hspeed);
        self->SetVspeed(-self->vspeed);
    }
}

void Command_MoveSnap(CInstance* self, float hgrid, float vgrid) {
    if (!self) return;
    float x = self->x, y = self->y;
    // With a grid of 16, x = 37 gives 2.3125, rounds to 2 and lands on 32. A grid of zero or less
    // leaves that axis alone.
    if (hgrid > 0) x = static_cast<float>(std::nearbyint(x / hgrid)) * hgrid;
    if (vgrid > 0) y = static_cast<float>(std::nearbyint(y / vgrid)) * vgrid;
    self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
    if (!self) return;
    // The offset serves as a temporary velocity to set the direction, and SetSpeed then rescales
    // it: an offset of (3, 4) with speed 10 becomes (6, 8).
    self->SetHspeed(x - self->x);
    self->SetVspeed(y - self->y);
    self->SetSpeed(speed);
}
