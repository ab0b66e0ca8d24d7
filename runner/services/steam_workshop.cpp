// Workshop items: creating and updating them, subscriptions, queries, their
// install and download state, and downloads of user content into the save
// area. Each asynchronous builtin answers a request id at once and posts one
// store event later. Installed items' folders become readable places.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/array.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"
#include "runner/services/steam_backends.h"
#include "runner/services/steam_glue.h"

namespace {

// An exclusive bound on the full download path: SB_ugc_download refuses 2048 bytes and accepts
// 2047.
constexpr size_t kDownloadPathMax = 2048;
// Limits just the copy of the name reported back in the download event; the path written to is
// built from the uncut name.
constexpr size_t kDestinationMax = 1023;

// Turns a null string argument into "", so callers can build a std::string from the result or hand
// it to Steam without a null check of their own.
const char* Text(RValue* args, int n) {
    const char* s = ZZGS(args, n);
    return s ? s : "";
}

// The low 32 bits of a SteamID are the account id, so the cast is the extraction:
// 76561197960265729 gives 1. Without a user interface the answer is 0.
uint32_t OwnAccountId() {
    SteamUser* u = Steam_UserInterface();
    return u ? uint32_t(u->GetSteamID()) : 0;
}

// Starts the map behind each store event. The caller fills it and passes it to Steam_PostEvent as
// its last step; nothing here destroys it.
int32_t NewEvent(const char* type) {
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "event_type", type);
    return map;
}

// Used for answers to a request, where "id" lets the script match the event to the number its
// builtin returned. When io is set the call itself failed, so the record's own code is replaced by
// 0, which cannot be mistaken for Steam's success code 1.
int32_t NewResultEvent(const char* type, int32_t id, int32_t result, bool io) {
    const int32_t map = NewEvent(type);
    DsMap_AddReal(map, "id", id);
    DsMap_AddInt(map, "result", io ? 0 : result);
    return map;
}

