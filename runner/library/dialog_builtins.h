// The asynchronous dialog builtins, and the text a dialog shows for a value,
// for the interaction family that registers them.
#pragma once

#include "runner/core/value.h"

class CInstance;

// A value as the dialogs show it: its text form with '#' as a line break
// ("\#" stays a '#'). A missing argument reads as the empty text.
class DialogMessageText {
public:
    explicit DialogMessageText(RValue* value);
    ~DialogMessageText();
    DialogMessageText(const DialogMessageText&) = delete;
    DialogMessageText& operator=(const DialogMessageText&) = delete;
    const char* get() const { return m_text; }

private:
    char* m_text;
};

// get_string_async and get_integer_async (one builtin), show_message_async,
// show_question_async and get_login_async.
void F_GetStringAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowMessageAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowQuestionAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetLoginAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
