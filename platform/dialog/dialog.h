// The dialogs the runner shows: message boxes, questions, typed answers,
// logins, file choices and the error dialog.
//
// Everything goes through one backend record, chosen once: SDL message boxes
// and a small text-entry window when a display is there; with no display the
// "headless" backend, which prints messages to standard error and answers
// every question with cancel; or the scripted backend, whose answers a test
// queues beforehand. The runner calls only the functions of this header.
#pragma once

#include <string>
#include <vector>

// Shows a topmost modal message; returns once it is closed.
void Dialog_ShowMessage(const char* title, const char* text);

enum DialogKind : int {
    DIALOG_INPUT = 0,     // prompt and an edit holding `text`; OK or Cancel
    DIALOG_QUESTION = 1,  // prompt; Yes (confirmed) or No
    DIALOG_MESSAGE = 2,   // prompt; OK (always confirmed)
    DIALOG_LOGIN = 3,     // user name `text` and password `password`; OK or Cancel
};

struct DialogAsk {
    int kind = DIALOG_MESSAGE;
    const char* caption = "";
    const char* prompt = "";
    const char* text = "";      // default text of an input, user name of a login
    const char* password = "";  // login only
};

struct DialogReply {
    bool confirmed = false;
    std::string text;      // the typed text; the user name of a login
    std::string password;  // login only; the receiver wipes it after use
};

enum DialogOutcome : int {
    DIALOG_ANSWERED = 0,
    DIALOG_PENDING = 1,  // only the scripted backend, when no answer is queued yet
};

// A run told to show no dialogs ("-headless") takes the headless backend
// even when a display is there.
void Dialog_SetHeadless(bool headless);

// Asks and waits for the answer (the scripted backend never waits).
DialogOutcome Dialog_Ask(const DialogAsk& ask, DialogReply* reply);

struct FileDialogAsk {
    bool save = false;          // save: the folder must exist; open: the file must exist
    const char* filter = "";    // "name|pattern;pattern|name|pattern ..."
    const char* name = "";      // default file name
    const char* folder = "";    // start folder ("" the working folder)
    const char* caption = "";
};
// The chosen path in *path and true; false when cancelled.
bool Dialog_ChooseFile(const FileDialogAsk& ask, std::string* path);

// The runner's error dialog: the text with Copy, Clear, Abort and Ignore
// (Ignore only when abortAllowed). Copy puts the text on the clipboard and
// Clear empties it (to a single blank); both keep the dialog open. 1 for
// Abort, 0 for Ignore; without a display the text goes to standard error and
// the answer is 0.
int Dialog_ErrorCode(const char* caption, std::string* text, bool abortAllowed);

// The scripted backend, for tests and runs without a person: replaces the
// backend until DialogScript_Stop. Answers are used in queue order by
// Dialog_Ask; file answers by Dialog_ChooseFile ("" cancels). With the queue
// empty Dialog_Ask answers DIALOG_PENDING, and a file choice is cancelled.
void DialogScript_Start();
void DialogScript_Stop();
void DialogScript_Answer(const DialogReply& reply);
void DialogScript_AnswerFile(const std::string& path);
void DialogScript_AnswerError(int choice);
// What the dialogs were asked, in order: "<kind>|caption|prompt|text" for
// Dialog_Ask ("input", "question", "message", "login"; a login lists the user
// name only), "open|caption|filter|name|folder" or "save|..." for files and
// "error|caption|text" for the error dialog.
const std::vector<std::string>& DialogScript_Asked();
