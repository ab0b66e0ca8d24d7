// Asynchronous buffer save and load: single calls and named groups become
// one request record each, whose tick does all the file work in the next
// async stage and whose event (72) reports {id, status, error}.
//
// Invariant: at most one of the two pending lists is non-empty; entries are
// owned by the pending list until issued, then by the request record. A load
// entry holds its buffer by reference (index and generation), so a buffer
// deleted or replaced before the request runs is never written.
#include <cstring>
#include <string>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"
#include "runner/library/load_save.h"

struct BufferAsyncEntry {
    BufferAsyncEntry* next = nullptr;
    BufferRef buffer;
    std::string name;
    uint8_t* data = nullptr;  // memory-manager copy of the bytes to save
    int32_t size = 0;
    int32_t offset = 0;
    bool refused = false;  // a save of nothing: no file is written
    ~BufferAsyncEntry() { MemoryManager::Free(data); }
};

namespace {

constexpr int kSaveLoadEvent = 72;
// The lengths of the folder and file names a request builds.
constexpr size_t kGroupNameMax = 1024;
constexpr size_t kFileNameMax = 2048;

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries, const char* group, bool saving, bool fromGroup)
        : HTTP_REQ_CONTEXT(nullptr, 0, Buffer_ProcessAsyncSaveLoad, nullptr, nullptr, false),
          m_entries(entries), m_group(group), m_saving(saving), m_fromGroup(fromGroup) {
        m_tick = Buffer_AsyncSaveLoadTick;
        // A save still pending when the run ends is written all the same.
        if (saving) m_finishAtExit = Buffer_AsyncSaveLoadTick;
    }
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override {
        while (m_entries) {
            BufferAsyncEntry* next = m_entries->next;
            delete m_entries;
            m_entries = next;
        }
    }

    BufferAsyncEntry* m_entries;
    std::string m_group;
    bool m_saving;
    int32_t m_saveStatus = 1;
    int32_t m_error = 0;
    bool m_fromGroup;
};

struct AsyncState {
    bool groupOpen = false;
    std::string group;
    BufferAsyncEntry* saves = nullptr;
    BufferAsyncEntry* loads = nullptr;
    std::string subtitle, slotTitle;
    bool showDialog = false;
    int32_t padIndex = 0, slotSize = 0;
};
AsyncState g_async;

void FreeList(BufferAsyncEntry*& list) {
    while (list) {
        BufferAsyncEntry* next = list->next;
        delete list;
        list = next;
    }
}

// Joined before mapping, so "../" in either part is resolved by the sandbox
// as one name. Empty when the parts are too long.
std::string JoinedName(const std::string& group, const std::string& name) {
    if (group.size() >= kGroupNameMax) return std::string();
    std::string joined = group + "/" + name;
    if (joined.size() >= kFileNameMax) return std::string();
    return joined;
}

unsigned char* ReadEither(const std::string& name, int32_t* size) {
    if (name.empty() || name.size() >= kFileNameMax) return nullptr;
    if (LoadSave_FileExistsBySaveName(name.c_str())) return LoadSave_ReadFileBySaveName(name.c_str(), size);
    return LoadSave_ReadFileByReadName(name.c_str(), size);
}

void RunSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
    for (BufferAsyncEntry* e = r->m_entries; e; e = e->next) {
        const std::string path = e->refused ? std::string() : JoinedName(r->m_group, e->name);
        if (path.empty() || !LoadSave_WriteWholeFile(path.c_str(), e->data, e->size)) r->m_saveStatus = 0;
    }
}

void RunLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
    for (BufferAsyncEntry* e = r->m_entries; e; e = e->next) {
        int32_t length = 0;
        unsigned char* bytes = ReadEither(JoinedName(r->m_group, e->name), &length);
        if (!bytes) bytes = ReadEither(e->name, &length);
        if (!bytes) {
            r->m_saveStatus = 0;
            continue;
        }
        if (IBuffer* buffer = Buffer_Resolve(e->buffer)) {
            // Loads grow the buffer whatever its kind, but not from an absurd offset.
            if (buffer->GrowOffsetAllowed(e->offset)) {
                IBuffer::CopyMemoryToBuffer(buffer, bytes, length, 0, e->size, e->offset, true, false, false);
            } else {
                dbg_csol->Output("buffer_load_async: offset %d is more than %d bytes past the end of the buffer: %s is not loaded\n",
                                 e->offset, kBufferMaxGrowOffset, e->name.c_str());
                r->m_saveStatus = 0;
            }
        } else {
            r->m_saveStatus = 0;  // deleted since the call
        }
        MemoryManager::Free(bytes);
    }
}

}  // namespace

