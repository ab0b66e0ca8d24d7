/*
 * Runs the runner's dialogs in two ways over the same platform calls. An asynchronous call copies
 * its texts into a request, links it on g_queue and returns the id; Dialog_Poll then asks the
 * platform for the one whose id is in g_showingId and stores the reply in the record. Later the
 * request's process callback turns that reply into an event map and takes it off the queue, which
 * lets the next oldest show. Modal calls and file choices skip the queue and return the reply
 * directly. Hooks set by other layers supply the caption and the work around a dialog.
 */
#include "runner/library/dialogs.h"

#include <cstdlib>
#include <cstring>

#include "platform/dialog/dialog.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/utf8.h"
#include "runner/library/load_save.h"
#include "runner/vm/interpreter.h"

namespace {

// Newest at the head, so the oldest request is the last.
DIALOG_REQ_CONTEXT* g_queue = nullptr;
// Holds an id rather than a pointer, with -1 for none. Dialog_ShowNext tests for zero or more, so
// request ids must not be negative.
int32_t g_showingId = -1;

// Null stays null, so a text that was not given can still be told from an empty one. The limit
// counts bytes without the terminator: a 9000 byte text with max 8193 takes a block of 8194.
char* Copy(const char* text, size_t max = SIZE_MAX) {
    if (!text) return nullptr;
    const size_t n = std::min(std::strlen(text), max);
    char* c = static_cast<char*>(QB_ALLOC(n + 1, false));
    std::memcpy(c, text, n);
    c[n] = '\0';
    return c;
}

// The writes go through a volatile pointer because the compiler could drop plain stores to a
// string about to be discarded. clear() alone would only shorten the string and leave the
// characters in memory.
void WipeString(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// The typed answer as the edit field gives it: at most kDialogAnswerMaxChars characters.
std::string Answer(const std::string& typed) {
    // The limit counts characters, so the result can be longer than that in bytes.
    const char* end = UTF8_SkipChars(typed.c_str(), kDialogAnswerMaxChars);
    return std::string(typed.c_str(), end);
}

void ExitFullscreen() {
    if (Dialog_Hooks().exitFullscreen) Dialog_Hooks().exitFullscreen();
}

// Links the request before calling Dialog_ShowNext, which then picks it only if nothing shows and
// no older request waits.
DIALOG_REQ_CONTEXT* Enqueue(DIALOG_REQ_CONTEXT* request) {
    request->m_queueNext = g_queue;
    g_queue = request;
    Dialog_ShowNext();
    return request;
}

// Gives null when nothing shows, since no queued request has the id -1.
DIALOG_REQ_CONTEXT* Showing() {
    for (DIALOG_REQ_CONTEXT* r = g_queue; r; r = r->m_queueNext) {
        if (r->m_id == g_showingId) return r;
    }
    return nullptr;
}

// Never null, so the process callbacks can hand the text straight to atof and strcmp.
const char* AnswerText(HTTP_REQ_CONTEXT* r) { return r->m_buffer ? reinterpret_cast<const char*>(r->m_buffer) : ""; }

// Gives the answer map and moves the queue on.
int Deliver(HTTP_REQ_CONTEXT* record, int32_t* map, const AsyncMapValue* values, int count) {
    *map = Async_CreateMap(values, count);
    // Comes after the map is built, as the values point into the record's buffer. The cast needs a
    // record made as a DIALOG_REQ_CONTEXT, which holds for the requests that the queue functions
    // here create. Dialog_Remove only unlinks the record and does not delete it.
    Dialog_Remove(static_cast<DIALOG_REQ_CONTEXT*>(record));
    return kDialogEvent;
}

// Replaces any earlier answer, zeroing the old bytes before their block is freed because they may
// hold a password. size must include the terminators the process callbacks read up to. The
// finished state is what stops Dialog_Poll from asking again.
void SetAnswer(HTTP_REQ_CONTEXT* r, int32_t status, const char* bytes, size_t size) {
    if (r->m_buffer) std::memset(r->m_buffer, 0, size_t(r->m_bufferSize));
    QB_FREE(r->m_buffer);
    r->m_buffer = static_cast<uint8_t*>(QB_ALLOC(size, false));
    std::memcpy(r->m_buffer, bytes, size);
    r->m_bufferSize = r->m_received = int32_t(size);
    r->m_status = status;
    r->m_state = ASYNC_FINISHED;
}

bool ChooseFile(bool save, const char* filter, const char* defaultName, const char* folder, const char* caption,
                std::string* path) {
    // A refused wait ends the call before fullscreen is left or a dialog opens, and the caller
    // sees the same false as for a cancel.
    if (VM_RefuseWait()) return false;
    ExitFullscreen();
    std::string name = defaultName ? defaultName : "";
    if (name.size() > 259) name.resize(259);
    FileDialogAsk ask;
    ask.save = save;
    ask.filter = filter ? filter : "";
    ask.name = name.c_str();
    ask.folder = folder ? folder : "";
    ask.caption = caption ? caption : "";
    std::string chosen;
    // An empty path counts as a cancel. *path is left untouched and nothing is added to the
    // allowed paths.
    if (!Dialog_ChooseFile(ask, &chosen) || chosen.empty()) return false;
    *path = LoadSave_FullPath(chosen.c_str());
    LoadSave_AddAllowedPath(save ? LOADSAVE_SAVE_LIST : LOADSAVE_READ_LIST, *path, false);
    return true;
}

}  // namespace

// Each text is copied, so the caller's strings need to live only for the call. Only the text field
// is cut to kDialogTextMax; caption and prompt keep their full length.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t kind, const char* caption, const char* prompt, const char* text,
                                       AsyncProcessFn process)
    : HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr, false),
      m_caption(Copy(caption)),
      m_prompt(Copy(prompt)),
      m_text(Copy(text, kDialogTextMax)),
      m_kind(kind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    if (m_buffer) std::memset(m_buffer, 0, size_t(m_bufferSize));
    // A login stores its password in m_prompt, so that text is zeroed before its block goes back
    // to the memory manager.
    if (m_kind == DIALOG_KIND_LOGIN && m_prompt) std::memset(m_prompt, 0, std::strlen(m_prompt));
    QB_FREE(m_caption);
    QB_FREE(m_prompt);
    QB_FREE(m_text);
    // Never left dangling on the queue, whoever deletes the record.
    for (DIALOG_REQ_CONTEXT** p = &g_queue; *p; p = &(*p)->m_queueNext) {
        if (*p == this) {
            *p = m_queueNext;
            break;
        }
    }
    // Clears the mark so that it cannot name a deleted record. After Dialog_Remove this id is no
    // longer marked and the walk above finds nothing.
    if (g_showingId == m_id) g_showingId = -1;
}

