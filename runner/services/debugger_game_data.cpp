// The game-structure packet: every code object with its bytecode, objects
// and their events, scripts, the name tables, room and instance creation
// codes, and time lines, in one reply to the debugger.
#include <cstdint>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/object/object.h"
#include "runner/object/script_table.h"
#include "runner/object/time_line.h"
#include "runner/services/debugger_game_data.h"
#include "runner/services/debugger_handles.h"
#include "runner/services/debugger_link.h"
#include "runner/services/os_builtins.h"
#include "runner/vm/vm_hooks.h"

namespace {

// A tag opens each section of the packet, its first letter in the highest byte.
// Debug_WriteGameStructure writes them in the order they are listed here.
constexpr uint32_t kTagVersion = 0x5645525F;   // "VER_"
constexpr uint32_t kTagCode = 0x434F4445;      // "CODE"
constexpr uint32_t kTagObjects = 0x4F424A5F;   // "OBJ_"
constexpr uint32_t kTagScripts = 0x53435254;   // "SCRT"
constexpr uint32_t kTagNames = 0x46554E43;     // "FUNC"
constexpr uint32_t kTagRoomCodes = 0x43434F44; // "CCOD"
constexpr uint32_t kTagTimeLines = 0x544D4C4E; // "TMLN"
constexpr uint32_t kFormatVersion = 4;
// Each object carries exactly this many event lists, one after another with no type number, so the
// debugger knows an event's type by the position of its list.
constexpr int kEventTypesSent = 11;

// All ones stands for no code, since 0 is a valid index.
uint32_t CodeIndex(const CCode* code) { return code ? uint32_t(code->m_index) : 0xFFFFFFFFu; }

void WriteCodeObjects(DebugWriter& w) {
    // The number of items is not known before the walk, so they are counted as they are written:
    // Add after each complete item, End once after the last.
    DebugCountedList list(w);
    for (CCode* c = CodeObjectList_Head(); c; c = c->m_next) {
        w.U32(uint32_t(c->m_index));
        w.String(c->m_name);
        const VMBuffer* b = c->m_code;
        // Code without bytecode is still listed, with an empty block, so that its index and name
        // are known to the debugger.
        if (b && b->m_words && b->m_size > 0) {
            w.ByteBlock(b->m_words, b->m_size);
        } else {
            w.ByteBlock(nullptr, 0);
        }
        list.Add();
    }
    list.End();
}

void WriteObjects(DebugWriter& w) {
    DebugCountedList list(w);
    for (int i = 0; i < Object_Count(); ++i) {
        const CObject* o = Object_Data(i);
        // Empty places are skipped, so an object's position in the packet says nothing about its
        // index; that is why the index is sent with each one.
        if (!o) continue;
        w.U32(uint32_t(o->m_index));
        // The other flag bits stay behind, as the mask lets just these three through.
        w.U32(o->m_flags & (OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT));
        w.U32(uint32_t(o->m_spriteIndex));
        w.U32(uint32_t(o->m_maskIndex));
        w.U32(uint32_t(o->m_depth));
        w.U32(uint32_t(o->m_parentIndex));
        w.String(o->GetName());
        for (int type = 0; type < kEventTypesSent; ++type) {
            const EventSlots& slots = o->m_events[type];
            DebugCountedList events(w);
            for (int32_t number = 0; number < slots.count; ++number) {
                const CEvent* e = slots.events ? slots.events[number] : nullptr;
                // Empty slots are left out and the slot number goes with each event. Events in
                // slots 0 and 3 give a list of two, numbered 0 and 3.
                if (!e) continue;
                w.U32(uint32_t(number));
                w.U32(CodeIndex(e->m_code));
                // The handle is what the debugger sends back, with an offset added, to place a
                // breakpoint in this event. An event without code gets handle 0.
                w.U64(Debug_CodeHandle(e->m_code));
                w.String(e->m_code ? e->m_code->m_name : nullptr);
                events.Add();
            }
            events.End();
        }
        list.Add();
    }
    list.End();
}

// Unlike objects, every script place produces an item, even an empty one, so an item's position is
// the script's number.
void WriteScripts(DebugWriter& w) {
    DebugCountedList list(w);
    for (int i = 0; i < Script_Count(); ++i) {
        const CScript* s = Script_Data(i);
        const CCode* code = s ? s->GetCode() : nullptr;
        const int32_t index = code ? code->m_index : -1;
        w.U32(uint32_t(index));
        // The handle follows just when there is code. A reader must look at the index first: after
        // all ones the name comes next.
        if (index >= 0) w.U64(Debug_CodeHandle(code));
        w.String(s ? s->GetName() : nullptr);
        list.Add();
    }
    list.End();
}

// Writes the tables that turn numbers in bytecode and in later replies into names: functions,
// built-in variables, globals, instance variables, locals for each code object, then strings. They
// follow one another without tags, so their order and counts are all that separates them.
void WriteNameTables(DebugWriter& w) {
    w.U32(uint32_t(Function_Count()));
    for (int i = 0; i < Function_Count(); ++i) {
        const BuiltinFunctionRecord* r = Function_Record(i);
        w.String(r ? r->name : nullptr);
    }
    {
        DebugCountedList list(w);
        for (int i = 0; i < Variable_BuiltIn_Count(); ++i) {
            // Entries without a name are left out, so this list needs counting, while the function
            // table keeps its empty places and can send its count first.
            if (const char* name = Variable_BuiltIn_GetName(i)) {
                w.String(name);
                list.Add();
            }
        }
        list.End();
    }
    const int globals = Variable_ScopeNameCount(VARIABLE_SCOPE_GLOBAL);
    w.U32(uint32_t(globals));
    for (int s = 0; s < globals; ++s) {
        w.S32(s);
        w.String(Variable_ScopeNameAt(VARIABLE_SCOPE_GLOBAL, s));
    }
    const int instances = Variable_ScopeNameCount(VARIABLE_SCOPE_INSTANCE);
    w.U32(uint32_t(instances));
    for (int s = 0; s < instances; ++s) {
        // Each scope has its own range of slot numbers: globals from 0, instance variables from
        // kVariableSlotBase, locals from 200000.
        w.S32(kVariableSlotBase + s);
        w.String(Variable_ScopeNameAt(VARIABLE_SCOPE_INSTANCE, s));
    }
    const std::vector<CodeLocals>& locals = Variable_CodeLocals();
    w.U32(uint32_t(locals.size()));
    for (const CodeLocals& c : locals) {
        w.String(c.codeName.c_str());
        w.U32(uint32_t(c.names.size()));
        for (size_t p = 0; p < c.names.size(); ++p) {
            // Numbering starts again for each code object, so its third local is 200002.
            // ReadFrameState sends local values from the same base.
            w.S32(200000 + int32_t(p));
            w.String(c.names[p].c_str());
        }
    }
    // The string table's address is no business of the debugger's: 0.
    w.U64(0);
    const VMHooks& vm = VM_Hooks();
    // Without the hook the table is sent as empty, and the sections after it stay readable.
    const int strings = vm.stringCount ? vm.stringCount() : 0;
    w.U32(uint32_t(strings));
    for (int i = 0; i < strings; ++i) w.String(vm.stringText ? vm.stringText(i) : nullptr);
}

void WriteRoomCodes(DebugWriter& w) {
    const DebuggerHooks& hooks = Debug_Hooks();
    // Both hooks are needed to describe a room; if either is absent the section holds zero rooms.
    const int rooms = hooks.roomCount && hooks.roomCodes ? hooks.roomCount() : 0;
    w.U32(uint32_t(rooms));
    int k = 0;  // instance creation codes so far, across all rooms
    for (int i = 0; i < rooms; ++i) {
        DebugRoomCodes room;
        hooks.roomCodes(i, &room);
        w.String(room.name);
        if (room.creationCode) {
            w.U32(CodeIndex(room.creationCode));
            w.U64(Debug_CodeHandle(room.creationCode));
        } else {
            // A room without creation code gets this word and no handle, whereas one with code has
            // both.
            w.U32(0xFFFFFFFFu);
        }
        DebugCountedList list(w);
        for (const auto& [code, objectIndex] : room.instanceCodes) {
            w.U32(CodeIndex(code));
            w.U64(Debug_CodeHandle(code));
            w.String(hooks.instanceCodeName ? hooks.instanceCodeName(k) : nullptr);
            w.U32(uint32_t(objectIndex));
            // The count runs on from room to room because the name hook numbers instance codes
            // across the whole game: if the first room has two, the first in the second room is
            // number 2.
            ++k;
            list.Add();
        }
        list.End();
    }
}

void WriteTimeLines(DebugWriter& w) {
    const int count = TimeLine_Count();
    w.U32(uint32_t(count));
    for (int i = 0; i < count; ++i) {
        const CTimeLine* t = TimeLine_Data(i);
        // A place whose time line is gone still takes an entry, so that positions match time line
        // numbers.
        w.String(TimeLine_Exists(i) ? TimeLine_Name(i) : nullptr);
        const int moments = t ? t->GetCount() : 0;
        w.U32(uint32_t(moments));
        for (int m = 0; m < moments; ++m) {
            const CEvent* e = t->GetEvent(m);
            const CCode* code = e ? e->m_code : nullptr;
            w.U32(uint32_t(t->GetTime(m)));
            w.U32(CodeIndex(code));
            // The handle is always written here, as 0 when the moment has no code, so every moment
            // has the same length.
            w.U64(Debug_CodeHandle(code));
        }
    }
}

}  // namespace

void Debug_WriteGameStructure(DebugWriter& w) {
    // The 2 is the command being answered. The reply is left open at the end: the caller calls
    // Debug_FinishReply, which needs the whole packet in the buffer.
    Debug_BeginReply(w, 2);
    w.U32(kTagVersion);
    w.U32(kFormatVersion);
    w.U32(uint32_t(Platform_GetOSType()));
    w.U32(kTagCode);
    WriteCodeObjects(w);
    w.U32(kTagObjects);
    WriteObjects(w);
    w.U32(kTagScripts);
    WriteScripts(w);
    w.U32(kTagNames);
    WriteNameTables(w);
    w.U32(kTagRoomCodes);
    WriteRoomCodes(w);
    w.U32(kTagTimeLines);
    WriteTimeLines(w);
}

void Debug_SendGameStructure(zzSocket* client, IBuffer* buffer) {
    if (!buffer) return;
    DebugWriter w(buffer);
    Debug_WriteGameStructure(w);
    dbg_csol->Output("Debug_SendGameStructure: packet size %d\n", w.Position());
    Debug_FinishReply(w, client);
}
