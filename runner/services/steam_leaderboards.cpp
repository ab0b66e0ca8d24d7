// Leaderboards: boards are named by scripts but known to the library by
// handles that only an asynchronous find gives, so uploads and downloads
// asked for before the find has answered wait in a queue and go out when it
// does. Results reach scripts as store events.
//
// Invariant: every table entry names a board asked for and not reported
// missing; a queued request names a board that has an entry which is not
// found yet, or is sent or failed at the next find result of that name. A
// queued download holds its request's id, never the record itself.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/value.h"
#include "runner/library/async_requests.h"
#include "runner/library/base64.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/services/steam_backends.h"
#include "runner/services/steam_glue.h"

namespace {

// This is the size of the name field in a download record and the longest prefix of a board name
// that is compared. BoardName cuts script names to it before they reach the table or the queue, so
// equal prefixes of 128 bytes mean the same board.
constexpr size_t kNameBytes = 128;
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
constexpr int32_t kMaxDetailBytes = kMaxDetails * 4;
// An I/O failure of a find is retried this many times, then taken as "not found".
constexpr int kFindRetries = 8;

// An entry is made when a board is first asked for, with handle 0 and found false. FindResult
// fills in the handle and sets found, and the handle means nothing before that. creationRequested
// marks that a creating find has been sent, so that a repeated create call sends no second one.
struct BoardRecord {
    uint64_t handle = 0;
    std::string name;
    bool found = false;
    bool creationRequested = false;
};

// Both kinds of request share this type, and upload decides which fields count. An upload uses
// score, postId and details, while a download uses dataRequest, first, last and requestId. The
// board is kept by name because its handle is not known yet.
struct QueuedRequest {
    std::string board;
    bool upload = false;
    int32_t dataRequest = 0;
    int32_t score = 0;
    int32_t first = 0, last = 0;
    int32_t requestId = -1;  // download: the id of its async record
    int32_t postId = 0;
    std::vector<int32_t> details;
};

// One download's result, kept in the receive buffer of its async record.
struct LeaderboardDownloadRecord {
    uint64_t board;
    char name[kNameBytes];
    // DownloadResult keeps this within 0 to kMaxEntries, and DownloadProcess relies on that when
    // it walks the two arrays.
    int32_t count;
    LeaderboardEntry entries[kMaxEntries];
    struct {
        // This says how many of the 64 integers below are filled. Zero means that the entry has no
        // details, and DownloadProcess then leaves out its data field.
        int32_t count;
        int32_t details[kMaxDetails];
    } details[kMaxEntries];
};

// The order of the entries has no meaning, because removing one moves the last entry into its
// place.
std::vector<BoardRecord> g_boards;
std::list<QueuedRequest> g_queue;  // newest at the front
// It numbers the uploads. The script gets the number back at once and sees it again as "post_id"
// in the upload event, which is how the two are matched.
int32_t g_nextPostId = 1;

void Leaderboard_ArmUpload(SteamCall call, int32_t postId);
void Leaderboard_ArmDownload(SteamCall call, int32_t requestId);

// Names compare on at most 128 bytes.
std::string BoardName(const char* name) { return std::string(name, strnlen(name, kNameBytes)); }

// The result points into the vector, so it holds only until an entry is added or removed. Null
// means that the name has no entry.
BoardRecord* FindEntry(const std::string& name) {
    for (BoardRecord& b : g_boards) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

// It is declared here because FindResult calls ArmFind to retry and ArmFind hands its answer to
// FindResult.
void ArmFind(const std::string& name, bool create, int32_t sort, int32_t display, SteamCall call, int retries);

// FindResult calls this for each waiting request once the handle is known. The ids were given out
// when the script asked, so the later event carries the number the script already holds.
void SendQueued(const QueuedRequest& q, uint64_t handle) {
    SteamUserStats* s = Steam_UserStatsInterface();
    if (!s) return;
    const std::string name = s->GetLeaderboardName(handle);
    if (q.upload) {
        dbg_csol->Output("Sending queued LB post: %s, %d \n", name.c_str(), q.score);
        const int32_t postId = q.postId;
        const SteamCall call = s->UploadLeaderboardScore(handle, 1, q.score, q.details.empty() ? nullptr : q.details.data(),
                                                         int32_t(q.details.size()));
        Leaderboard_ArmUpload(call, postId);
    } else {
        dbg_csol->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), q.requestId, q.dataRequest,
                         q.first, q.last);
        const SteamCall call = s->DownloadLeaderboardEntries(handle, q.dataRequest, q.first, q.last);
        Leaderboard_ArmDownload(call, q.requestId);
    }
}