DialogHooks& Dialog_Hooks() {
    // Built on the first call, so start-up code can fill in hooks without depending on the order
    // in which globals are constructed.
    static DialogHooks hooks;
    return hooks;
}

const char* Dialog_Caption() {
    // A missing hook and a hook that returns null both end as the empty caption.
    const char* c = Dialog_Hooks().caption ? Dialog_Hooks().caption() : nullptr;
    return c ? c : "";
}

void Dialog_Init() {
    // The records themselves belong to the request list, which was forgotten or freed.
    g_queue = nullptr;
    // With no id marked, the first request queued afterwards becomes the showing one.
    g_showingId = -1;
}

DIALOG_REQ_CONTEXT* Dialog_QueueGetString(const char* caption, const char* prompt, const char* defaultText) {
    return Enqueue(new DIALOG_REQ_CONTEXT(DIALOG_KIND_INPUT, caption, prompt, defaultText, Dialog_ProcessInputQuery));
}
DIALOG_REQ_CONTEXT* Dialog_QueueQuestion(const char* caption, const char* prompt) {
    return Enqueue(new DIALOG_REQ_CONTEXT(DIALOG_KIND_QUESTION, caption, prompt, nullptr, Dialog_ProcessQuestion));
}
DIALOG_REQ_CONTEXT* Dialog_QueueMessage(const char* caption, const char* message) {
    return Enqueue(new DIALOG_REQ_CONTEXT(DIALOG_KIND_MESSAGE, caption, message, nullptr, Dialog_ProcessMessage));
}
// The login keeps the user name as its caption and the password as its prompt.
DIALOG_REQ_CONTEXT* Dialog_QueueLogin(const char* userName, const char* password) {
    // The password therefore travels in m_prompt; the destructor and Dialog_Poll both test for the
    // login kind before they use that field.
    return Enqueue(new DIALOG_REQ_CONTEXT(DIALOG_KIND_LOGIN, userName, password, nullptr, Dialog_ProcessLogin));
}

