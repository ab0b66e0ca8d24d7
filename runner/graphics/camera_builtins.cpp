// The camera_* and view_* builtins.
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/script_arrays.h"

// The script functions that create, change, query and apply cameras, plus the view functions.
// Cameras live in g_CameraManager and are named by id on every call; nothing is cached here
// between calls. Functions whose first argument is a camera id mostly go through Start, which puts
// -1 in the result, checks the arguments and looks the camera up, so an early exit leaves -1 as
// the answer. The view functions hold no logic of their own: they pass the call to the accessors
// of the built-in view variables. GR_Camera_RegisterBuiltins ties each function to its script
// name.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// Exactly `count` arguments, every one a real; otherwise the report and false.
bool Check(const char* name, int argc, RValue* args, int count, const char* typeText = "() - parameter wrong type") {
    // The count comes first, so a caller that gets true may read args[0] to args[count - 1]
    // without testing argc again.
    if (argc != count) {
        Error_Report((std::string(name) + "() - wrong number of arguments").c_str(), false);
        return false;
    }
    // Nothing is converted here: a kind other than VALUE_REAL is refused. The first bad argument
    // ends the scan, so a call reports at most one error.
    for (int i = 0; i < argc; ++i) {
        if (RValue_Kind(&args[i]) != VALUE_REAL) {
            Error_Report((std::string(name) + typeText).c_str(), false);
            return false;
        }
    }
    return true;
}

// Check joins this directly to the function name, so the text has to bring its own "()". It
// replaces the default wording for the pair setters, the angle setter and the matrix getters.
constexpr const char* kHasWrongType = "() - parameter has wrong type";

// A camera builtin's common start: result -1, the checks, the camera (null: do nothing).
CCamera* Start(const char* name, RValue* result, int argc, RValue* args, int count, const char* typeText = "() - parameter wrong type") {
    // Set before any check, so wrong arguments and an unknown id both answer -1. Setters never
    // overwrite it, which means -1 is also their answer on success.
    RValue_SetReal(result, -1);
    if (!Check(name, argc, args, count, typeText)) return nullptr;
    // Reading args[0] relies on Check having matched argc to count, so count must be at least 1.
    return g_CameraManager.GetCamera(ZZGI32(args, 0));
}

QB_BUILTIN(F_Create) {
    RValue_SetReal(result, -1);
    if (argc != 0) {
        Error_Report("camera_create() - doesn't take any arguments", false);
        return;
    }
    // Unlike camera_create_view, this sets no field and builds no matrix after creation; the
    // script does that through the setters.
    if (CCamera* c = g_CameraManager.CreateCamera()) RValue_SetReal(result, c->GetID());
}

QB_BUILTIN(F_CreateView) {
    RValue_SetReal(result, -1);
    // Position and size have no defaults, hence the minimum of four. Arguments after the tenth are
    // type-checked below but otherwise ignored.
    if (argc < 4) {
        Error_Report("camera_create_view() - must have at least 4 arguments", false);
        return;
    }
    // Passing argc as the expected count makes the count test succeed by definition, which leaves
    // only the type test.
    if (!Check("camera_create_view", argc, args, argc)) return;
    CCamera* c = g_CameraManager.CreateCamera();
    if (!c) return;
    c->viewX = ZZGF(args, 0), c->viewY = ZZGF(args, 1), c->viewWidth = ZZGF(args, 2), c->viewHeight = ZZGF(args, 3);
    // Each missing trailing argument gets its own default: no rotation, no target, speeds of -1,
    // which following treats as unlimited, and no border. Arguments are positional, so giving a
    // border means giving angle, target and speeds too.
    c->viewAngle = argc > 4 ? ZZGF(args, 4) : 0.0f;
    c->viewTarget = argc > 5 ? ZZGI32(args, 5) : -1;
    c->viewSpeedX = argc > 6 ? ZZGF(args, 6) : -1.0f;
    c->viewSpeedY = argc > 7 ? ZZGF(args, 7) : -1.0f;
    c->viewBorderX = argc > 8 ? ZZGF(args, 8) : 0.0f;
    c->viewBorderY = argc > 9 ? ZZGF(args, 9) : 0.0f;
    // The fields hold the top-left corner but Build2DView wants the centre: x 100 with width 640
    // gives 420. The fields must be filled before this line, since the centre is computed from
    // them.
    c->Build2DView(c->viewX + c->viewWidth / 2, c->viewY + c->viewHeight / 2);
    RValue_SetReal(result, c->GetID());
}