// Marks the async record as finished with a negative status, which makes DownloadProcess build its
// failure event. A record that no longer exists is passed over.
void FailDownload(int32_t requestId) {
    HTTP_REQ_CONTEXT* r = Async_FindRecord(requestId);
    if (!r) return;
    r->m_status = -1;
    r->m_state = ASYNC_FINISHED;
}

// Takes the answer of one find and ends in one of three ways: it sends the find again, drops the
// board with its queue, or stores the handle and sends the queue. The create, sort and display
// arguments are carried along only so that a retry can repeat the same call.
void FindResult(const std::string& name, bool create, int32_t sort, int32_t display, int retries,
                const LeaderboardFindRecord& result, bool ioFailure) {
    BoardRecord* entry = FindEntry(name);
    // The entry can be gone when another find of the same name has already ended as not found.
    if (!entry) {
        dbg_csol->Output("ERROR: failed to find entry for leaderboard: %s\n", name.c_str());
        return;
    }
    SteamUserStats* s = Steam_UserStatsInterface();
    // The first find runs with retries at 0 and each repeat adds one, so the test lets through 0
    // to 7. That makes eight repeats and at most nine calls before an I/O failure counts as not
    // found.
    if (ioFailure && retries < kFindRetries && s) {
        dbg_csol->Output("IO Error finding leaderboard \"%s\" - retrying\n", name.c_str());
        const SteamCall call = create ? s->FindOrCreateLeaderboard(name.c_str(), sort, display)
                                      : s->FindLeaderboard(name.c_str());
        ArmFind(name, create, sort, display, call, retries + 1);
        return;
    }
    if (ioFailure || !result.found) {
        dbg_csol->Output("Failed to find leaderboard \"%s\"\n", name.c_str());
        // The requests of this board leave the queue together with its entry, which keeps the
        // invariant that a queued name has an entry. A download has a record to finish with a
        // failure; an upload has none and is only taken off.
        for (auto it = g_queue.begin(); it != g_queue.end();) {
            if (it->board != name) {
                ++it;
                continue;
            }
            if (!it->upload) FailDownload(it->requestId);
            it = g_queue.erase(it);
        }
        *entry = g_boards.back();
        // The last entry has just been copied over the one to remove, so dropping the last
        // finishes the removal without shifting the rest: A, B, C without A becomes C, B. A later
        // request for the name finds no entry and starts a new find.
        g_boards.pop_back();
        return;
    }
    dbg_csol->Output("found leaderboard: %s\n", name.c_str());
    entry->handle = result.board;
    entry->found = true;
    const uint64_t handle = entry->handle;
    for (auto it = g_queue.begin(); it != g_queue.end();) {
        if (it->board != name) {
            ++it;
            continue;
        }
        // The request is copied because erase destroys the element, and erase also gives the next
        // position for the loop. Matching requests go out from the newest to the oldest, as the
        // queue is walked from its front.
        const QueuedRequest q = *it;
        it = g_queue.erase(it);
        SendQueued(q, handle);
    }
}

// The lambda captures by value, so it owns a copy of the name even though the parameter is a
// reference. The answer comes long after the caller's string may be gone.
void ArmFind(const std::string& name, bool create, int32_t sort, int32_t display, SteamCall call, int retries) {
    Steam_Await<LeaderboardFindRecord>(call, [=](const LeaderboardFindRecord& r, bool io) {
        FindResult(name, create, sort, display, retries, r, io);
    });
}

// The board's handle when found; otherwise starts (or waits for) a find.
bool Leaderboard_Find(const std::string& name, uint64_t* handle) {
    // An entry that is not found yet already has its find under way, so no second one is started.
    // The caller gets false and queues its request.
    if (BoardRecord* b = FindEntry(name)) {
        *handle = b->handle;
        return b->found;
    }
    g_boards.push_back({0, name, false, false});
    if (SteamUserStats* s = Steam_UserStatsInterface()) ArmFind(name, false, 0, 0, s->FindLeaderboard(name.c_str()), 0);
    return false;
}

// Returns true with the handle only when the board is already known. An entry made by a plain find
// has creationRequested false, so a creating find is still sent for it; a second create call while
// that one is pending changes nothing.
bool Leaderboard_FindOrCreate(const std::string& name, int32_t sort, int32_t display, uint64_t* handle) {
    BoardRecord* b = FindEntry(name);
    if (b && b->found) {
        *handle = b->handle;
        return true;
    }
    if (b && b->creationRequested) return false;
    if (!b) {
        g_boards.push_back({0, name, false, false});
        // The pointer is taken after push_back, since adding an entry may move the whole vector.
        b = &g_boards.back();
    }
    b->creationRequested = true;
    if (SteamUserStats* s = Steam_UserStatsInterface()) {
        ArmFind(name, true, sort, display, s->FindOrCreateLeaderboard(name.c_str(), sort, display), 0);
    }
    return false;
}