int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
    // Fullscreen is left at the time of the call, even if the request has to wait its turn behind
    // another dialog.
    ExitFullscreen();
    return Dialog_QueueGetString(caption, prompt, defaultText)->m_id;
}
int32_t Dialog_QuestionAsync(const char* caption, const char* prompt) {
    ExitFullscreen();
    return Dialog_QueueQuestion(caption, prompt)->m_id;
}
int32_t Dialog_MessageAsync(const char* caption, const char* message) {
    ExitFullscreen();
    return Dialog_QueueMessage(caption, message)->m_id;
}
int32_t Dialog_LoginAsync(const char* userName, const char* password) {
    ExitFullscreen();
    return Dialog_QueueLogin(userName, password)->m_id;
}

void Dialog_ShowNext() {
    // Calling this while a dialog shows changes nothing, so Enqueue and Dialog_Remove can call it
    // without checking first.
    if (!g_queue || g_showingId >= 0) return;
    // Requests queued as A, B, C are linked C, B, A, so the walk to the tail ends at A.
    DIALOG_REQ_CONTEXT* oldest = g_queue;
    while (oldest->m_queueNext) oldest = oldest->m_queueNext;
    // Only marks the request; the platform is first asked for it at the next Dialog_Poll.
    g_showingId = oldest->m_id;
}

void Dialog_Remove(DIALOG_REQ_CONTEXT* request) {
    // Walks the links rather than the records, so unlinking the head needs no special case.
    for (DIALOG_REQ_CONTEXT** p = &g_queue; *p; p = &(*p)->m_queueNext) {
        if (*p == request) {
            *p = request->m_queueNext;
            request->m_queueNext = nullptr;
            break;
        }
    }
    // The mark must be cleared before Dialog_ShowNext, which returns early while an id is set.
    // Removing a request that was still waiting leaves the showing one in place.
    if (g_showingId == request->m_id) g_showingId = -1;
    Dialog_ShowNext();
}

void Dialog_FinishWithText(int32_t id, int32_t status, const char* text) {
    HTTP_REQ_CONTEXT* r = Async_FindRecord(id);
    // An id whose record is no longer on the request list is ignored.
    if (!r) return;
    if (!text) text = "";
    // The extra byte stores the terminator, so even an empty answer has a buffer of one byte.
    SetAnswer(r, status, text, std::strlen(text) + 1);
}

// The character at the cut is overwritten, not kept: "bob#pw" with length 3 becomes bob, NUL, pw,
// NUL, which is 7 bytes with status 4. A cancelled login stores two NULs and status 0, whatever
// text was passed.
void Dialog_FinishWithLogin(int32_t id, int32_t userNameLength, const std::string& text, bool confirmed) {
    HTTP_REQ_CONTEXT* r = Async_FindRecord(id);
    if (!r) return;
    // User name, NUL, password, NUL: the password never runs past the answer.
    // Sized once, so no copy of the password is left behind by a reallocation.
    std::string answer;
    answer.reserve(text.size() + 2);
    if (confirmed) answer.append(text);
    // A negative length counts as 0 and one past the end stops at the end, so the index below
    // stays inside the answer.
    const size_t cut = std::min(size_t(userNameLength < 0 ? 0 : userNameLength), answer.size());
    if (cut < answer.size()) answer[cut] = '\0';
    else answer.push_back('\0');
    answer.push_back('\0');
    const int32_t status = confirmed && cut > 0 ? int32_t(cut) + 1 : 0;
    SetAnswer(r, status, answer.data(), answer.size());
    // SetAnswer has its own copy by now, so this working copy of the password can be erased.
    WipeString(answer);
}

