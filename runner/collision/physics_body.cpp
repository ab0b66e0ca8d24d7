/*
 * Builds a physics body for an instance from its object's collision shape, using the functions in
 * g_physics. The shape goes into a temporary fixture, scaled by the image scales and from pixels
 * to metres, which is handed to createBody and then deleted.
 */
#include <cmath>
#include <cstdio>

#include "runner/collision/collision.h"
#include "runner/core/error_report.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/sprite/sprite_table.h"

namespace {

PhysicsBodyServices g_physics;

enum : int { SHAPE_CIRCLE = 0, SHAPE_BOX = 1, SHAPE_POLYGON = 2 };

void ReportShape(const char* format, const char* name) {
    char text[512];
    std::snprintf(text, sizeof text, format, name ? name : "");
    Error_ReportScript(text, false);
}

}  // namespace

PhysicsBodyServices& PhysicsBody_Services() { return g_physics; }

void CInstance::CreatePhysicsBody(CPhysicsWorld* world, float pixelsToMetres) {
    const PhysicsBodyServices& p = g_physics;
    if (!object || !object->m_usesPhysics || !Sprite_Exists(sprite_index) || !world) return;
    // Both are checked before a fixture is made, so none is left over without a body to use it.
    if (!p.fixtureCreate || !p.createBody) return;
    const int fixture = p.fixtureCreate();
    const float k = pixelsToMetres;
    const float* pts = object->m_points;
    const int n = pts ? object->m_pointCount : 0;
    float offsetX = 0, offsetY = 0;
    if (object->m_shape == SHAPE_CIRCLE) {
        // Without a centre and a radius point there is no circle to make; the
        // body is still made, without a shape.
        if (n < 2) ReportShape("Corrupt shape data for %s\n", object->GetName());
        float scale = image_xscale;
        // Mirroring one axis counts as a difference too: scales of -1 and 1 are reported and the
        // circle is made at scale 1.
        if (!(std::fabs(image_xscale - image_yscale) < 0.0001f)) {
            ReportShape("Image scale for physics object using circle collision should not vary across axes: %s\n", object->GetName());
            scale = 1;
        }
        if (n >= 2) {
            // The offsets stay in pixels while the radius is in metres: centre (16, 16), radius
            // 16, scale 2 and 0.1 metres a pixel give offsets of -32 and a radius of 3.2.
            offsetX = -pts[0] * scale;
            offsetY = -pts[1] * scale;
            if (p.setCircleShape) p.setCircleShape(fixture, pts[2] * k * scale);
        }
    } else if (object->m_shape == SHAPE_BOX || object->m_shape == SHAPE_POLYGON) {
        if (p.setPolygonShape) p.setPolygonShape(fixture);
        // Mirroring one axis reverses the winding of the points, so they are added backwards to
        // restore it; mirroring both leaves it unchanged.
        const bool reverse = image_xscale * image_yscale < 0;
        for (int j = 0; j < n && p.addPoint; ++j) {
            const int at = reverse ? n - 1 - j : j;
            p.addPoint(fixture, pts[2 * at] * k * image_xscale, pts[2 * at + 1] * k * image_yscale);
        }
    }
    if (p.setProperties) p.setProperties(fixture, object);
    p.createBody(world, fixture, this, offsetX, offsetY);
    if (p.fixtureDelete) p.fixtureDelete(fixture);
}