// Shared by the single-item request and the query results, so both give scripts the same keys. Ids
// and file handles go in as int64 because a real is a double, exact only up to 2^53;
// 9007199254740993 would come back as 9007199254740992.
void AddDetails(int32_t map, const ItemDetails& d) {
    DsMap_AddInt64(map, "published_file_id", int64_t(d.item));
    DsMap_AddInt(map, "result", d.result);
    DsMap_AddInt(map, "file_type", d.fileType);
    DsMap_AddReal(map, "creator_app_id", d.creatorApp);
    DsMap_AddReal(map, "consumer_app_id", d.consumerApp);
    DsMap_AddString(map, "title", d.title.c_str());
    DsMap_AddString(map, "description", d.description.c_str());
    DsMap_AddInt64(map, "steam_id_owner", int64_t(d.owner));
    DsMap_AddReal(map, "time_created", d.timeCreated);
    DsMap_AddReal(map, "time_updated", d.timeUpdated);
    DsMap_AddReal(map, "time_added_to_user_list", d.timeAdded);
    DsMap_AddInt(map, "visibility", d.visibility);
    DsMap_AddInt(map, "banned", d.banned ? 1 : 0);
    DsMap_AddInt(map, "accepted_for_use", d.accepted ? 1 : 0);
    DsMap_AddInt(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    DsMap_AddString(map, "tags", d.tags.c_str());
    DsMap_AddInt64(map, "handle_file", int64_t(d.fileHandle));
    DsMap_AddInt64(map, "handle_preview_file", int64_t(d.previewHandle));
    DsMap_AddString(map, "filename", d.fileName.c_str());
    DsMap_AddInt(map, "file_size", d.fileSize);
    DsMap_AddInt(map, "preview_file_size", d.previewSize);
    DsMap_AddString(map, "url", d.url.c_str());
    DsMap_AddReal(map, "votes_up", d.votesUp);
    DsMap_AddReal(map, "votes_down", d.votesDown);
    DsMap_AddReal(map, "score", d.score);
    DsMap_AddReal(map, "num_children", d.children);
    // The same cut as in OwnAccountId: the low half of steam_id_owner, stored beside the full id.
    DsMap_AddInt(map, "account_id_owner", int32_t(uint32_t(d.owner)));
}

// Adds an installed item's folder to the readable places. A legacy item's
// path names its file, so the folder holding it is taken. An empty folder
// (which would match every path) and a path the library cut at the limit
// are never added.
void WhitelistItem(uint64_t item, uint32_t limit) {
    SteamUGC* ugc = Steam_UGCInterface();
    if (!ugc) return;
    // Read for the legacy bit, which decides below whether the reported path is a folder or a
    // file.
    const uint32_t state = ugc->GetItemState(item);
    std::vector<char> folder(limit, 0);
    uint64_t size = 0;
    uint32_t stamp = 0;
    if (!ugc->GetItemInstallInfo(item, &size, folder.data(), limit, &stamp)) return;
    const size_t length = strnlen(folder.data(), limit);
    // A path that fills the buffer looks the same as one that was cut to fit, so both are dropped.
    // With a limit of 1024, a length of 1023 is refused and 1022 is the longest accepted.
    if (length + 1 >= limit) return;
    std::string path(folder.data(), length);
    if (state & kItemLegacy) path = File_GetDirectory(path);
    // Tested after the legacy step because taking the directory of a bare file name can also leave
    // nothing.
    if (path.empty()) return;
    path = LoadSave_FullPath(path.c_str());
    // The same item can arrive here from start-up, from the installed callback and from repeated
    // install-info calls; this check keeps the read list from growing with each one. It must
    // compare the full path, since that is the form being added.
    if (LoadSave_HasPrefixEntry(LOADSAVE_READ_LIST, path)) return;
    dbg_csol->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    LoadSave_AddAllowedPath(LOADSAVE_READ_LIST, path, true);
}

// The item callbacks carry the app they concern, and each one drops records of other apps before
// logging or posting anything.
bool ForThisGame(uint32_t app) { return app == Steam_OwnAppId(); }

// For events Steam raises by itself. They have no "id" or "result" key because no builtin call is
// waiting for them, so scripts match them by published_file_id.
void PostItemEvent(const char* type, uint64_t item) {
    const int32_t map = NewEvent(type);
    DsMap_AddInt64(map, "published_file_id", int64_t(item));
    Steam_PostEvent(map);
}

// Listeners for changes that may start outside the script, such as a subscription made in the
// Steam client. They exist as long as g_callbacks holds this object, which is from Steam_UGC_Init
// to Steam_UGC_Shutdown.
struct UGCCallbacks {
    SteamCallback<ItemSubscribedRecord> subscribed{[](const ItemSubscribedRecord& r) {
        if (!ForThisGame(r.app)) return;
        dbg_csol->Output("Steam UGC - an item was subscribed (%ld)\n", long(uint32_t(r.item)));
        PostItemEvent("ugc_item_subscribed", r.item);
    }};
    SteamCallback<ItemUnsubscribedRecord> unsubscribed{[](const ItemUnsubscribedRecord& r) {
        if (!ForThisGame(r.app)) return;
        dbg_csol->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(uint32_t(r.item)));
        PostItemEvent("ugc_item_unsubscribed", r.item);
    }};
    SteamCallback<ItemInstalledRecord> installed{[](const ItemInstalledRecord& r) {
        if (!ForThisGame(r.app)) return;
        dbg_csol->Output("SteamUGC - an item was installed (%x)\n", unsigned(uint32_t(r.item)));
        // Has to come before the event is posted: a script that reacts by opening the item's files
        // needs the folder on the read list already.
        WhitelistItem(r.item, 1024);
        PostItemEvent("ugc_item_installed", r.item);
    }};
};
std::unique_ptr<UGCCallbacks> g_callbacks;

// Scripts receive success as the real 1 or 0.
void SetResult(RValue* result, bool ok) { RValue_SetReal(result, ok ? 1 : 0); }