int32_t Dialog_ShowingId() { return g_showingId; }

void Dialog_Poll() {
    DIALOG_REQ_CONTEXT* r = Showing();
    // An answered request stays marked as showing until its process callback runs. Without the
    // state test, each poll in between would ask for the same dialog again.
    if (!r || r->m_state == ASYNC_FINISHED) return;
    DialogAsk ask;
    ask.kind = r->m_kind;
    // A login's caption and prompt fields hold the user name and password, so its title is fixed,
    // its prompt is empty and the two fields go to the text and password entries instead.
    ask.caption = r->m_kind == DIALOG_KIND_LOGIN ? "Login" : r->m_caption ? r->m_caption : "";
    ask.prompt = r->m_kind == DIALOG_KIND_LOGIN ? "" : r->m_prompt ? r->m_prompt : "";
    ask.text = r->m_kind == DIALOG_KIND_LOGIN ? (r->m_caption ? r->m_caption : "") : (r->m_text ? r->m_text : "");
    ask.password = r->m_kind == DIALOG_KIND_LOGIN && r->m_prompt ? r->m_prompt : "";
    DialogReply reply;
    // Leaves the request unchanged, so the next poll asks again for the same dialog.
    if (Dialog_Ask(ask, &reply) == DIALOG_PENDING) return;
    switch (r->m_kind) {
        case DIALOG_KIND_INPUT:
            // The temporary string from Answer lives until the whole call ends, and SetAnswer has
            // copied its bytes by then.
            Dialog_FinishWithText(r->m_id, reply.confirmed ? 1 : 0, reply.confirmed ? Answer(reply.text).c_str() : "");
            dbg_csol->Output(reply.confirmed ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            break;
        case DIALOG_KIND_QUESTION:
            Dialog_FinishWithText(r->m_id, reply.confirmed ? 1 : 0, reply.confirmed ? "1" : "");
            dbg_csol->Output(reply.confirmed ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            break;
        case DIALOG_KIND_MESSAGE:
            // The status is 1 however the box was closed. The stored text is not delivered, as
            // Dialog_ProcessMessage passes on only the id and status.
            Dialog_FinishWithText(r->m_id, 1, "OK");
            break;
        default: {
            std::string joined;
            joined.reserve(reply.text.size() + 1 + reply.password.size());
            // The '#' only reserves the byte that Dialog_FinishWithLogin turns into the NUL. The
            // split goes by the length passed along, so a '#' within the user name does no harm.
            joined.append(reply.text).append(1, '#').append(reply.password);
            Dialog_FinishWithLogin(r->m_id, int32_t(reply.text.size()), joined, reply.confirmed);
            WipeString(joined);
            break;
        }
    }
    WipeString(reply.password);
}

int Dialog_ProcessInputQuery(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
    const char* text = AnswerText(r);
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"result", text, 0},
        {"value", nullptr, std::atof(text)},
        {"status", nullptr, double(r->m_status)},
    };
    return Deliver(r, map, values, 4);
}

// The value comes from the stored text, not from the status: Dialog_Poll stores "1" for a
// confirmed question and an empty text otherwise.
int Dialog_ProcessQuestion(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
    const char* text = AnswerText(r);
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"result", text, 0},
        {"value", nullptr, std::strcmp(text, "1") == 0 ? 1.0 : 0.0},
        {"status", nullptr, double(r->m_status)},
    };
    return Deliver(r, map, values, 4);
}

int Dialog_ProcessMessage(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"status", nullptr, double(r->m_status)},
    };
    return Deliver(r, map, values, 2);
}