int32_t Buffer_IssueAsyncGroup(bool saving, BufferAsyncEntry* entries, const char* group, bool fromGroup) {
    if (g_async.saves == entries) g_async.saves = nullptr;
    if (g_async.loads == entries) g_async.loads = nullptr;
    if (!saving) {
        int files = 0, found = 0;
        for (BufferAsyncEntry* e = entries; e; e = e->next) {
            dbg_csol->Output("LOAD: checking file %s\n", e->name.c_str());
            ++files;
            if (e->name.size() < kFileNameMax && LoadSave_FileExistsByReadName(e->name.c_str())) ++found;
        }
        dbg_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, found);
        if (found != 0 && found != files) {
            FreeList(entries);
            Error_Runtime("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* r = new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, group, saving, fromGroup);
    return r->m_id;
}

void Buffer_AsyncSaveLoadTick(HTTP_REQ_CONTEXT* record) {
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (r->m_state == ASYNC_FINISHED) return;
    if (r->m_saving) RunSave(r);
    else RunLoad(r);
    r->m_state = ASYNC_FINISHED;
}

int Buffer_ProcessAsyncSaveLoad(HTTP_REQ_CONTEXT* record, void*, int32_t* map) {
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"status", nullptr, double(r->m_saveStatus)},
        {"error", nullptr, double(r->m_error)},
    };
    *map = Async_CreateMap(values, 3);
    return kSaveLoadEvent;
}

void Buffer_ResetAsync() {
    FreeList(g_async.saves);
    FreeList(g_async.loads);
    g_async = AsyncState{};
}

// The builtins' side.

namespace buffer_async {

constexpr const char* kMixing = "mixing async save and loads in the same group";

int32_t Save(IBuffer* buffer, const char* name, int32_t offset, int32_t size) {
    if (g_async.loads) {
        Error_Runtime("%s", kMixing);
        return -1;
    }
    auto* e = new BufferAsyncEntry();
    e->name = name ? name : "";
    // The bytes as they are now; a range outside the buffer is cut to it,
    // and an offset past the end saves nothing.
    int32_t count = 0;
    if (buffer && offset > 0 && offset >= buffer->m_size) {
        dbg_csol->Output("buffer_save_async: offset %d is past the end of the buffer (%d bytes): %s is not written\n",
                         offset, buffer->m_size, e->name.c_str());
        e->refused = true;
    } else if (buffer) {
        buffer->GetRangeCopy(&e->data, &count, offset, size);
    }
    e->size = count;
    e->offset = offset;
    e->next = g_async.saves;
    g_async.saves = e;
    if (g_async.groupOpen) return -1;
    return Buffer_IssueAsyncGroup(true, g_async.saves, "default", false);
}

int32_t Load(int32_t index, const char* name, int32_t offset, int32_t size) {
    if (g_async.saves) {
        Error_Runtime("%s", kMixing);
        return -1;
    }
    auto* e = new BufferAsyncEntry();
    e->buffer = Buffer_Ref(index);
    e->name = name ? name : "";
    e->size = size;
    e->offset = offset;
    e->next = g_async.loads;
    g_async.loads = e;
    if (g_async.groupOpen) return -1;
    return Buffer_IssueAsyncGroup(false, g_async.loads, "default", false);
}

void GroupBegin(const char* name) {
    if (g_async.groupOpen) {
        Error_Runtime("only one buffer group at a time");
        return;
    }
    const std::string text = name ? name : "";
    if (text.find_first_of(" \t\r\n\\/") != std::string::npos) {
        Error_Runtime("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_async.groupOpen = true;
    g_async.group = text;
}

int32_t GroupEnd() {
    if (!g_async.groupOpen) {
        Error_Runtime("no matching buffer_group_begin");
        return -1;
    }
    const std::string group = g_async.group;
    g_async.groupOpen = false;
    g_async.group.clear();
    if (g_async.loads) return Buffer_IssueAsyncGroup(false, g_async.loads, group.c_str(), true);
    if (g_async.saves) return Buffer_IssueAsyncGroup(true, g_async.saves, group.c_str(), true);
    Error_Runtime("no content in group to save");
    return -1;
}

// option: null for a missing text; value: the value's text or null; number: its number.
int32_t Option(const char* option, const char* text, double number, bool flag) {
    if (!option) return 0;
    if (!std::strcmp(option, "subtitle")) {
        g_async.subtitle = text ? text : "";
        return 1;
    }
    if (!std::strcmp(option, "slottitle")) {
        g_async.slotTitle = text ? text : "";
        return 1;
    }
    if (!std::strcmp(option, "showdialog")) {
        g_async.showDialog = flag;
        return 1;
    }
    if (!std::strcmp(option, "temprloc")) {
        if (text) LoadSave_AddAllowedPath(LOADSAVE_SAVE_LIST, text, true);
        return 0;
    }
    if (!std::strcmp(option, "savepadindex")) {
        g_async.padIndex = int32_t(number);
        return 0;
    }
    if (!std::strcmp(option, "saveslotsize")) {
        g_async.slotSize = int32_t(number);
        return 0;
    }
    dbg_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    return 0;
}

}  // namespace buffer_async