// Whether a download name stays inside the save area: relative, and no part
// of it "..".
bool DownloadNameAllowed(const std::string& name) {
    // Refuses an empty name and one rooted with either kind of slash, since a backslash is later
    // turned into a slash.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    // Catches drive prefixes, including "C:file", which has no slash after the colon.
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // Walks the parts between separators. The bound includes name.size() so that the empty part
    // after a trailing slash is visited harmlessly; after the last part, start becomes size + 1
    // and the loop ends. "a/../b" is split into "a", ".." and "b" and refused at the second.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Compares the whole part, so names that merely contain two dots, such as "a..b" or "...",
        // pass.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// The query or update handle an int64 argument carries.
uint64_t Handle(RValue* args, int n) { return uint64_t(ZZGI64(args, n)); }

}  // namespace

// Runs once the Steam interfaces can be asked for. The callbacks are created first, so they are in
// place even when the function stops early for want of the UGC interface.
void Steam_UGC_Init() {
    g_callbacks = std::make_unique<UGCCallbacks>();
    if (Steam_LoggedOn()) dbg_csol->Output("Logged in steam user id %ld\n", long(OwnAccountId()));
    SteamUGC* ugc = Steam_UGCInterface();
    if (!ugc) {
        dbg_csol->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = ugc->GetNumSubscribedItems();
    dbg_csol->Output("Found %d subscribed items\n", int(count));
    // The count and the ids come from two separate calls. The buffer is sized by the first, and
    // the loop below is bounded by both numbers, so neither a shorter nor a larger second answer
    // reads past what was filled.
    std::vector<uint64_t> ids(count);
    const uint32_t got = count ? ugc->GetSubscribedItems(ids.data(), count) : 0;
    // Items installed in earlier sessions raise no installed callback now, so their folders are
    // made readable here.
    for (uint32_t i = 0; i < got && i < count; ++i) WhitelistItem(ids[i], 1024);
}

// Destroys the three listeners together. The lambdas in them hold no state, so nothing else has to
// be undone.
void Steam_UGC_Shutdown() { g_callbacks.reset(); }

// The pattern of the asynchronous builtins: take an id, start the Steam call, let the lambda keep
// the id by value for the later event, and answer the id now. Without the interface a call handle
// of 0 is passed on, and the script still receives an id.
void SB_ugc_create_item(RValue* result, int, RValue* args) {
    const int32_t app = ZZGI32(args, 0), type = ZZGI32(args, 1);
    const int32_t id = Steam_TakeRequestId();
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_Await<CreateItemRecord>(ugc ? ugc->CreateItem(uint32_t(app), type) : 0, [id](const CreateItemRecord& r, bool io) {
        const int32_t map = NewResultEvent("ugc_create_item", id, r.result, io);
        DsMap_AddInt(map, "legal_agreement_required", r.legalRequired ? 1 : 0);
        DsMap_AddInt64(map, "published_file_id", int64_t(r.item));
        Steam_PostEvent(map);
    });
    RValue_SetReal(result, id);
}

// Opens an update and answers its handle at once, with no event. The handle is what the
// ugc_set_item_ builtins and the submit take as their first argument. It is returned as int64
// because a real could round it; 0 means there was no interface.
void SB_ugc_start_item_update(RValue* result, int, RValue* args) {
    const int32_t app = ZZGI32(args, 0);
    const uint64_t item = Handle(args, 1);
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_SetInt64(result, ugc ? int64_t(ugc->StartItemUpdate(uint32_t(app), item)) : 0);
}

// Like the other item setters, this changes the pending update and nothing is published until
// SB_ugc_submit_item_update. The && makes a missing interface answer 0 without reading the
// arguments.
void SB_ugc_set_item_title(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetItemTitle(Handle(args, 0), Text(args, 1)));
}

void SB_ugc_set_item_description(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetItemDescription(Handle(args, 0), Text(args, 1)));
}

void SB_ugc_set_item_visibility(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetItemVisibility(Handle(args, 0), ZZGI32(args, 1)));
}