// Details: the bytes of the buffer up to its position, at most 256, as
// 32-bit integers (the last one padded with zero bytes).
std::vector<int32_t> Details(int32_t bufferIndex) {
    std::vector<int32_t> details;
    // The script functions without a buffer argument pass -1, which gives an empty list and no
    // message.
    if (bufferIndex < 0) return details;
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        dbg_csol->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        return details;
    }
    // The position may lie past the end of the data, so the smaller of the two bounds the copy.
    int32_t bytes = std::min(buffer->m_position, buffer->m_size);
    if (bytes <= 0 || !buffer->m_pData) return details;
    if (bytes > kMaxDetailBytes) {
        dbg_csol->Output("steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                         bytes);
        bytes = kMaxDetailBytes;
    }
    // The block starts as zeros, and this is what pads the last integer when the byte count is not
    // a multiple of four.
    uint8_t block[kMaxDetailBytes] = {};
    std::memcpy(block, buffer->m_pData, size_t(bytes));
    // The division rounds up: 5 bytes give (5 + 3) / 4 = 2 integers. Bytes 1, 2, 3, 4, 5 become
    // 0x04030201 and 0x00000005, with the lowest byte first whatever the machine's own order is.
    details.resize(size_t((bytes + 3) / 4));
    for (size_t i = 0; i < details.size(); ++i) {
        const uint8_t* p = block + i * 4;
        details[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    return details;
}

// The result is the post id, or -1 when not logged on, in which case no id is used up. A known
// board is sent to at once; otherwise the upload waits in the queue for FindResult. The script
// learns the outcome only from the later event.
void Upload(RValue* result, const char* name, int32_t score, int32_t bufferIndex, bool force) {
    RValue_SetReal(result, -1);
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("Upload score failed: must be logged on\n");
        return;
    }
    const std::string board = BoardName(name ? name : "");
    // The details are copied out of the buffer now, so the script may change or free the buffer
    // while the upload waits.
    std::vector<int32_t> details = Details(bufferIndex);
    const int32_t postId = g_nextPostId++;
    uint64_t handle = 0;
    if (Leaderboard_Find(board, &handle)) {
        SteamUserStats* s = Steam_UserStatsInterface();
        const SteamCall call = s ? s->UploadLeaderboardScore(handle, force ? 2 : 1, score,
                                                            details.empty() ? nullptr : details.data(),
                                                            int32_t(details.size()))
                                 : 0;
        Leaderboard_ArmUpload(call, postId);
    } else {
        QueuedRequest q;
        q.board = board;
        q.upload = true;
        q.score = score;
        q.postId = postId;
        q.details = std::move(details);
        g_queue.push_front(std::move(q));
    }
    RValue_SetReal(result, postId);
}

// Prepares a player name for the quoted strings that DownloadProcess writes, by putting a
// backslash before each quote and backslash. The name a"b becomes a\"b, and other bytes are copied
// unchanged.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Turns a finished download record into the event map. The entries go into the map as one JSON
// text rather than as nested structures, so the script has to parse them itself.
int DownloadProcess(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
    *map = DsMap_Create();
    DsMap_AddString(*map, "event_type", "leaderboard_download");
    DsMap_AddReal(*map, "id", r->m_id);
    // A negative status comes from FailDownload or from an I/O failure in DownloadResult. The map
    // then has the same keys as a good answer, with zeros in place of the name and the entries.
    if (r->m_status < 0 || !r->m_buffer) {
        DsMap_AddReal(*map, "status", -1);
        DsMap_AddReal(*map, "lb_name", 0);
        DsMap_AddReal(*map, "num_entries", 0);
        DsMap_AddReal(*map, "entries", 0);
        return kSteamEvent;
    }
    const auto* d = reinterpret_cast<const LeaderboardDownloadRecord*>(r->m_buffer);
    DsMap_AddReal(*map, "status", 0);
    DsMap_AddString(*map, "lb_name", std::string(d->name, strnlen(d->name, kNameBytes)).c_str());
    DsMap_AddReal(*map, "num_entries", d->count);
    SteamFriends* friends = Steam_FriendsInterface();
    std::string text = "{\n\"entries\": [\n";
    char line[1024];
    for (int32_t i = 0; i < d->count; ++i) {
        const LeaderboardEntry& e = d->entries[i];
        const std::string name = Escaped(friends ? friends->GetFriendPersonaName(e.user) : std::string());
        const int32_t n = std::clamp(d->details[i].count, 0, kMaxDetails);
        if (n > 0) {
            uint8_t bytes[kMaxDetailBytes];
            for (int32_t k = 0; k < n; ++k) {
                const uint32_t v = uint32_t(d->details[i].details[k]);
                // This splits each integer lowest byte first, the reverse of Details, so uploaded
                // bytes come back in their order. They come back in whole integers: 5 uploaded
                // bytes return as 8, the last three zero.
                for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = uint8_t(v >> (8 * b));
            }
            // Base64 makes 4 characters from every 3 bytes, rounded up. The largest block of 256
            // bytes gives 344 characters and a terminator, 345 in all, and the array has 341 + 8 =
            // 349.
            char data[kMaxDetailBytes * 4 / 3 + 8];
            Base64_Encode(bytes, size_t(n) * 4, data);
            text += "{ \"name\":\"" + name + "\" , \"score\":";
            std::snprintf(line, sizeof line, "%d , \"rank\":%d, \"data\":\"%s\" }", e.score, e.rank, data);
        } else {
            text += "{ \"name\":\"" + name + "\" , \"score\":";
            std::snprintf(line, sizeof line, "%d , \"rank\":%d }", e.score, e.rank);
        }
        text += line;
        // A comma follows each entry but the last, as JSON allows none before the closing bracket.
        text += i + 1 < d->count ? ",\n" : "\n";
    }
    text += "]}";
    DsMap_AddString(*map, "entries", text.c_str());
    return kSteamEvent;
}

// Copies the library's answer into the receive buffer of the async record, from which
// DownloadProcess later builds the event. The record is looked up by id because it may have gone
// while the call was under way.
void DownloadResult(int32_t requestId, const ScoresDownloadedRecord& result, bool ioFailure) {
    HTTP_REQ_CONTEXT* r = Async_FindRecord(requestId);
    if (!r || !r->m_buffer) {
        dbg_csol->Output("ERROR: failed to identify context for leaderboard download result\n");
        return;
    }
    r->m_state = ASYNC_FINISHED;
    if (ioFailure) {
        r->m_status = -1;
        dbg_csol->Output("Download leaderboard scores: IO Failure\n");
        return;
    }
    r->m_status = 1;
    auto* d = reinterpret_cast<LeaderboardDownloadRecord*>(r->m_buffer);
    // A larger answer is cut to the 100 entries that the record has room for.
    d->count = std::clamp(result.count, 0, kMaxEntries);
    d->board = result.board;
    SteamUserStats* s = Steam_UserStatsInterface();
    const std::string name = s ? s->GetLeaderboardName(result.board) : std::string();
    // The field is cleared and at most 127 bytes are copied, so the name always ends in a zero
    // byte.
    std::memset(d->name, 0, kNameBytes);
    std::memcpy(d->name, name.data(), std::min(name.size(), kNameBytes - 1));
    dbg_csol->Output("got scores for lb:%s %d entries\n", d->name, d->count);
    for (int32_t i = 0; i < d->count; ++i) {
        // The slot is reset before the library fills it. An entry that cannot be read keeps these
        // zeros and no details, but it still counts in num_entries.
        d->entries[i] = LeaderboardEntry{};
        d->details[i].count = 0;
        if (!s || !s->GetDownloadedLeaderboardEntry(result.entries, i, &d->entries[i], d->details[i].details,
                                                    kMaxDetails)) {
            continue;
        }
        d->details[i].count = std::clamp(d->entries[i].details, 0, kMaxDetails);
    }
}

// Returns the id of the async record, or -1 when not logged on. The record is made before the
// board is looked up, because both the direct call and the queued request need its id.
void Download(RValue* result, const char* name, int32_t dataRequest, int32_t first, int32_t last) {
    RValue_SetReal(result, -1);
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("Download scores failed: must be logged on\n");
        return;
    }
    auto* record = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadRecord)), DownloadProcess, nullptr,
                                        nullptr, false);
    const int32_t id = record->m_id;
    const std::string board = BoardName(name ? name : "");
    uint64_t handle = 0;
    if (Leaderboard_Find(board, &handle)) {
        SteamUserStats* s = Steam_UserStatsInterface();
        Leaderboard_ArmDownload(s ? s->DownloadLeaderboardEntries(handle, dataRequest, first, last) : 0, id);
    } else {
        QueuedRequest q;
        q.board = board;
        q.dataRequest = dataRequest;
        q.first = first;
        q.last = last;
        q.requestId = id;
        g_queue.push_front(std::move(q));
    }
    RValue_SetReal(result, id);
}