QB_BUILTIN(F_Destroy) {
    // The pointer from Start only shows that the camera exists; destruction goes by id. An unknown
    // id therefore never reaches the manager's DestroyCamera.
    if (Start("camera_destroy", result, argc, args, 1)) g_CameraManager.DestroyCamera(ZZGI32(args, 0));
}
QB_BUILTIN(F_Apply) {
    if (CCamera* c = Start("camera_apply", result, argc, args, 1)) c->Apply();
}
QB_BUILTIN(F_GetActive) {
    RValue_SetReal(result, -1);
    if (!Check("camera_get_active", argc, args, 0)) return;
    // The active camera is null when no view is being drawn through one, and the answer then stays
    // -1.
    if (const CCamera* c = g_CameraManager.GetActiveCamera()) RValue_SetReal(result, c->GetID());
}
QB_BUILTIN(F_GetDefault) {
    RValue_SetReal(result, -1);
    if (!Check("camera_get_default", argc, args, 0)) return;
    // g_DefaultCameraId is a bare number, so it is looked up before being handed out; if no camera
    // carries it, the answer is -1.
    if (g_CameraManager.GetCamera(g_DefaultCameraId)) RValue_SetReal(result, g_DefaultCameraId);
}
QB_BUILTIN(F_SetDefault) {
    if (argc < 1) return;
    const int32_t id = ZZGI32(args, 0);
    // An id that matches no camera leaves the previous default in force.
    if (g_CameraManager.GetCamera(id)) g_DefaultCameraId = id;
}

