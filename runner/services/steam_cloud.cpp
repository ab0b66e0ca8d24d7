// The user's cloud files of this application, and publishing a written cloud
// file to the workshop: share the file (and its preview), then publish once
// every share has answered. One publish at a time.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/safe_file.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"
#include "runner/services/steam_backends.h"
#include "runner/services/steam_glue.h"

namespace {

// Script calls here go straight to the remote storage interface, and a null interface gives a
// failure value or zero. Publishing is the one operation that spans several steps, and g_publish
// carries it between them. SB_publish_workshop_file fills the state and starts one or two shares,
// PublishShareResult counts the answers and starts the publish on the last one, and PublishResult
// ends it. Whichever path ends a publish has to clear inProgress, or later ones would be refused
// until the state is reset at start or shut-down.
struct PublishState {
    bool inProgress = false;
    // Stays set until the next publish begins, so a share that succeeds last cannot hide an
    // earlier failure.
    bool shareFailed = false;
    // Shares still to answer: 2 with a preview, 1 without. The publish call waits for 0.
    int32_t pendingShares = 0;
    // Own copies, because the publish call is made from a later callback, when the script's
    // arguments may be gone.
    std::string file, preview, title, description;
};
PublishState g_publish;

// A null name (an object passed) is the empty name.
const char* Name(RValue* args, int n) {
    const char* s = ZZGS(args, n);
    return s ? s : "";
}

// Forgets the old file before writing, so a failed write leaves the name already forgotten. The
// sync platforms are set only once the write has succeeded.
bool Write(SteamRemoteStorage* rs, const char* name, const void* data, int32_t size) {
    rs->FileForget(name);
    if (!rs->FileWrite(name, data, size)) return false;
    rs->SetSyncPlatforms(name, -1);
    return true;
}

// Frees the slot on success and failure alike, so the script can publish again after an error.
void PublishResult(const PublishFileRecord& r, bool io) {
    if (r.result == 1 && !io) {
        dbg_csol->Output("workshop publish success\n");
    } else {
        dbg_csol->Output("Error publishing to workshop - error code %d\n", r.result);
    }
    g_publish.inProgress = false;
}

// Runs once for each share that got a handle. A failure is only noted here, since the other share
// may still be on its way; the decision falls when the count reaches 0.
void PublishShareResult(const FileShareRecord& r, bool io) {
    if (r.result == 1 && !io) {
        dbg_csol->Output("File share success\n");
    } else {
        if (io) {
            dbg_csol->Output("File share failed: IO Failure\n");
        } else {
            dbg_csol->Output("File share failed with error: %d\n", r.result);
        }
        g_publish.shareFailed = true;
    }
    if (--g_publish.pendingShares > 0) return;
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    // The interface is fetched anew in this callback, so it is tested again; without it the
    // publish ends here.
    if (g_publish.shareFailed || !rs) {
        g_publish.inProgress = false;
        return;
    }
    const SteamCall call =
        rs->PublishWorkshopFile(g_publish.file.c_str(), g_publish.preview.c_str(), Steam_OwnAppId(),
                                g_publish.title.c_str(), g_publish.description.c_str(), 0, {}, 0);
    // No handle: no result will ever come, so the publish is over.
    if (call == 0) {
        dbg_csol->Output("Error publishing to workshop - error code %d\n", 0);
        g_publish.inProgress = false;
        return;
    }
    Steam_Await<PublishFileRecord>(call, PublishResult);
}

// A share of the publish; false when the library gave no handle.
bool SharePublishFile(SteamRemoteStorage* rs, const std::string& name) {
    const SteamCall call = rs->FileShare(name.c_str());
    if (call == 0) return false;
    Steam_Await<FileShareRecord>(call, PublishShareResult);
    return true;
}

}  // namespace

// Start and shut-down both reset the state: receivers still waiting are dropped at shut-down, so
// an unfinished publish would otherwise keep inProgress set into the next start.
void Steam_RemoteStorage_Init() { g_publish = PublishState(); }
void Steam_RemoteStorage_Shutdown() { g_publish = PublishState(); }

bool Steam_PublishInProgress() { return g_publish.inProgress; }

void SB_is_cloud_enabled_for_app(RValue* result, int, RValue*) {
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && rs->IsCloudEnabledForApp() ? 1 : 0);
}

void SB_is_cloud_enabled_for_account(RValue* result, int, RValue*) {
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && rs->IsCloudEnabledForAccount() ? 1 : 0);
}

void SB_file_persisted(RValue* result, int, RValue* args) {
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && rs->FilePersisted(Name(args, 0)) ? 1 : 0);
}

void SB_get_quota_total(RValue* result, int, RValue*) {
    // Both start at 0, which is the answer when there is no interface.
    int32_t total = 0, available = 0;
    if (SteamRemoteStorage* rs = Steam_RemoteStorageInterface()) rs->GetQuota(&total, &available);
    RValue_SetReal(result, total);
}

void SB_get_quota_free(RValue* result, int, RValue*) {
    int32_t total = 0, available = 0;
    if (SteamRemoteStorage* rs = Steam_RemoteStorageInterface()) rs->GetQuota(&total, &available);
    RValue_SetReal(result, available);
}

// The library is handed no more bytes than the text holds; a negative length is 0.
void SB_file_write(RValue* result, int, RValue* args) {
    const char* name = Name(args, 0);
    const char* text = Name(args, 1);
    const int32_t length = ZZGI32(args, 2);
    // Length 10 with the text "abc" writes 3 bytes, and length -5 writes none. The clamp to 0
    // comes before the cast to size_t, which would turn a negative length into a huge one.
    const int32_t size = int32_t(std::min<size_t>(size_t(std::max(length, 0)), std::strlen(text)));
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && Write(rs, name, text, size) ? 1 : 0);
}