void SB_ugc_set_item_tags(RValue* result, int, RValue* args) {
    // Set first so that each early return below answers 0.
    RValue_SetReal(result, 0);
    const uint64_t update = Handle(args, 0);
    RValue* array = &args[1];
    if (RValue_Kind(array) != VALUE_ARRAY) {
        // The message counts arguments from 1, so args[1] is reported as argument 2.
        Error_Runtime("%s argument %d incorrect type (%d) expecting an Array", Function_RunningName(), 2,
                      static_cast<int>(RValue_Kind(array)));
        return;
    }
    std::vector<std::string> tags;
    const RefCountedArray* a = array->pRefArray;
    if (a && a->rowCount > 0 && a->rows) {
        // Arrays are stored as rows, and only the first one is read. Elements that are not strings
        // are skipped without an error: ["map", 5, "coop"] gives the two tags "map" and "coop".
        const RefCountedArrayRow& row = a->rows[0];
        for (int32_t i = 0; i < row.length; ++i) {
            const RValue* v = &row.elements[i];
            if (RValue_Kind(v) == VALUE_STRING) {
                const char* t = RValue_GetStringText(v);
                tags.emplace_back(t ? t : "");
            }
        }
    }
    SteamUGC* ugc = Steam_UGCInterface();
    // An empty array, or one without a string in it, never reaches Steam: the answer is 0 and the
    // item's tags stay as they were, so this builtin cannot be used to clear them.
    if (tags.empty() || !ugc) return;
    SetResult(result, ugc->SetItemTags(update, tags));
}

void SB_ugc_set_item_content(RValue* result, int, RValue* args) {
    RValue_SetReal(result, 0);
    const uint64_t update = Handle(args, 0);
    const char* name = Text(args, 1);
    // The save area is tried first and the read places second, so a folder in the save area hides
    // one of the same name elsewhere. The second mapping replaces the first result entirely, which
    // is why the directory is tested again below.
    std::string path = LoadSave_MapSaveName(name);
    if (path.empty() || !File_DirectoryExists(path)) path = LoadSave_MapReadName(name);
    // A mapped path of 1024 bytes or more is treated as not found. The log shows the name the
    // script gave, not the mapped path.
    if (path.empty() || path.size() >= 1024 || !File_DirectoryExists(path)) {
        dbg_csol->Output("ERROR:failed to find content directory %s\n", name);
        return;
    }
    dbg_csol->Output("Found content directory: %s\n", path.c_str());
    SteamUGC* ugc = Steam_UGCInterface();
    const bool ok = ugc && ugc->SetItemContent(update, path.c_str());
    dbg_csol->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    SetResult(result, ok);
}

void SB_ugc_set_item_preview(RValue* result, int, RValue* args) {
    RValue_SetReal(result, 0);
    const uint64_t update = Handle(args, 0);
    const char* name = Text(args, 1);
    // The same search order as for the content folder, but for a file: LoadSave_FindExisting is
    // applied to each mapped name, and an empty string moves the search on to the read places.
    std::string path = LoadSave_FindExisting(LoadSave_MapSaveName(name));
    if (path.empty()) path = LoadSave_FindExisting(LoadSave_MapReadName(name));
    if (path.empty() || path.size() >= 1024) {
        dbg_csol->Output("ERROR:failed to find preview file %s\n", name);
        return;
    }
    dbg_csol->Output("found preview file: %s\n", path.c_str());
    SteamUGC* ugc = Steam_UGCInterface();
    const bool ok = ugc && ugc->SetItemPreview(update, path.c_str());
    dbg_csol->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    SetResult(result, ok);
}

// Sends what the setters collected under this handle. The note is used during the call and is not
// captured by the lambda, so the script's string need not outlive this function. The event is
// named "ugc_update_item", unlike the builtin.
void SB_ugc_submit_item_update(RValue* result, int, RValue* args) {
    const uint64_t update = Handle(args, 0);
    const char* note = Text(args, 1);
    const int32_t id = Steam_TakeRequestId();
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_Await<SubmitUpdateRecord>(ugc ? ugc->SubmitItemUpdate(update, note) : 0,
                                    [id](const SubmitUpdateRecord& r, bool io) {
                                        const int32_t map = NewResultEvent("ugc_update_item", id, r.result, io);
                                        DsMap_AddInt(map, "legal_agreement_required", r.legalRequired ? 1 : 0);
                                        Steam_PostEvent(map);
                                    });
    RValue_SetReal(result, id);
}

