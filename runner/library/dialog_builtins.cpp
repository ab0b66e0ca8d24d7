// The asynchronous dialog builtins of the interaction family.
#include "runner/library/dialog_builtins.h"

#include "runner/core/argument_getters.h"
#include "runner/core/memory_manager.h"
#include "runner/library/dialogs.h"
#include "runner/library/string_builtins.h"

// A missing argument still gets a block of its own, so the line break conversion and the
// destructor work without a null case.
DialogMessageText::DialogMessageText(RValue* value)
    : m_text(value ? String_FromValue(value) : static_cast<char*>(QB_ALLOC(1, true))) {
    String_ConvertHashNewlines(m_text);
}

DialogMessageText::~DialogMessageText() { MemoryManager::Free(m_text); }

namespace {

// With argc 1, asking for n 1 gives null instead of an address past the passed arguments.
RValue* Arg(RValue* args, int argc, int n) { return n < argc ? &args[n] : nullptr; }

void ClearInput() {
    if (Dialog_Hooks().clearInput) Dialog_Hooks().clearInput();
}

}  // namespace

void F_GetStringAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* prompt = argc > 0 ? ZZGS(args, 0) : nullptr;
    DialogMessageText defaultText(Arg(args, argc, 1));
    // The request copies both texts on construction, so defaultText can free its block when this
    // function returns.
    RValue_SetReal(result, Dialog_GetStringAsync(Dialog_Caption(), prompt, defaultText.get()));
}

void F_ShowMessageAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    DialogMessageText message(Arg(args, argc, 0));
    RValue_SetReal(result, Dialog_MessageAsync(Dialog_Caption(), message.get()));
    // Comes after the request is queued, and also runs when the dialog must wait behind another.
    ClearInput();
}

void F_ShowQuestionAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    DialogMessageText question(Arg(args, argc, 0));
    RValue_SetReal(result, Dialog_QuestionAsync(Dialog_Caption(), question.get()));
    ClearInput();
}

void F_GetLoginAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* user = argc > 0 ? ZZGS(args, 0) : nullptr;
    const char* password = argc > 1 ? ZZGS(args, 1) : nullptr;
    // A missing user name or password stays null in the request, and Dialog_Poll shows it as empty
    // text.
    RValue_SetReal(result, Dialog_LoginAsync(user, password));
}
