// The asynchronous dialog builtins of the interaction family.
#include "runner/core/argument_getters.h"
#include "runner/core/memory_manager.h"
#include "runner/library/builtin_table.h"
#include "runner/library/dialogs.h"
#include "runner/library/string_builtins.h"

namespace {

// A value as the dialogs show it: its text form with '#' as line breaks.
class MessageText {
public:
    // A missing argument reads as the empty text.
    explicit MessageText(RValue* value)
        : m_text(value ? String_FromValue(value) : static_cast<char*>(QB_ALLOC(1, true))) {
        String_ConvertHashNewlines(m_text);
    }
    ~MessageText() { MemoryManager::Free(m_text); }
    MessageText(const MessageText&) = delete;
    MessageText& operator=(const MessageText&) = delete;
    const char* get() const { return m_text; }

private:
    char* m_text;
};

RValue* Arg(RValue* args, int argc, int n) { return n < argc ? &args[n] : nullptr; }

void F_GetStringAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* prompt = argc > 0 ? ZZGS(args, 0) : nullptr;
    MessageText defaultText(Arg(args, argc, 1));
    RValue_SetReal(result, Dialog_GetStringAsync(Dialog_Caption(), prompt, defaultText.get()));
}

void ClearInput() {
    if (Dialog_Hooks().clearInput) Dialog_Hooks().clearInput();
}

void F_ShowMessageAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    MessageText message(Arg(args, argc, 0));
    RValue_SetReal(result, Dialog_MessageAsync(Dialog_Caption(), message.get()));
    ClearInput();
}

void F_ShowQuestionAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    MessageText question(Arg(args, argc, 0));
    RValue_SetReal(result, Dialog_QuestionAsync(Dialog_Caption(), question.get()));
    ClearInput();
}

void F_GetLoginAsync(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* user = argc > 0 ? ZZGS(args, 0) : nullptr;
    const char* password = argc > 1 ? ZZGS(args, 1) : nullptr;
    RValue_SetReal(result, Dialog_LoginAsync(user, password));
}

}  // namespace

void Dialog_RegisterAsyncFunctions() {
    static const BuiltinTableEntry kEntries[] = {
        {"show_message_async", F_ShowMessageAsync, 1, false},
        {"show_question_async", F_ShowQuestionAsync, 1, false},
        {"get_integer_async", F_GetStringAsync, 2, false},
        {"get_string_async", F_GetStringAsync, 2, false},
        {"get_login_async", F_GetLoginAsync, 2, false},
    };
    Builtin_AddTable(kEntries);
}