// A polling call meant to be repeated with the same map. It answers 1 whatever the status; the
// state of the upload is found in the map alone.
void SB_ugc_get_item_update_progress(RValue* result, int, RValue* args) {
    const uint64_t update = Handle(args, 0);
    const int32_t map = ZZGI32(args, 1);
    uint64_t processed = 0, total = 0;
    SteamUGC* ugc = Steam_UGCInterface();
    // Without the interface the status is 0, reported as "Invalid" with both byte counts at 0.
    const int32_t status = ugc ? ugc->GetItemUpdateProgress(update, &processed, &total) : 0;
    // Indexed by Steam's status number, so the order matters: status 3 reads "UploadingContent". A
    // number outside 0 to 5 is still passed on in status_code, with "unknown" as its text. A new
    // name needs the range test below raised too.
    static const char* const kNames[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                         "UploadingPreviewFile", "CommittingChanges"};
    if (map >= 0) {
        // Cleared on each poll so that values from the previous one do not linger. A negative map
        // id skips the whole block.
        DsMap_Clear(map);
        DsMap_AddInt(map, "status_code", status);
        DsMap_AddString(map, "status_string", status >= 0 && status <= 5 ? kNames[status] : "unknown");
        DsMap_AddReal(map, "bytes_processed", double(processed));
        DsMap_AddReal(map, "bytes_total", double(total));
    }
    RValue_SetReal(result, 1);
}

// The event posted here answers this request and carries its id. It is separate from
// "ugc_item_subscribed", which the UGCCallbacks listener posts without one, so a script that
// handles both may see the same item twice.
void SB_ugc_subscribe_item(RValue* result, int, RValue* args) {
    const uint64_t item = Handle(args, 0);
    const int32_t id = Steam_TakeRequestId();
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_Await<SubscribeResultRecord>(ugc ? ugc->SubscribeItem(item) : 0, [id](const SubscribeResultRecord& r, bool io) {
        const int32_t map = NewResultEvent("ugc_subscribe_item", id, r.result, io);
        DsMap_AddInt64(map, "published_file_id", int64_t(r.item));
        Steam_PostEvent(map);
    });
    RValue_SetReal(result, id);
}

// Mirrors SB_ugc_subscribe_item; the listener's counterpart is "ugc_item_unsubscribed".
void SB_ugc_unsubscribe_item(RValue* result, int, RValue* args) {
    const uint64_t item = Handle(args, 0);
    const int32_t id = Steam_TakeRequestId();
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_Await<UnsubscribeResultRecord>(ugc ? ugc->UnsubscribeItem(item) : 0,
                                         [id](const UnsubscribeResultRecord& r, bool io) {
                                             const int32_t map = NewResultEvent("ugc_unsubscribe_item", id, r.result, io);
                                             DsMap_AddInt64(map, "published_file_id", int64_t(r.item));
                                             Steam_PostEvent(map);
                                         });
    RValue_SetReal(result, id);
}

void SB_ugc_num_subscribed_items(RValue* result, int, RValue*) {
    SteamUGC* ugc = Steam_UGCInterface();
    RValue_SetReal(result, ugc ? ugc->GetNumSubscribedItems() : 0);
}

void SB_ugc_get_subscribed_items(RValue* result, int, RValue* args) {
    const int32_t list = ZZGI32(args, 0);
    RValue_SetReal(result, 0);
    SteamUGC* ugc = Steam_UGCInterface();
    // Checked before the list is cleared, so without the interface the script's list keeps its old
    // contents while the answer is 0.
    if (list < 0 || !ugc) return;
    DsList_Clear(list);
    const uint32_t count = ugc->GetNumSubscribedItems();
    std::vector<uint64_t> ids(count);
    // Capped at the buffer size, since the number of subscriptions may change between the two
    // calls. If 5 were counted and 6 reported, 5 ids are read.
    const uint32_t got = count ? std::min(ugc->GetSubscribedItems(ids.data(), count), count) : 0;
    for (uint32_t i = 0; i < got; ++i) DsList_AddReal(list, int64_t(ids[i]));
    RValue_SetReal(result, got);
}