// Waits for the answer to one upload and posts it to scripts as a "leaderboard_upload" event. Only
// the post id is captured; the score and the board come from the answer.
void Leaderboard_ArmUpload(SteamCall call, int32_t postId) {
    Steam_Await<ScoreUploadedRecord>(call, [postId](const ScoreUploadedRecord& r, bool io) {
        SteamUserStats* s = Steam_UserStatsInterface();
        const std::string name = s ? s->GetLeaderboardName(r.board) : std::string();
        if (io) {
            dbg_csol->Output("IO Error uploading score %d to \"%s\"\n", r.score, name.c_str());
        } else if (!r.success) {
            dbg_csol->Output("Failed to upload score %d to \"%s\"\n", r.score, name.c_str());
        } else {
            dbg_csol->Output("uploaded score %d to lb %s - score was %s\n", r.score, name.c_str(),
                             r.changed ? "updated" : "not updated");
        }
        // An answer with an I/O failure does not count as a success whatever its fields say, and
        // "updated" is 1 only if the upload succeeded as well.
        const bool success = !io && r.success;
        const int32_t map = DsMap_Create();
        DsMap_AddString(map, "event_type", "leaderboard_upload");
        DsMap_AddString(map, "lb_name", name.c_str());
        DsMap_AddReal(map, "success", success ? 1 : 0);
        DsMap_AddReal(map, "updated", success && r.changed ? 1 : 0);
        DsMap_AddReal(map, "post_id", postId);
        DsMap_AddReal(map, "score", r.score);
        Steam_PostEvent(map);
    });
}

