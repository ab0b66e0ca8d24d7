/*
 * Shows messages, questions, logins, file choices and errors, and carries the answers back to the
 * caller. The functions that show something look first at one shared script record; while it is
 * on, they log the request and take the answer from a queue, without looking for a display.
 * Otherwise HaveDisplay decides, at each call, between SDL boxes or the typed-entry window and a
 * fallback that prints or cancels. A box that fails to open ends in the same fallback. Scripted
 * answers must be queued after DialogScript_Start, because starting empties the record.
 */
#include "platform/dialog/dialog.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "platform/dialog/text_entry.h"

namespace {

bool g_headless = false;

// SDL's offscreen and dummy drivers have no visible window, so a modal box there would wait for a
// person who cannot see it. They count as no display even when DISPLAY is set.
bool HaveDisplay() {
    if (g_headless) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// Lets null strings go into std::string joins and %s. The result is the caller's own pointer, not
// a copy.
const char* Or(const char* text) { return text ? text : ""; }

// The writes go through a volatile pointer because a compiler may drop plain stores to memory that
// is not read again. Only the string's present buffer is covered, which is why Dialog_Ask reserves
// room before a password is typed.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// Buttons by id; -1 when no box could be shown.
int ShowButtons(Uint32 flags, const char* title, const char* text, const SDL_MessageBoxButtonData* buttons, int count) {
    SDL_MessageBoxData box{flags, nullptr, Or(title), Or(text), count, buttons, nullptr};
    // If SDL reports success without naming a button this stays -1, and callers treat it like a
    // box that did not open.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed;
}

// Three separate queues, each used first in, first out, so a queued file answer cannot be taken by
// a question. A default-made Script is the off state.
struct Script {
    bool on = false;
    std::deque<DialogReply> replies;
    std::deque<std::string> files;
    std::deque<int> errors;
    std::vector<std::string> asked;
};
Script& TheScript() {
    static Script s;
    return s;
}

const char* KindName(int kind) {
    switch (kind) {
        case DIALOG_INPUT: return "input";
        case DIALOG_QUESTION: return "question";
        case DIALOG_LOGIN: return "login";
        default: return "message";
    }
}

DialogOutcome ScriptAsk(const DialogAsk& ask, DialogReply* reply) {
    Script& s = TheScript();
    // The request is logged before the queue is checked, so asking again after DIALOG_PENDING adds
    // another entry. A pending call leaves the reply untouched.
    s.asked.push_back(std::string(KindName(ask.kind)) + "|" + Or(ask.caption) + "|" + Or(ask.prompt) + "|" + Or(ask.text));
    if (s.replies.empty()) return DIALOG_PENDING;
    DialogReply& next = s.replies.front();
    reply->confirmed = next.confirmed;
    reply->text = next.text;
    reply->password = next.password;
    // The queue's copy of the password is zeroed before the entry goes; the one in the reply is
    // then the receiver's to wipe.
    Wipe(next.password);
    s.replies.pop_front();
    return DIALOG_ANSWERED;
}

DialogOutcome HeadlessAsk(const DialogAsk& ask, DialogReply* reply) {
    *reply = DialogReply();
    // A message has only OK, so it counts as confirmed once printed. Other kinds keep the empty,
    // unconfirmed reply, which reads as cancel.
    if (ask.kind == DIALOG_MESSAGE) {
        std::fprintf(stderr, "%s: %s\n", Or(ask.caption), Or(ask.prompt));
        reply->confirmed = true;
    }
    return DIALOG_ANSWERED;
}

// Open: the file must exist; save: its folder must, and an existing file is
// replaced only when the user says so.
bool AcceptableChoice(const FileDialogAsk& ask, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    // The error_code overloads report failure as false instead of throwing, so an unreadable path
    // is simply refused.
    if (path.empty() || std::filesystem::is_directory(p, ec)) return false;
    if (!ask.save) return std::filesystem::is_regular_file(p, ec);
    // A bare name such as "notes.txt" has no parent path; it is checked against the working
    // folder.
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec)) return false;
    if (!std::filesystem::exists(p, ec)) return true;
    const std::string question = path + " already exists.\nDo you want to replace it?";
    static const SDL_MessageBoxButtonData kYesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    // Only Yes gives 1. No, or a box that could not be shown, refuses the path, and
    // Dialog_ChooseFile asks again.
    return ShowButtons(SDL_MESSAGEBOX_WARNING, ask.caption, question.c_str(), kYesNo, 2) == 1;
}

}  // namespace

void Dialog_ShowMessage(const char* title, const char* text) {
    if (TheScript().on) {
        TheScript().asked.push_back(std::string("message|") + Or(title) + "|" + Or(text) + "|");
        return;
    }
    if (HaveDisplay() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, Or(title), Or(text), nullptr) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", Or(title), Or(text));
}

void Dialog_SetHeadless(bool headless) { g_headless = headless; }

