// Reading objects from the OBJT chunk and preparing them for the game. The
// chunk has been checked by the loader: offsets and counts are inside it.
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object.h"

// Reads the fixed words at the start of the entry, then the physics block if the version has one,
// then the event lists. Offsets found inside the entry count from base, not from the entry. The
// result is true on every path.
bool CObject::LoadFromChunk(const uint8_t* entry, const uint8_t* base) {
    Clear();
    int32_t sprite = DataFile_Int(entry + 4);
    // The top bit is a marker only when the three bits below it are clear. 0x80000005 sets
    // g_ObjectMarkerFlag and becomes sprite 5, while -1 has those bits set and stays -1.
    if ((sprite & 0x70000000) == 0) {
        if (sprite & int32_t(0x80000000u)) g_ObjectMarkerFlag = true;
        sprite &= 0x7FFFFFFF;
    }
    m_spriteIndex = sprite;
    // Only these three flags come from the entry; the rest of m_flags is kept.
    uint32_t flags = m_flags & ~(OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT);
    if (DataFile_Word(entry + 12)) flags |= OBJECT_SOLID;
    if (DataFile_Word(entry + 8)) flags |= OBJECT_VISIBLE;
    if (DataFile_Word(entry + 20)) flags |= OBJECT_PERSISTENT;
    m_flags = flags;
    m_depth = DataFile_Int(entry + 16);
    m_parentIndex = DataFile_Int(entry + 24);
    Object_EventsChanged();
    m_maskIndex = DataFile_Int(entry + 28);

    const int version = g_Header.bytecodeVersion;
    m_usesPhysics = 0;
    // This cursor ends up at the event table, which starts right here before version 6 and after
    // the physics block and its points from then on.
    const uint8_t* at = entry + 32;
    if (version >= 6) {
        m_usesPhysics = DataFile_Word(entry + 32) != 0;
        m_sensor = DataFile_Word(entry + 36) != 0;
        m_shape = DataFile_Int(entry + 40);
        m_density = DataFile_Float(entry + 44);
        m_restitution = DataFile_Float(entry + 48);
        m_group = DataFile_Int(entry + 52);
        m_linearDamping = DataFile_Float(entry + 56);
        m_angularDamping = DataFile_Float(entry + 60);
        m_pointCount = DataFile_Int(entry + 64);
        at = entry + 68;
        // Versions 6 to 8 store no friction, awake or kinematic words, so their points begin at
        // byte 68 instead of 80.
        if (version < 9) {
            m_friction = 0.2f;
            m_awake = 1;
            m_kinematic = 0;
        } else {
            m_friction = DataFile_Float(entry + 68);
            m_awake = DataFile_Word(entry + 72) != 0;
            m_kinematic = DataFile_Word(entry + 76) != 0;
            at = entry + 80;
        }
        if (m_pointCount > 0) {
            // A point takes 8 bytes, so 4 points copy 32 bytes and move the cursor as far.
            const size_t bytes = size_t(m_pointCount) * 8;
            m_points = static_cast<float*>(MemoryManager::Alloc(bytes, "Object_Class", 240, false));
            std::memcpy(m_points, at, bytes);
            at += bytes;
        } else {
            m_pointCount = 0;
        }
    }

    const uint32_t types = DataFile_Word(at);
    // Event types beyond kEventTypeCount are ignored.
    for (uint32_t t = 0; t < types && t < uint32_t(kEventTypeCount); ++t) {
        const uint8_t* list = base + DataFile_Word(at + 4 + 4 * t);
        const uint32_t count = DataFile_Word(list);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t evOffset = DataFile_Word(list + 4 + 4 * i);
            if (evOffset == 0) continue;  // an empty place in the list names no event
            const uint8_t* ev = base + evOffset;
            const int32_t number = DataFile_Int(ev);
            if (number < 0) continue;
            // A number listed twice loads into the event already in its slot, so no second CEvent
            // is made.
            CEvent*& slot = Slot(int(t), number);
            if (!slot) slot = new CEvent();
            slot->Load(ev + 4, base);
        }
    }
    return true;
}

// An object's index is its place in the chunk. A zero offset leaves that index without an object,
// and later ones keep theirs.
bool Object_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    Object_Init();
    const int32_t count = DataFile_Int(chunk);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = DataFile_Word(chunk + 4 + 4 * uint32_t(i));
        if (offset == 0) continue;
        const uint8_t* entry = base + offset;
        CObject* o = new CObject(i);
        o->LoadFromChunk(entry, base);
        o->SetName(DataFile_String(base, DataFile_Word(entry)));
        Object_Insert(o);
    }
    // Indices past the last present entry still count.
    if (Object_Count() < count) Object_SetCount(count);
    // Parents are given by index and may stand later in the chunk than their children, so this
    // waits until all are inserted.
    Object_ResolveParents();
    return true;
}

bool Object_Prepare() {
    dbg_csol->Output("Preparing %d objects:\n", Object_Count());
    bool ok = true;
    Object_ForEach([&](CObject* o) {
        // The walk can't be stopped, so after a failure the remaining objects are passed over and
        // g_EventObject stays on the one that failed.
        if (!ok) return;
        dbg_csol->Output("\tObjects %d: %s\n", o->m_index, o->m_name ? o->m_name : "");
        g_EventObject = o->m_index;
        ok = o->Compile();
    });
    if (!ok) return false;
    Object_ResolveParents();
    return true;
}