// Answers 1 when Steam has install information for the item, and then also makes its folder
// readable. The map is optional: with a negative id the call still does both.
void SB_ugc_get_item_install_info(RValue* result, int, RValue* args) {
    const uint64_t item = Handle(args, 0);
    const int32_t map = ZZGI32(args, 1);
    RValue_SetReal(result, 0);
    SteamUGC* ugc = Steam_UGCInterface();
    // Happens before the interface test, so after any failure the script finds an empty map and
    // not the data of an earlier item.
    if (map >= 0) DsMap_Clear(map);
    if (!ugc) return;
    char folder[512] = {};
    uint64_t size = 0;
    uint32_t stamp = 0;
    const uint32_t state = ugc->GetItemState(item);
    if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
    if (map >= 0) {
        DsMap_AddReal(map, "size_on_disk", double(size));
        DsMap_AddInt(map, "legacy_item", (state & kItemLegacy) ? 1 : 0);
        // strnlen bounds the copy to the buffer even if no terminator was written.
        DsMap_AddString(map, "folder", std::string(folder, strnlen(folder, sizeof folder)).c_str());
    }
    // Asks Steam for the install path again with the same 512-byte limit, so a folder that fills
    // this buffer is not added to the read list.
    WhitelistItem(item, sizeof folder);
    RValue_SetReal(result, 1);
}

void SB_ugc_get_item_update_info(RValue* result, int, RValue* args) {
    const uint64_t item = Handle(args, 0);
    const int32_t map = ZZGI32(args, 1);
    RValue_SetReal(result, 0);
    SteamUGC* ugc = Steam_UGCInterface();
    if (map >= 0) DsMap_Clear(map);
    if (!ugc) return;
    uint64_t downloaded = 0, total = 0;
    // Decides both the answer and whether the map is filled. When Steam has no download
    // information the map stays empty, even if the state flags below would have something to tell.
    const bool exists = ugc->GetItemDownloadInfo(item, &downloaded, &total);
    // A set of bits, so several flags can hold at once: an installed item with a newer version
    // waiting gives is_installed 1 and needs_update 1 together.
    const uint32_t state = ugc->GetItemState(item);
    if (exists && map >= 0) {
        DsMap_AddInt(map, "needs_update", (state & kItemNeedsUpdate) ? 1 : 0);
        DsMap_AddInt(map, "is_downloading", (state & kItemDownloading) ? 1 : 0);
        DsMap_AddReal(map, "bytes_downloaded", double(downloaded));
        DsMap_AddReal(map, "bytes_total", double(total));
        DsMap_AddInt(map, "is_legacy", (state & kItemLegacy) ? 1 : 0);
        DsMap_AddInt(map, "is_download_pending", (state & kItemDownloadPending) ? 1 : 0);
        DsMap_AddInt(map, "is_installed", (state & kItemInstalled) ? 1 : 0);
    }
    RValue_SetReal(result, exists ? 1 : 0);
}

// The second argument is the age in seconds up to which Steam may answer from its cache;
// cached_data in the event tells whether it did.
void SB_ugc_request_item_details(RValue* result, int, RValue* args) {
    const uint64_t item = Handle(args, 0);
    const int32_t age = ZZGI32(args, 1);
    const int32_t id = Steam_TakeRequestId();
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_Await<DetailsResultRecord>(ugc ? ugc->RequestUGCDetails(item, uint32_t(age)) : 0,
                                     [id](const DetailsResultRecord& r, bool io) {
                                         const int32_t map = NewResultEvent("ugc_item_details", id, r.details.result, io);
                                         DsMap_AddInt(map, "cached_data", r.cached ? 1 : 0);
                                         // The detail keys are added just for a successful answer;
                                         // otherwise the event has only id, result and cached_data
                                         // besides its type. AddDetails names "result" again, but
                                         // both values are 1 at this point.
                                         if (!io && r.details.result == 1) AddDetails(map, r.details);
                                         Steam_PostEvent(map);
                                     });
    RValue_SetReal(result, id);
}