// Shared body of the two matrix setters, with kProjection choosing the target. It does its own
// checks because Check accepts only reals and the second argument here is an array.
template <bool kProjection>
void SetMatrix(const char* name, RValue* result, int argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 2) {
        Error_Report((std::string(name) + "() - wrong number of arguments").c_str(), false);
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_REAL || RValue_Kind(&args[1]) != VALUE_ARRAY) {
        Error_Report((std::string(name) + "() - parameter wrong type").c_str(), false);
        return;
    }
    CCamera* c = g_CameraManager.GetCamera(ZZGI32(args, 0));
    if (!c) return;
    int32_t n = 0;
    // Yields the first row and its length in n; a null row means the value holds no usable array,
    // which is reported separately from a wrong length.
    RValue* row = GR_ArrayFirstRow(&args[1], &n);
    if (!row) {
        Error_ReportScript((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
        return;
    }
    // The loop below reads 16 entries, so a shorter row would be overrun. A longer one is refused
    // as well, not cut.
    if (n != 16) {
        Error_ReportScript((std::string(name) + "() - must be 16 entries in array").c_str(), false);
        return;
    }
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = ZZGF(row, i);
    // Going through the setter matters: it also refreshes the inverse, the combined matrix and
    // is2D, which writing projMat or viewMat directly would leave stale.
    if (kProjection) c->SetProjMat(m);
    else c->SetViewMat(m);
}
QB_BUILTIN(F_SetViewMat) { SetMatrix<false>("camera_set_view_mat", result, argc, args); }
QB_BUILTIN(F_SetProjMat) { SetMatrix<true>("camera_set_proj_mat", result, argc, args); }

// Setters of one or two fields of a camera.
#define QB_SET_INT(Fn, name, field) \
    QB_BUILTIN(Fn) {                \
        if (CCamera* c = Start(name, result, argc, args, 2)) c->field = ZZGI32(args, 1); \
    }
// These store the number as given, without checking that such an instance, object or script
// exists, and they do not raise viewChanged.
QB_SET_INT(F_SetTarget, "camera_set_view_target", viewTarget)
QB_SET_INT(F_SetUpdateScript, "camera_set_update_script", updateScript)
QB_SET_INT(F_SetBeginScript, "camera_set_begin_script", beginScript)
QB_SET_INT(F_SetEndScript, "camera_set_end_script", endScript)

#define QB_SET_PAIR(Fn, name, a, b, changes)                                          \
    QB_BUILTIN(Fn) {                                                                  \
        if (CCamera* c = Start(name, result, argc, args, 3, kHasWrongType)) {         \
            c->a = ZZGF(args, 1);                                                     \
            c->b = ZZGF(args, 2);                                                     \
            if (changes) c->viewChanged = true;                                       \
        }                                                                             \
    }
QB_SET_PAIR(F_SetPos, "camera_set_view_pos", viewX, viewY, true)
QB_SET_PAIR(F_SetSize, "camera_set_view_size", viewWidth, viewHeight, true)
QB_SET_PAIR(F_SetSpeed, "camera_set_view_speed", viewSpeedX, viewSpeedY, false)
QB_SET_PAIR(F_SetBorder, "camera_set_view_border", viewBorderX, viewBorderY, false)

QB_BUILTIN(F_SetAngle) {
    // The angle raises viewChanged just as position and size do, while speed and border do not.
    // The matrices are not rebuilt here, so camera_get_view_mat called straight afterwards still
    // returns the old one.
    if (CCamera* c = Start("camera_set_view_angle", result, argc, args, 2, kHasWrongType)) {
        c->viewAngle = ZZGF(args, 1);
        c->viewChanged = true;
    }
}

// The script receives a copy of the 16 floats widened to double, in the order they are stored, so
// editing the returned array does not alter the camera. For an unknown id the result is the real
// -1, not an array.
template <bool kProjection>
void GetMatrix(const char* name, RValue* result, int argc, RValue* args) {
    if (CCamera* c = Start(name, result, argc, args, 1, kHasWrongType)) {
        double m[16];
        for (int i = 0; i < 16; ++i) m[i] = kProjection ? c->projMat[i] : c->viewMat[i];
        RValue_SetRealArray(result, m, 16);
    }
}
QB_BUILTIN(F_GetViewMat) { GetMatrix<false>("camera_get_view_mat", result, argc, args); }
QB_BUILTIN(F_GetProjMat) { GetMatrix<true>("camera_get_proj_mat", result, argc, args); }

// A result of -1 can be ambiguous: from camera_get_view_target it means either that there is no
// such camera or that the camera follows nothing.
#define QB_GET(Fn, name, field)                                                          \
    QB_BUILTIN(Fn) {                                                                     \
        if (CCamera* c = Start(name, result, argc, args, 1)) RValue_SetReal(result, double(c->field)); \
    }
QB_GET(F_GetTarget, "camera_get_view_target", viewTarget)
QB_GET(F_GetUpdateScript, "camera_get_update_script", updateScript)
QB_GET(F_GetBeginScript, "camera_get_begin_script", beginScript)
QB_GET(F_GetEndScript, "camera_get_end_script", endScript)
QB_GET(F_GetX, "camera_get_view_x", viewX)
QB_GET(F_GetY, "camera_get_view_y", viewY)
QB_GET(F_GetWidth, "camera_get_view_width", viewWidth)
QB_GET(F_GetHeight, "camera_get_view_height", viewHeight)
QB_GET(F_GetSpeedX, "camera_get_view_speed_x", viewSpeedX)
QB_GET(F_GetSpeedY, "camera_get_view_speed_y", viewSpeedY)
QB_GET(F_GetBorderX, "camera_get_view_border_x", viewBorderX)
QB_GET(F_GetBorderY, "camera_get_view_border_y", viewBorderY)
QB_GET(F_GetAngle, "camera_get_view_angle", viewAngle)

// The view builtins read and write the room's view variables through their own accessors.
const BuiltinVariableRecord* ViewVariable(const char* name) { return Variable_BuiltIn_Record(Variable_BuiltIn_Find(name)); }

// The variable name is a template argument, so each instantiation is a plain function that fits
// the registration table without needing extra data.
template <const char* kName>
void ViewGet(RValue* result, CInstance* self, CInstance*, int, RValue* args) {
    // args[0] is the view number, used as the index into the variable. It is not range-checked
    // here, and a missing record or getter leaves the result untouched.
    if (const BuiltinVariableRecord* r = ViewVariable(kName); r && r->getter) r->getter(self, ZZGI32(args, 0), result);
}
template <const char* kName>
void ViewSet(RValue*, CInstance* self, CInstance*, int, RValue* args) {
    // The value is passed on as an RValue, unconverted, so its interpretation belongs to the
    // variable's setter. A variable with no setter is left alone.
    if (const BuiltinVariableRecord* r = ViewVariable(kName); r && r->setter) r->setter(self, ZZGI32(args, 0), &args[1]);
}

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kVisible[] = "view_visible", kXport[] = "view_xport", kYport[] = "view_yport", kWport[] = "view_wport",
               kHport[] = "view_hport", kSurface[] = "view_surface_id", kCamera[] = "view_camera";

}  // namespace