// Copies a local file to the cloud byte for byte, zero bytes included, unlike SB_file_write, which
// stops at the end of the text. The result is 0 until the write succeeds, so the early returns
// report failure.
void SB_file_write_file(RValue* result, int, RValue* args) {
    RValue_SetReal(result, 0);
    const char* cloud = Name(args, 0);
    const char* local = Name(args, 1);
    // The save location is tried first, so a file the game has saved wins over one of the same
    // name found through the read mapping.
    std::string path = LoadSave_FindExisting(LoadSave_MapSaveName(local));
    if (path.empty()) path = LoadSave_FindExisting(LoadSave_MapReadName(local));
    if (path.empty() || path.size() >= 1024) {
        dbg_csol->Output("Failed to find local file %s\n", local);
        return;
    }
    std::vector<unsigned char> bytes;
    // The size limit leaves room for the extra byte added below and keeps the count within
    // int32_t.
    if (!Platform_ReadWholeFile(path, &bytes) || bytes.size() > size_t(INT32_MAX) - 1) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    // The added zero gives even an empty file a buffer to point at. It is not written: a 5-byte
    // file makes a 6-byte vector, and 5 is passed on.
    bytes.push_back(0);
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && Write(rs, cloud, bytes.data(), int32_t(bytes.size() - 1)) ? 1 : 0);
}

// Gives the file as text, so the content ends at its first zero byte. A missing, empty or partly
// read file gives the empty string.
void SB_file_read(RValue* result, int, RValue* args) {
    RValue_SetString(result, "");
    const char* name = Name(args, 0);
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    if (!rs || !rs->FileExists(name)) {
        dbg_csol->Output("File read failed: file does not exist\n");
        return;
    }
    const int32_t size = rs->GetFileSize(name);
    if (size <= 0) return;
    // One byte more than the file, zeroed, so the text is terminated whatever the file holds.
    std::vector<char> block(size_t(size) + 1, 0);
    if (rs->FileRead(name, block.data(), size) != size) return;
    RValue_SetString(result, block.data());
}

void SB_file_delete(RValue* result, int, RValue* args) {
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && rs->FileDelete(Name(args, 0)) ? 1 : 0);
}

void SB_file_exists(RValue* result, int, RValue* args) {
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs && rs->FileExists(Name(args, 0)) ? 1 : 0);
}

void SB_file_size(RValue* result, int, RValue* args) {
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    RValue_SetReal(result, rs ? rs->GetFileSize(Name(args, 0)) : 0);
}

// The 1 given back means the share was requested, not that it succeeded; the outcome arrives later
// and goes only to the console.
void SB_file_share(RValue* result, int, RValue* args) {
    RValue_SetReal(result, 0);
    const char* name = Name(args, 0);
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("File share failed: must be logged on\n");
        return;
    }
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    if (!rs || !rs->FileExists(name)) {
        dbg_csol->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return;
    }
    dbg_csol->Output("Uploading %s to cloud...\n", name);
    Steam_Await<FileShareRecord>(rs->FileShare(name), [](const FileShareRecord& r, bool io) {
        if (io) {
            dbg_csol->Output("File share failed : IO Failure\n");
        } else if (r.result != 1) {
            dbg_csol->Output("File share failed with error: %d\n", r.result);
        } else {
            dbg_csol->Output("File share success\n");
        }
    });
    RValue_SetReal(result, 1);
}

// Gives 1 once at least one share is under way, and 0 when the publish is refused or no share
// could start. The tests come before g_publish is touched, so a refused call leaves a running
// publish undisturbed.
void SB_publish_workshop_file(RValue* result, int, RValue* args) {
    RValue_SetReal(result, 0);
    const std::string file = Name(args, 0), preview = Name(args, 1), title = Name(args, 2),
                      description = Name(args, 3);
    if (g_publish.inProgress) {
        dbg_csol->Output("Workshop publish already in progress...\n");
        return;
    }
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    if (!rs) return;
    for (const std::string* name : {&file, &preview}) {
        // The main file has to exist even if its name is empty, while an empty preview name means
        // no preview and skips the test.
        if ((name == &file || !name->empty()) && !rs->FileExists(name->c_str())) {
            dbg_csol->Output("Write file \"%s\" to remote storage first\n", name->c_str());
            return;
        }
    }
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("Workshop publish error - user must be logged on\n");
        return;
    }
    dbg_csol->Output("workshop publish - uploading to cloud...\n");
    // The whole state is filled before the first share is requested, because PublishShareResult
    // reads the count and the names from it.
    g_publish.inProgress = true;
    g_publish.shareFailed = false;
    g_publish.file = file;
    g_publish.preview = preview;
    g_publish.title = title;
    g_publish.description = description;
    g_publish.pendingShares = preview.empty() ? 1 : 2;
    // A share with no handle never answers: count it as failed now, so the
    // publish cannot wait for it for the rest of the run.
    int32_t unanswered = 0;
    if (!SharePublishFile(rs, file)) ++unanswered;
    if (!preview.empty() && !SharePublishFile(rs, preview)) ++unanswered;
    if (unanswered > 0) {
        dbg_csol->Output("File share failed with error: %d\n", 0);
        // With a preview and one share lacking a handle, the count goes from 2 to 1: the other
        // answer brings it to 0, sees shareFailed and ends without publishing. With both lacking,
        // it is 0 already and no callback would come to clear inProgress, so that is done here.
        g_publish.shareFailed = true;
        g_publish.pendingShares -= unanswered;
        if (g_publish.pendingShares <= 0) {
            g_publish.inProgress = false;
            return;
        }
    }
    RValue_SetReal(result, 1);
}