// Queries the items of the logged-in user. The creator app is passed as 0 and the consumer app is
// this game, while the _ex form leaves both, and the account, to the script. The returned handle
// must go through SB_ugc_send_query to produce results.
void SB_ugc_create_query_user(RValue* result, int, RValue* args) {
    const int32_t list = ZZGI32(args, 0), matching = ZZGI32(args, 1), sort = ZZGI32(args, 2), page = ZZGI32(args, 3);
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_SetInt64(result, ugc ? int64_t(ugc->CreateQueryUserUGCRequest(OwnAccountId(), list, matching, sort, 0,
                                                                          Steam_OwnAppId(), uint32_t(page)))
                               : 0);
}

void SB_ugc_create_query_user_ex(RValue* result, int, RValue* args) {
    int32_t a[7];
    // The order of the array is the order of Steam's parameters: account, list, matching type,
    // sort, creator app, consumer app, page.
    for (int i = 0; i < 7; ++i) a[i] = ZZGI32(args, i);
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_SetInt64(result, ugc ? int64_t(ugc->CreateQueryUserUGCRequest(uint32_t(a[0]), a[1], a[2], a[3], uint32_t(a[4]),
                                                                          uint32_t(a[5]), uint32_t(a[6])))
                               : 0);
}

// Like the user query, but over all users' items, so no account is involved. Creator app 0 and
// this game as consumer are filled in here.
void SB_ugc_create_query_all(RValue* result, int, RValue* args) {
    const int32_t kind = ZZGI32(args, 0), matching = ZZGI32(args, 1), page = ZZGI32(args, 2);
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_SetInt64(result,
                   ugc ? int64_t(ugc->CreateQueryAllUGCRequest(kind, matching, 0, Steam_OwnAppId(), uint32_t(page))) : 0);
}

void SB_ugc_create_query_all_ex(RValue* result, int, RValue* args) {
    // In order: query kind, matching type, creator app, consumer app, page.
    int32_t a[5];
    for (int i = 0; i < 5; ++i) a[i] = ZZGI32(args, i);
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_SetInt64(result, ugc ? int64_t(ugc->CreateQueryAllUGCRequest(a[0], a[1], uint32_t(a[2]), uint32_t(a[3]),
                                                                         uint32_t(a[4])))
                               : 0);
}

// This and the setters down to SB_ugc_query_set_allow_cached_response adjust a query between its
// creation and its sending. Each answers Steam's own verdict on the handle and value, or 0 without
// the interface.
void SB_ugc_query_set_cloud_filename_filter(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetCloudFileNameFilter(Handle(args, 0), Text(args, 1)));
}
// Scripts pass numbers for switches, so any value other than 0 turns the option on.
void SB_ugc_query_set_match_any_tag(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetMatchAnyTag(Handle(args, 0), ZZGI32(args, 1) != 0));
}
void SB_ugc_query_set_search_text(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetSearchText(Handle(args, 0), Text(args, 1)));
}
void SB_ugc_query_set_ranked_by_trend_days(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetRankedByTrendDays(Handle(args, 0), uint32_t(ZZGI32(args, 1))));
}
void SB_ugc_query_add_required_tag(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->AddRequiredTag(Handle(args, 0), Text(args, 1)));
}
void SB_ugc_query_add_excluded_tag(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->AddExcludedTag(Handle(args, 0), Text(args, 1)));
}
void SB_ugc_query_set_return_long_description(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetReturnLongDescription(Handle(args, 0), ZZGI32(args, 1) != 0));
}
void SB_ugc_query_set_return_total_only(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetReturnTotalOnly(Handle(args, 0), ZZGI32(args, 1) != 0));
}
void SB_ugc_query_set_allow_cached_response(RValue* result, int, RValue* args) {
    SteamUGC* ugc = Steam_UGCInterface();
    SetResult(result, ugc && ugc->SetAllowCachedResponse(Handle(args, 0), uint32_t(ZZGI32(args, 1))));
}