void Leaderboard_ArmDownload(SteamCall call, int32_t requestId) {
    Steam_Await<ScoresDownloadedRecord>(
        call, [requestId](const ScoresDownloadedRecord& r, bool io) { DownloadResult(requestId, r, io); });
}

}  // namespace

// Called from Steam_UserStats_Init, so the table, the queue and the post ids start afresh with
// each start of the library. The reserve only saves early growth and is no limit on the number of
// boards.
void Steam_Leaderboards_Init() {
    g_boards.clear();
    g_boards.reserve(64);
    g_queue.clear();
    g_nextPostId = 1;
}

// Queued downloads then never report; their records go with the async list.
void Steam_Leaderboards_Shutdown() {
    g_boards.clear();
    g_queue.clear();
}

// The result 1 means that the request was accepted, not that the board exists. The handle is not
// needed here, since later uploads and downloads look the board up by name.
void SB_create_leaderboard(RValue* result, int, RValue* args) {
    const char* name = ZZGS(args, 0);
    const int32_t sort = ZZGI32(args, 1), display = ZZGI32(args, 2);
    if (!Steam_LoggedOn()) {
        dbg_csol->Output("Create leaderboard failed: must be logged on\n");
        RValue_SetReal(result, 0);
        return;
    }
    uint64_t handle = 0;
    Leaderboard_FindOrCreate(BoardName(name ? name : ""), sort, display, &handle);
    RValue_SetReal(result, 1);
}

// The four upload functions differ only in where the buffer index and the force flag come from.
// Here there is no buffer (-1) and no force.
void SB_upload_score(RValue* result, int, RValue* args) { Upload(result, ZZGS(args, 0), ZZGI32(args, 1), -1, false); }
void SB_upload_score_ext(RValue* result, int, RValue* args) {
    Upload(result, ZZGS(args, 0), ZZGI32(args, 1), -1, ZZGB(args, 2));
}
void SB_upload_score_buffer(RValue* result, int, RValue* args) {
    Upload(result, ZZGS(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), false);
}
void SB_upload_score_buffer_ext(RValue* result, int, RValue* args) {
    Upload(result, ZZGS(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGB(args, 3));
}
// The three download functions share Download and differ in the data request, 0, 1 or 2, which is
// handed to the library unchanged.
void SB_download_scores(RValue* result, int, RValue* args) {
    Download(result, ZZGS(args, 0), 0, ZZGI32(args, 1), ZZGI32(args, 2));
}
void SB_download_scores_around_user(RValue* result, int, RValue* args) {
    Download(result, ZZGS(args, 0), 1, ZZGI32(args, 1), ZZGI32(args, 2));
}
// This one takes no range from the script and passes 0 for both ends.
void SB_download_friends_scores(RValue* result, int, RValue* args) { Download(result, ZZGS(args, 0), 2, 0, 0); }