// A new function becomes callable only with a row in this table. Keep the name equal to the one
// the function passes to Start or Check, since error messages use that one. The count -1 belongs
// to camera_create_view, the one entry that takes a varying number of arguments and checks the
// minimum itself.
void GR_Camera_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"camera_create", F_Create, 0},
        {"camera_create_view", F_CreateView, -1},
        {"camera_destroy", F_Destroy, 1},
        {"camera_apply", F_Apply, 1},
        {"camera_get_active", F_GetActive, 0},
        {"camera_get_default", F_GetDefault, 0},
        {"camera_set_default", F_SetDefault, 1},
        {"camera_set_view_mat", F_SetViewMat, 2},
        {"camera_set_proj_mat", F_SetProjMat, 2},
        {"camera_set_view_target", F_SetTarget, 2},
        {"camera_set_update_script", F_SetUpdateScript, 2},
        {"camera_set_begin_script", F_SetBeginScript, 2},
        {"camera_set_end_script", F_SetEndScript, 2},
        {"camera_set_view_pos", F_SetPos, 3},
        {"camera_set_view_size", F_SetSize, 3},
        {"camera_set_view_speed", F_SetSpeed, 3},
        {"camera_set_view_border", F_SetBorder, 3},
        {"camera_set_view_angle", F_SetAngle, 2},
        {"camera_get_view_mat", F_GetViewMat, 1},
        {"camera_get_proj_mat", F_GetProjMat, 1},
        {"camera_get_view_target", F_GetTarget, 1},
        {"camera_get_update_script", F_GetUpdateScript, 1},
        {"camera_get_begin_script", F_GetBeginScript, 1},
        {"camera_get_end_script", F_GetEndScript, 1},
        {"camera_get_view_x", F_GetX, 1},
        {"camera_get_view_y", F_GetY, 1},
        {"camera_get_view_width", F_GetWidth, 1},
        {"camera_get_view_height", F_GetHeight, 1},
        {"camera_get_view_speed_x", F_GetSpeedX, 1},
        {"camera_get_view_speed_y", F_GetSpeedY, 1},
        {"camera_get_view_border_x", F_GetBorderX, 1},
        {"camera_get_view_border_y", F_GetBorderY, 1},
        {"camera_get_view_angle", F_GetAngle, 1},
        {"view_get_visible", ViewGet<kVisible>, 1},
        {"view_get_xport", ViewGet<kXport>, 1},
        {"view_get_yport", ViewGet<kYport>, 1},
        {"view_get_wport", ViewGet<kWport>, 1},
        {"view_get_hport", ViewGet<kHport>, 1},
        {"view_get_surface_id", ViewGet<kSurface>, 1},
        {"view_get_camera", ViewGet<kCamera>, 1},
        {"view_set_visible", ViewSet<kVisible>, 2},
        {"view_set_xport", ViewSet<kXport>, 2},
        {"view_set_yport", ViewSet<kYport>, 2},
        {"view_set_wport", ViewSet<kWport>, 2},
        {"view_set_hport", ViewSet<kHport>, 2},
        {"view_set_surface_id", ViewSet<kSurface>, 2},
        {"view_set_camera", ViewSet<kCamera>, 2},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