void SB_ugc_send_query(RValue* result, int, RValue* args) {
    const uint64_t query = Handle(args, 0);
    const int32_t id = Steam_TakeRequestId();
    SteamUGC* ugc = Steam_UGCInterface();
    Steam_Await<QueryCompletedRecord>(ugc ? ugc->SendQueryUGCRequest(query) : 0, [id](const QueryCompletedRecord& r, bool io) {
        // Fetched again and not captured, because the answer comes later and the interface may be
        // gone by then; the uses of u below allow for null.
        SteamUGC* u = Steam_UGCInterface();
        const int32_t map = NewResultEvent("ugc_query", id, r.result, io);
        DsMap_AddReal(map, "num_results", r.returned);
        DsMap_AddReal(map, "total_matching", r.totalMatching);
        DsMap_AddInt64(map, "ugc_query_handle", int64_t(r.query));
        DsMap_AddInt(map, "cached_data", r.cached ? 1 : 0);
        // Without a successful, non-empty answer no list is created and the event has no
        // "results_list" key, so scripts must check for it.
        if (!io && r.result == 1 && r.returned > 0 && u) {
            const int32_t list = DsList_Create();
            for (uint32_t i = 0; i < r.returned; ++i) {
                ItemDetails details;
                // A row that cannot be read is left out, so the list may be shorter than
                // num_results: 3 returned with row 1 failing gives a list of 2.
                if (!u->GetQueryUGCResult(r.query, i, &details)) continue;
                const int32_t item = DsMap_Create();
                AddDetails(item, details);
                DsList_AddMap(list, item);
            }
            DsMap_AddList(map, "results_list", list);
        }
        // Must follow the loop, which reads the rows through this handle. By the time the script
        // sees ugc_query_handle in the event the query is released, so the value serves to
        // recognise the query and not to send it again.
        if (u) u->ReleaseQueryUGCRequest(r.query);
        Steam_PostEvent(map);
    });
    RValue_SetReal(result, id);
}

// The file lands in the save area under the script's name; a name that
// would leave it (absolute, or with a ".." part) is refused with -1.
void SB_ugc_download(RValue* result, int, RValue* args) {
    const uint64_t content = Handle(args, 0);
    const std::string name = Text(args, 1);
    // Stands for each refusal; the request id replaces it at the end.
    RValue_SetReal(result, -1);
    const std::string save = LoadSave_SaveArea();
    std::string relative = name;
    // Gives the path one kind of separator. The name itself stays as the script wrote it, for the
    // check and for the event.
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    const std::string path = save + relative;
    // The name is judged by its parts, and then the normalised path must still begin with the save
    // area. The empty test matters because an empty prefix would match any path, making that last
    // comparison pass for everything.
    if (save.empty() || !DownloadNameAllowed(name) || path.size() >= kDownloadPathMax ||
        File_NormalisePath(path).compare(0, save.size(), save) != 0) {
        dbg_csol->Output("steam_ugc_download: refused file name %s\n", name.c_str());
        return;
    }
    const std::string destination = name.substr(0, kDestinationMax);
    const int32_t id = Steam_TakeRequestId();
    SteamRemoteStorage* rs = Steam_RemoteStorageInterface();
    // The trailing 0 is the priority, which asks Steam to start the download at once. The lambda
    // copies id and destination because this function has returned by the time the event is built.
    Steam_Await<DownloadUGCRecord>(rs ? rs->UGCDownloadToLocation(content, path.c_str(), 0) : 0,
                                   [id, destination](const DownloadUGCRecord& r, bool io) {
                                       const int32_t map = NewResultEvent("ugc_download", id, r.result, io);
                                       DsMap_AddString(map, "original_filename", r.fileName.c_str());
                                       DsMap_AddString(map, "dest_filename", destination.c_str());
                                       DsMap_AddInt64(map, "ugc_handle", int64_t(r.content));
                                       Steam_PostEvent(map);
                                   });
    RValue_SetReal(result, id);
}
