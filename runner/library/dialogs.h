// The dialogs scripts and the runner open: modal input and question boxes,
// their asynchronous forms with the message and login dialogs, the file
// choices and the error dialog. All of them reach the screen through the
// dialog layer of platform/dialog (its scripted backend in tests).
//
// Invariant: every asynchronous request is both on the request list (from
// creation until the async stage delivers it) and on the dialog queue (until
// its process callback runs); at most one of them is showing, the oldest, and
// a request is finished (state 7) only while it is the one showing. Modal
// dialogs never touch the queue.
#pragma once

#include <cstdint>
#include <string>

#include "runner/library/async_requests.h"

struct RValue;

constexpr int kDialogEvent = 63;
// Longer default texts are cut to this many bytes.
constexpr size_t kDialogTextMax = 8193;
// A typed answer is read up to this many characters.
constexpr int kDialogAnswerMaxChars = 4097;

enum : int32_t { DIALOG_KIND_INPUT = 0, DIALOG_KIND_QUESTION = 1, DIALOG_KIND_MESSAGE = 2, DIALOG_KIND_LOGIN = 3 };

// An asynchronous dialog on the request list and the dialog queue. Once
// answered, the base record's status holds the answer code and its buffer
// the answer text (a login: user name, NUL, password, NUL), received its length.
class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    DIALOG_REQ_CONTEXT(int32_t kind, const char* caption, const char* prompt, const char* text, AsyncProcessFn process);
    // Frees the texts; the answer buffer is wiped first (it may hold a password).
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* m_queueNext = nullptr;
    char* m_caption = nullptr;
    char* m_prompt = nullptr;
    char* m_text = nullptr;
    int32_t m_kind;
};

// What the dialogs need from the layers above, filled at start-up.
struct DialogHooks {
    void (*exitFullscreen)() = nullptr;
    const char* (*caption)() = nullptr;  // the dialog caption (title of every dialog)
    void (*clearInput)() = nullptr;      // keys and clicks that went to a dialog
    // Around every modal dialog: a connected remote debugger keeps answering
    // from a thread of its own while the dialog blocks the frame loop.
    void (*modalBegin)() = nullptr;
    void (*modalEnd)() = nullptr;
};
DialogHooks& Dialog_Hooks();
// The caption the hooks give, "" without one.
const char* Dialog_Caption();

// The start-up hook: forgets any queue left by an earlier run.
void Dialog_Init();

// Asynchronous dialogs: queue a request and return its id; the dialog shows
// at once when none is showing. The answer comes as event 63 with "id",
// "status" (1 confirmed, 0 cancelled) and per kind: input "result" (the text)
// and "value" (its leading number, else 0); question "result" ("1" or "") and
// "value" (1 or 0); login "username" and "password" (status: user name
// length + 1, or 0 when cancelled or the name is empty).
int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_QuestionAsync(const char* caption, const char* prompt);
int32_t Dialog_MessageAsync(const char* caption, const char* message);
int32_t Dialog_LoginAsync(const char* userName, const char* password);

DIALOG_REQ_CONTEXT* Dialog_QueueGetString(const char* caption, const char* prompt, const char* defaultText);
DIALOG_REQ_CONTEXT* Dialog_QueueQuestion(const char* caption, const char* prompt);
DIALOG_REQ_CONTEXT* Dialog_QueueMessage(const char* caption, const char* message);
DIALOG_REQ_CONTEXT* Dialog_QueueLogin(const char* userName, const char* password);
// Shows the oldest queued request (nothing when the queue is empty or one shows).
void Dialog_ShowNext();
// Takes the request off the dialog queue and shows the next one.
void Dialog_Remove(DIALOG_REQ_CONTEXT* request);
// Finish the request of that id (found on the request list): state 7, the
// status and a copy of the answer. A login's text is the user name followed
// by the password; userNameLength says where the user name ends.
void Dialog_FinishWithText(int32_t id, int32_t status, const char* text);
void Dialog_FinishWithLogin(int32_t id, int32_t userNameLength, const std::string& text, bool confirmed);
// Asks the dialog layer for the answer of the showing dialog; run by the async
// stage after its walk, so an answer is delivered at the next frame's stage.
void Dialog_Poll();
// The id of the request whose dialog shows, -1 when none.
int32_t Dialog_ShowingId();

int Dialog_ProcessInputQuery(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
int Dialog_ProcessQuestion(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
int Dialog_ProcessMessage(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);
int Dialog_ProcessLogin(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map);

// Modal dialogs (they block until answered; a scripted backend without an
// answer counts as Cancel). InputQuery: true on OK with *text the typed text;
// on Cancel false and *text untouched. Question: true for Yes.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* text);
bool Dialog_Question(const char* caption, const char* prompt);
// The modal message box, titled with the dialog caption.
void Dialog_Message(const char* text);

// File choices: the filter is "name|pattern|name|pattern ...", the default
// name is cut to 259 bytes. On a choice, true with the absolute path in *path,
// which is added to the read list (open) or the save list (save) of the file
// sandbox as an exact entry, so that the script may then open it.
bool Dialog_GetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* caption,
                            std::string* path);
bool Dialog_GetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* caption,
                            std::string* path);
// The loader's question for a game file when it finds none: a memory-manager
// copy of the chosen path the caller frees, or null when cancelled.
char* Runner_AskForGameFile();

// The error dialog for the error report's current form (its text and whether
// the error may be ignored): 1 for Abort, 0 for Ignore.
int Dialog_ShowErrorCode();
