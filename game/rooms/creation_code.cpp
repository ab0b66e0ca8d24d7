/*
 * Applies a table of statements to one instance, strictly in order, so a later row sees what
 * earlier rows stored. Plain stores go through qbl::Set and so also reach builtin variables;
 * copies and multiplications work on the raw slot, which keeps the value's kind. A tag is built
 * with the runner's own builtins and then stored as text.
 */
#include "game/rooms/creation_code.h"

#include <string>

#include "runner/core/stack_trace.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_operators.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"

namespace room_code {

namespace {

// Bound ids of slot variables start at kVariableSlotBase, so the difference is the slot index. A
// builtin variable's id lies below that base and must not be passed here.
RValue& Slot(ZZObjectBase* owner, const CompiledVariableRef& var) {
    return owner->GetSlotRef(var.id - kVariableSlotBase);
}

// string(object_get_name(object_index)) + "_" + suffix; a name that is no
// text leaves only "_" + suffix.
void StoreTag(CInstance* self, const char* suffix) {
    RValue object = qbl::ValueOf(self, qbl::v::object_index);
    RValue name = qbl::CallBuiltinValue(self, self, qbl::f::object_get_name, 1, &object);
    RValue text = qbl::CallBuiltinValue(self, self, qbl::f::string, 1, &name);
    const char* t = RValue_Kind(&text) == VALUE_STRING ? RValue_GetStringText(&text) : nullptr;
    // The characters belong to the text value, so they are copied into the tag before the three
    // values are freed.
    const std::string tag = std::string(t ? t : "") + "_" + suffix;
    RValue_Free(&object);
    RValue_Free(&name);
    RValue_Free(&text);
    qbl::SetText(self, qbl::v::ID, tag.c_str());
}

// The variable keeps its kind; any kind that is no number is the operator's
// error.
void Multiply(CInstance* self, const CompiledVariableRef& var, double by) {
    RValue& slot = Slot(self, var);
    RValue right = qbl::RealValue(by);
    switch (RValue_Kind(&slot)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            slot.val *= RValue_ToReal(&right);
            break;
        case VALUE_INT32:
            // The factor becomes an integer before multiplying. The unsigned product wraps where a
            // signed one would be undefined: 2147483647 times 2 gives -2.
            slot.v32 =
                static_cast<int32_t>(static_cast<uint32_t>(slot.v32) * static_cast<uint32_t>(RValue_ToInt32(&right)));
            break;
        case VALUE_INT64:
            slot.v64 =
                static_cast<int64_t>(static_cast<uint64_t>(slot.v64) * static_cast<uint64_t>(RValue_ToInt64(&right)));
            break;
        default:
            RValue_OperatorTypeError("*=", &slot, &right);
            break;
    }
}

}  // namespace

void Run(const char* entry, CInstance* self, const Statement* statements, size_t count) {
    StackTraceScope trace(entry, 1);
    for (size_t i = 0; i < count; ++i) {
        const Statement& s = statements[i];
        switch (s.form) {
            case Form::Store:
                qbl::Set(self, *s.var, s.value);
                break;
            case Form::Tag:
                StoreTag(self, s.suffix);
                break;
            case Form::Copy:
                RValue_Assign(&Slot(self, *s.var), &Slot(self, *s.source));
                break;
            case Form::CopyGlobal:
                // Only the destination is global; the source is still read from the instance.
                RValue_Assign(&Slot(g_pGlobal, *s.var), &Slot(self, *s.source));
                break;
            case Form::Multiply:
                Multiply(self, *s.var, s.value);
                break;
        }
    }
}

}  // namespace room_code