DialogOutcome Dialog_Ask(const DialogAsk& ask, DialogReply* reply) {
    if (TheScript().on) return ScriptAsk(ask, reply);
    if (!HaveDisplay()) return HeadlessAsk(ask, reply);
    *reply = DialogReply();
    if (ask.kind == DIALOG_MESSAGE || ask.kind == DIALOG_QUESTION) {
        // OK carries both key flags, so Enter and Escape each close the message.
        static const SDL_MessageBoxButtonData kOk[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
        static const SDL_MessageBoxButtonData kYesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                          {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
        const bool message = ask.kind == DIALOG_MESSAGE;
        const int pressed = ShowButtons(SDL_MESSAGEBOX_INFORMATION, ask.caption, ask.prompt, message ? kOk : kYesNo, message ? 1 : 2);
        if (pressed < 0) return HeadlessAsk(ask, reply);
        reply->confirmed = message || pressed == 1;
        return DIALOG_ANSWERED;
    }
    if (ask.kind == DIALOG_LOGIN) {
        reply->text = Or(ask.text);
        // Reserving up to the entry limit keeps the buffer in place while the user types. A buffer
        // that grew would leave an old copy of the password where Wipe cannot reach it.
        reply->password.reserve(kTextEntryMaxBytes + 1);
        reply->password = Or(ask.password);
        TextEntryField fields[] = {{"Username", &reply->text, false}, {"Password", &reply->password, true}};
        reply->confirmed = TextEntry_Run(Or(ask.caption), "", fields, 2);
    } else {
        reply->text = Or(ask.text);
        TextEntryField field{"", &reply->text, false};
        reply->confirmed = TextEntry_Run(Or(ask.caption), Or(ask.prompt), &field, 1);
    }
    // The entry window edits the reply's strings directly, so a cancelled dialog still holds what
    // was typed until it is cleared here.
    if (!reply->confirmed) {
        reply->text.clear();
        Wipe(reply->password);
    }
    return DIALOG_ANSWERED;
}

bool Dialog_ChooseFile(const FileDialogAsk& ask, std::string* path) {
    Script& s = TheScript();
    if (s.on) {
        s.asked.push_back(std::string(ask.save ? "save|" : "open|") + Or(ask.caption) + "|" + Or(ask.filter) + "|" +
                          Or(ask.name) + "|" + Or(ask.folder));
        if (s.files.empty()) return false;
        *path = s.files.front();
        s.files.pop_front();
        return !path->empty();
    }
    if (!HaveDisplay()) return false;
    // No system file chooser here: the path is typed, starting from the
    // folder and default name, and asked again until it fits the kind.
    std::string typed = Or(ask.name);
    // Joins folder and name, "saves" and "a.txt" giving "saves/a.txt". An absolute name replaces
    // the folder, as std::filesystem does.
    if (ask.folder && *ask.folder) typed = (std::filesystem::path(ask.folder) / typed).string();
    const std::string prompt = std::string(ask.save ? "Save as" : "Open") + (ask.filter && *ask.filter ? std::string(" (") + ask.filter + ")" : "");
    // typed lives outside the field, so a refused path is still there to correct. Cancelling
    // leaves *path as it was; the filter is shown in the prompt but not enforced.
    for (;;) {
        TextEntryField field{"", &typed, false};
        if (!TextEntry_Run(*Or(ask.caption) ? ask.caption : (ask.save ? "Save" : "Open"), prompt.c_str(), &field, 1)) return false;
        if (AcceptableChoice(ask, typed)) {
            *path = typed;
            return true;
        }
    }
}

int Dialog_ErrorCode(const char* caption, std::string* text, bool abortAllowed) {
    Script& s = TheScript();
    if (s.on) {
        s.asked.push_back(std::string("error|") + Or(caption) + "|" + *text);
        if (s.errors.empty()) return 0;
        const int choice = s.errors.front();
        s.errors.pop_front();
        return choice;
    }
    enum { kCopy = 10, kClear = 11, kAbort = 1, kIgnore = 0 };
    // SDL closes a box on any button, so Copy and Clear go round again to reopen it with the
    // current text.
    for (;;) {
        SDL_MessageBoxButtonData buttons[4];
        int count = 0;
        buttons[count++] = {0, kCopy, "Copy"};
        buttons[count++] = {0, kClear, "Clear"};
        // Escape goes to Ignore when that button is offered and to Abort when it is not.
        buttons[count++] = {abortAllowed ? 0u : Uint32(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT), kAbort, "Abort"};
        if (abortAllowed) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIgnore, "Ignore"};
        const int pressed = HaveDisplay() ? ShowButtons(SDL_MESSAGEBOX_ERROR, caption, text->c_str(), buttons, count) : -1;
        if (pressed < 0) {
            std::fprintf(stderr, "%s\n", text->c_str());
            return 0;
        }
        if (pressed == kCopy) {
            SDL_SetClipboardText(text->c_str());
        } else if (pressed == kClear) {
            *text = " ";
        } else {
            return pressed == kAbort ? 1 : 0;
        }
    }
}

void DialogScript_Start() {
    Script& s = TheScript();
    DialogScript_Stop();
    s.on = true;
}
void DialogScript_Stop() {
    Script& s = TheScript();
    // Unused replies may still hold passwords; they are zeroed before the record is replaced.
    for (DialogReply& r : s.replies) Wipe(r.password);
    s = Script();
}
void DialogScript_Answer(const DialogReply& reply) { TheScript().replies.push_back(reply); }
void DialogScript_AnswerFile(const std::string& path) { TheScript().files.push_back(path); }
void DialogScript_AnswerError(int choice) { TheScript().errors.push_back(choice); }
// This is the live log, which Start and Stop both empty; copy it before stopping if it is needed
// later.
const std::vector<std::string>& DialogScript_Asked() { return TheScript().asked; }