int Dialog_ProcessLogin(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
    const char* user = "";
    const char* password = "";
    if (r->m_buffer && r->m_received > 0) {
        const char* bytes = reinterpret_cast<const char*>(r->m_buffer);
        // Bounded by the received size, so a missing terminator cannot carry the search past the
        // buffer. For bob, NUL, pw, NUL the length is 3 and 7 bytes were received, so the password
        // starts at offset 4. The two NULs of a cancelled login give two empty texts.
        const size_t userLength = strnlen(bytes, size_t(r->m_received));
        user = bytes;
        if (userLength + 1 < size_t(r->m_received)) password = bytes + userLength + 1;
    }
    const AsyncMapValue values[] = {
        {"id", nullptr, double(r->m_id)},
        {"username", user, 0},
        {"password", password, 0},
        {"status", nullptr, double(r->m_status)},
    };
    return Deliver(r, map, values, 4);
}

namespace {

// Brackets one modal dialog with the hooks that keep a debugger answered.
struct ModalScope {
    ModalScope() {
        if (Dialog_Hooks().modalBegin) Dialog_Hooks().modalBegin();
    }
    ~ModalScope() {
        if (Dialog_Hooks().modalEnd) Dialog_Hooks().modalEnd();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* text) {
    // Tested before the scope opens, so a refused dialog calls neither the fullscreen hook nor the
    // modal hooks.
    if (VM_RefuseWait()) return false;
    ExitFullscreen();
    const ModalScope modal;
    std::string initial = defaultText ? defaultText : "";
    // The same byte limit that the request constructor applies to an asynchronous default text.
    if (initial.size() > kDialogTextMax) initial.resize(kDialogTextMax);
    DialogAsk ask;
    ask.kind = DIALOG_INPUT;
    ask.caption = caption ? caption : "";
    ask.prompt = prompt ? prompt : "";
    ask.text = initial.c_str();
    DialogReply reply;
    if (Dialog_Ask(ask, &reply) == DIALOG_PENDING || !reply.confirmed) return false;
    *text = Answer(reply.text);
    return true;
}

bool Dialog_Question(const char* caption, const char* prompt) {
    if (VM_RefuseWait()) return false;
    ExitFullscreen();
    const ModalScope modal;
    DialogAsk ask;
    ask.kind = DIALOG_QUESTION;
    ask.caption = caption ? caption : "";
    ask.prompt = prompt ? prompt : "";
    DialogReply reply;
    // A dialog still pending counts as No, because a modal question is asked only once.
    return Dialog_Ask(ask, &reply) == DIALOG_ANSWERED && reply.confirmed;
}

void Dialog_Message(const char* text) {
    if (VM_RefuseWait()) return;
    ExitFullscreen();
    const ModalScope modal;
    Dialog_ShowMessage(Dialog_Caption(), text ? text : "");
}

bool Dialog_GetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* caption,
                            std::string* path) {
    return ChooseFile(false, filter, defaultName, folder, caption, path);
}

bool Dialog_GetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* caption,
                            std::string* path) {
    return ChooseFile(true, filter, defaultName, folder, caption, path);
}

// Unlike ChooseFile, this does not consult VM_RefuseWait or leave fullscreen, and the path is
// returned as chosen, with no entry added to the allowed paths.
char* Runner_AskForGameFile() {
    FileDialogAsk ask;
    ask.filter = "All Files (*.*)|*";
    std::string chosen;
    if (!Dialog_ChooseFile(ask, &chosen) || chosen.empty()) return nullptr;
    if (chosen.size() > 2047) return nullptr;  // longer than the name field takes
    return Copy(chosen.c_str());
}

int Dialog_ShowErrorCode() {
    // A local copy is handed over by address, so a change made to it there does not reach the
    // error report.
    std::string text = ErrorReport_FormText();
    return Dialog_ErrorCode("Code Error", &text, ErrorReport_FormAbortAllowed());
}
