/*
 * Parses JSON text one byte at a time, driving a stack of levels in which each open array, object
 * or scalar has its own state. White space and comments are handled in one shared state that then
 * resumes the level's savedState, while the text of strings, names, numbers and literals gathers
 * in a single shared buffer. A finished value moves from its level through tok->child into the
 * array or object one level down, until level 0 holds the result. Unfinished state stays in the
 * tokenizer between calls, so a text may arrive in pieces; after a result or an error,
 * JsonTokenizer_Reset must come before the next text.
 */
#include "runner/library/json_tokenizer.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>
#include <locale.h>
#include <strings.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A level keeps two of these: state, which handles the current byte, and savedState, which is
// resumed after white space, a comment or an escape. kFinish, kArrayAdd and kMemberAdd consume no
// byte: they move values between levels and leave the current byte to the next state.
enum State : int32_t {
    kEatWhiteSpace = 0,
    kStart = 1,
    kFinish = 2,
    kNull = 3,
    kCommentStart = 4,
    kComment = 5,
    kLineComment = 6,
    kCommentEnd = 7,
    kString = 8,
    kEscape = 9,
    kUnicodeEscape = 10,
    kBoolean = 11,
    kNumber = 12,
    kArray = 13,
    kArrayAdd = 14,
    kArraySeparator = 15,
    kMemberStart = 16,
    kMemberName = 17,
    kMemberNameEnd = 18,
    kMemberValue = 19,
    kMemberAdd = 20,
    kMemberSeparator = 21,
};

// Releases what the level owns and arms it for a new value: skip white space, then kStart. It also
// works on a level that holds nothing, since json_object_put and free both accept null.
void ClearLevel(JsonTokenizerLevel& level) {
    level.state = kEatWhiteSpace;
    level.savedState = kStart;
    json_object_put(level.current);
    level.current = nullptr;
    std::free(level.memberName);
    level.memberName = nullptr;
}

// Runs may be empty, as between the two quotes of an empty string. printbuf keeps a terminating
// zero behind its content, which is why buf can be read as a C string elsewhere.
void Append(JsonTokenizer* tok, const char* bytes, int32_t n) {
    if (n > 0) printbuf_memappend(tok->buffer, bytes, n);
}

void AppendByte(JsonTokenizer* tok, unsigned char c) {
    const char b = static_cast<char>(c);
    printbuf_memappend(tok->buffer, &b, 1);
}

// Three bytes suffice because four hex digits give at most 0xFFFF. For example 0xE9 becomes C3 A9,
// and 0x20AC becomes E2 82 AC.
void AppendUtf8(JsonTokenizer* tok, uint32_t c) {
    unsigned char out[3];
    int n = 0;
    if (c < 0x80) {
        out[n++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        out[n++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        out[n++] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    printbuf_memappend(tok->buffer, reinterpret_cast<const char*>(out), n);
}

// A number beyond the doubles reads as "%lf" reads it: an overflow is
// infinity of its sign, an underflow zero of its sign.
double OutOfRange(const char* from, const char* to) {
    // The "C" locale keeps '.' as the decimal point whatever locale the process has set. It is
    // created on first use and kept.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // strtod_l needs a terminated string, and the copy ends exactly where from_chars stopped
    // accepting characters.
    const std::string digits(from, to);
    return strtod_l(digits.c_str(), nullptr, c);
}

// The number in the buffer: only the leading part a conversion accepts
// counts. An integer too wide for 32 bits becomes a double of its value.
json_object* ReadNumber(const char* text, int32_t n, bool isDouble, bool* ok) {
    const char* end = text + n;
    *ok = true;
    if (!isDouble) {
        int32_t i = 0;
        const auto r = std::from_chars(text, end, i);
        if (r.ec == std::errc() && r.ptr != text) return json_object_new_int(i);
        // Only overflow goes on to the double conversion: "3000000000" becomes 3e9, while a lone
        // "-" is an error.
        if (r.ec != std::errc::result_out_of_range) {
            *ok = false;
            return nullptr;
        }
    }
    double d = 0.0;
    const auto r = std::from_chars(text, end, d);
    if (r.ptr == text || r.ec == std::errc::invalid_argument) {
        *ok = false;
        return nullptr;
    }
    // On this error from_chars leaves d unmodified, so the value has to come from the second
    // conversion.
    if (r.ec == std::errc::result_out_of_range) d = OutOfRange(text, r.ptr);
    return json_object_new_double(d);
}

// The test for zero is needed because strchr also finds the terminator of its own string; without
// it a number at the end of the text would run on past the zero byte.
bool IsNumberChar(unsigned char c) { return c && std::strchr("0123456789.+-eE", c); }

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A literal matched so far over min(stPos + 1, its length) characters.
bool LiteralMatches(JsonTokenizer* tok, const char* literal, int32_t length) {
    // The cap keeps the byte after the literal out of the comparison: at the comma of "true,"
    // stPos is 4, so n is 4 and not 5.
    const int32_t n = tok->stPos + 1 < length ? tok->stPos + 1 : length;
    return strncasecmp(tok->buffer->buf, literal, static_cast<size_t>(n)) == 0;
}

}  // namespace

JsonTokenizer* JsonTokenizer_New() {
    auto* tok = static_cast<JsonTokenizer*>(std::calloc(1, sizeof(JsonTokenizer)));
    if (!tok) return nullptr;
    tok->buffer = printbuf_new();
    if (!tok->buffer) {
        std::free(tok);
        return nullptr;
    }
    // Needed even after calloc: with savedState left at 0, which is kEatWhiteSpace, the first
    // non-blank byte would be redone forever. The buffer must exist by now, because Reset clears
    // it.
    JsonTokenizer_Reset(tok);
    return tok;
}

void JsonTokenizer_Reset(JsonTokenizer* tok) {
    if (!tok) return;
    // Levels above depth own nothing, so clearing from depth down to 0 releases everything.
    // isDouble, stPos, ucsChar and quoteChar are left alone, since each is set again where its
    // token begins.
    for (int32_t i = tok->depth; i >= 0; --i) ClearLevel(tok->stack[i]);
    json_object_put(tok->child);
    tok->child = nullptr;
    tok->depth = 0;
    tok->err = JSON_TOKEN_SUCCESS;
    printbuf_reset(tok->buffer);
}

void JsonTokenizer_Free(JsonTokenizer* tok) {
    if (!tok) return;
    // Reset uses the buffer, so it has to run before the buffer is freed.
    JsonTokenizer_Reset(tok);
    printbuf_free(tok->buffer);
    std::free(tok);
}

json_object* JsonTokenizer_ParseEx(JsonTokenizer* tok, const char* text, int32_t length) {
    tok->charOffset = 0;
    tok->err = JSON_TOKEN_SUCCESS;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const bool counted = length >= 0;
    // The first byte not to read: the given length, or past the terminator.
    const int64_t limit = counted ? length : INT32_MAX;
    int64_t off = 0;
    bool terminated = false;

    // Each step either redoes the byte in a new state (continue) or moves
    // past it (consume) after acting on it.
    for (;;) {
        // Success needs a closed top-level value: "[1]" with length 3 succeeds, "[1" with length 2
        // continues. "true" with length 4 also continues, because a literal is only completed by
        // the byte after it.
        if (off >= limit) {
            const JsonTokenizerLevel& top = tok->stack[0];
            tok->err = tok->depth == 0 && top.state == kEatWhiteSpace && top.savedState == kFinish
                           ? JSON_TOKEN_SUCCESS
                           : JSON_TOKEN_CONTINUE;
            break;
        }
        const unsigned char c = p[off];
        // Looked up again in each round, since opening or finishing a value changes depth.
        JsonTokenizerLevel& level = tok->stack[tok->depth];
        switch (level.state) {
            case kEatWhiteSpace:
                // Bytes from 128 up are kept away from isspace, whose answer for them depends on
                // the locale.
                if (c < 128 && std::isspace(c)) break;
                if (c == '/') {
                    // The buffer is free here: this state occurs only between tokens, when earlier
                    // text has already been turned into a value or a copied name.
                    printbuf_reset(tok->buffer);
                    AppendByte(tok, c);
                    level.state = kCommentStart;
                    break;
                }
                level.state = level.savedState;
                continue;
            case kCommentStart:
                AppendByte(tok, c);
                if (c == '*') {
                    level.state = kComment;
                } else if (c == '/') {
                    level.state = kLineComment;
                } else {
                    tok->err = JSON_TOKEN_COMMENT;
                }
                break;
            case kComment:
            case kLineComment: {
                const unsigned char stop = level.state == kComment ? '*' : '\n';
                int64_t j = off;
                while (j < limit && p[j] && p[j] != stop) ++j;
                Append(tok, text + off, static_cast<int32_t>(j - off));
                off = j;
                if (j >= limit || !p[j]) {
                    // At the limit p[j] must not be read; the loop head decides the result, and
                    // the state stays so that the next call goes on inside the comment.
                    if (j >= limit) continue;
                    break;  // the terminator
                }
                AppendByte(tok, stop);
                // savedState has not been touched since the comment began, so parsing resumes at
                // the point where the comment interrupted it.
                level.state = stop == '*' ? kCommentEnd : kEatWhiteSpace;
                break;
            }
            case kCommentEnd:
                AppendByte(tok, c);
                // A run of stars still waits for the slash.
                if (c == '/') {
                    level.state = kEatWhiteSpace;
                } else if (c != '*') {
                    level.state = kComment;
                }
                break;
            case kStart:
                if (c == '"' || c == '\'') {
                    printbuf_reset(tok->buffer);
                    tok->quoteChar = static_cast<char>(c);
                    level.state = kString;
                    break;
                }
                if (c == '-' || (c >= '0' && c <= '9')) {
                    printbuf_reset(tok->buffer);
                    tok->isDouble = 0;
                    level.state = kNumber;
                    // The digit or sign is redone, so that kNumber collects the whole run
                    // including its first character.
                    continue;
                }
                if (c == 'T' || c == 't' || c == 'F' || c == 'f' || c == 'N' || c == 'n') {
                    printbuf_reset(tok->buffer);
                    tok->stPos = 0;
                    level.state = c == 'N' || c == 'n' ? kNull : kBoolean;
                    continue;
                }
                if (c == '[' || c == '{') {
                    level.current = c == '[' ? json_object_new_array() : json_object_new_object();
                    level.state = kEatWhiteSpace;
                    level.savedState = c == '[' ? kArray : kMemberStart;
                    break;
                }
                tok->err = JSON_TOKEN_UNEXPECTED;
                break;
            case kNull:
            case kBoolean: {
                AppendByte(tok, c);
                const bool isNull = level.state == kNull;
                const bool isTrue = !isNull && LiteralMatches(tok, "true", 4);
                if (isNull ? !LiteralMatches(tok, "null", 4) : !isTrue && !LiteralMatches(tok, "false", 5)) {
                    tok->err = isNull ? JSON_TOKEN_NULL_EXPECTED : JSON_TOKEN_BOOLEAN_EXPECTED;
                    break;
                }
                // Complete once one more byte follows the literal; that byte is redone.
                if (tok->stPos == (isNull || isTrue ? 4 : 5)) {
                    // json-c represents JSON null as a null pointer, so a null current can be a
                    // finished value; savedState tells the difference.
                    level.current = isNull ? nullptr : json_object_new_boolean(isTrue);
                    level.savedState = kFinish;
                    level.state = kEatWhiteSpace;
                    continue;
                }
                ++tok->stPos;
                break;
            }
            case kNumber: {
                int64_t j = off;
                while (j < limit && IsNumberChar(p[j])) {
                    if (p[j] == '.' || p[j] == 'e' || p[j] == 'E') tok->isDouble = 1;
                    ++j;
                }
                Append(tok, text + off, static_cast<int32_t>(j - off));
                off = j;
                bool ok = false;
                // The whole run has been consumed, so whatever the conversion does not accept is
                // dropped: "12-3" reads as 12 and "1.2.3" as 1.2.
                json_object* number = ReadNumber(tok->buffer->buf, tok->buffer->bpos, tok->isDouble != 0, &ok);
                if (!ok) {
                    tok->err = JSON_TOKEN_NUMBER;
                    break;
                }
                level.current = number;
                level.savedState = kFinish;
                level.state = kEatWhiteSpace;
                continue;
            }
            case kString:
            case kMemberName: {
                const auto quote = static_cast<unsigned char>(tok->quoteChar);
                int64_t j = off;
                while (j < limit && p[j] && p[j] != quote && p[j] != '\\') ++j;
                Append(tok, text + off, static_cast<int32_t>(j - off));
                off = j;
                // The part read so far stays in the buffer and the state is kept, so a string
                // split between two calls is joined.
                if (j >= limit) continue;
                if (!p[j]) break;  // the terminator
                if (p[j] == '\\') {
                    // Remembers whether a string or a member name is being read. Overwriting
                    // savedState loses nothing, because the closing quote sets it anew.
                    level.savedState = level.state;
                    level.state = kEscape;
                } else if (level.state == kString) {
                    level.current = json_object_new_string(tok->buffer->buf);
                    level.savedState = kFinish;
                    level.state = kEatWhiteSpace;
                } else {
                    // The level needs its own copy, as the member's value will reuse the buffer.
                    level.memberName = strdup(tok->buffer->buf);
                    level.savedState = kMemberNameEnd;
                    level.state = kEatWhiteSpace;
                }
                break;
            }
            case kEscape:
                switch (c) {
                    case '"':
                    case '/':
                    case '\\': AppendByte(tok, c); break;
                    case 'b': AppendByte(tok, 8); break;
                    case 'n': AppendByte(tok, 10); break;
                    case 'r': AppendByte(tok, 13); break;
                    case 't': AppendByte(tok, 9); break;
                    case 'u':
                        tok->ucsChar = 0;
                        tok->stPos = 0;
                        level.state = kUnicodeEscape;
                        break;
                    default: tok->err = JSON_TOKEN_STRING; break;
                }
                // For 'u' the state stays at kUnicodeEscape, and savedState is kept until the
                // fourth digit.
                if (c != 'u') level.state = level.savedState;
                break;
            case kUnicodeEscape: {
                const int d = HexDigit(c);
                if (d < 0) {
                    tok->err = JSON_TOKEN_STRING;
                    break;
                }
                // The first digit is the highest: for 00e9 the sum is 0 + 0 + 0xE0 + 0x9 = 0xE9.
                tok->ucsChar += static_cast<uint32_t>(d) << (4 * (3 - tok->stPos));
                if (++tok->stPos == 4) {
                    AppendUtf8(tok, tok->ucsChar);
                    level.state = level.savedState;
                }
                break;
            }
            case kArray:
            case kMemberValue:
                if (level.state == kArray && c == ']') {
                    level.savedState = kFinish;
                    level.state = kEatWhiteSpace;
                    break;
                }
                // Every element or member value takes a level, scalars too. Thirty-one nested
                // arrays around a number fit, with the number on level 31; a further array around
                // them gives the depth error. An empty array on level 31 still passes, because its
                // bracket is tested first.
                if (tok->depth >= JSON_TOKENIZER_MAX_DEPTH - 1) {
                    tok->err = JSON_TOKEN_DEPTH;
                    break;
                }
                // The parent's state is set before descending, so that it is ready to take the
                // child when the level above finishes.
                level.state = level.state == kArray ? kArrayAdd : kMemberAdd;
                ++tok->depth;
                ClearLevel(tok->stack[tok->depth]);
                continue;
            case kFinish:
                if (tok->depth == 0) break;
                tok->child = level.current;
                // child now holds the reference; without this line ClearLevel would release the
                // value on its way to the parent.
                level.current = nullptr;
                ClearLevel(level);
                --tok->depth;
                continue;
            case kArrayAdd:
                json_object_array_add(level.current, tok->child);
                // The array has taken over the reference, so child must not keep it, or Reset
                // would release it a second time.
                tok->child = nullptr;
                level.savedState = kArraySeparator;
                level.state = kEatWhiteSpace;
                continue;
            case kMemberAdd:
                // The last member of a name wins and stands last.
                json_object_object_del(level.current, level.memberName);
                // The object takes over the reference to child and copies the name, which is why
                // the name can be freed just below.
                json_object_object_add(level.current, level.memberName, tok->child);
                tok->child = nullptr;
                std::free(level.memberName);
                level.memberName = nullptr;
                level.savedState = kMemberSeparator;
                level.state = kEatWhiteSpace;
                continue;
            case kArraySeparator:
            case kMemberSeparator: {
                const unsigned char close = level.state == kArraySeparator ? ']' : '}';
                if (c == close) {
                    level.savedState = kFinish;
                    level.state = kEatWhiteSpace;
                } else if (c == ',') {
                    // kArray and kMemberStart also accept the closing character, which is how
                    // "[1,]" gets through.
                    level.savedState = level.state == kArraySeparator ? kArray : kMemberStart;
                    level.state = kEatWhiteSpace;
                } else {
                    tok->err = level.state == kArraySeparator ? JSON_TOKEN_ARRAY_SEPARATOR : JSON_TOKEN_MEMBER_SEPARATOR;
                }
                break;
            }
            case kMemberStart:
                if (c == '}') {
                    level.savedState = kFinish;
                    level.state = kEatWhiteSpace;
                } else if (c == '"' || c == '\'') {
                    printbuf_reset(tok->buffer);
                    tok->quoteChar = static_cast<char>(c);
                    level.state = kMemberName;
                } else {
                    tok->err = JSON_TOKEN_MEMBER_NAME;
                }
                break;
            case kMemberNameEnd:
                if (c == ':') {
                    level.savedState = kMemberValue;
                    level.state = kEatWhiteSpace;
                } else {
                    tok->err = JSON_TOKEN_MEMBER_COLON;
                }
                break;
            default: tok->err = JSON_TOKEN_UNEXPECTED; break;
        }
        // A finished top level stops before its following byte.
        if (tok->err != JSON_TOKEN_SUCCESS || (level.state == kFinish && tok->depth == 0)) break;
        // Run states moved off to the byte that ended their run.
        const unsigned char consumed = p[off];
        ++off;
        tok->charOffset = static_cast<int32_t>(off);
        // A zero byte ends the text even when a length was given.
        if (!consumed) {
            terminated = true;
            break;
        }
    }
    // After an error this is the index of the offending byte; after a finished value, that of the
    // first byte not consumed.
    tok->charOffset = static_cast<int32_t>(off);
    if (terminated) {
        const JsonTokenizerLevel& level = tok->stack[tok->depth];
        // An unclosed string gets here, with state kString. States that test the zero byte
        // themselves have already stopped with their own code, such as JSON_TOKEN_STRING after a
        // lone backslash.
        if (level.state != kFinish && level.savedState != kFinish) tok->err = JSON_TOKEN_PARSE_EOF;
    }
    if (tok->err != JSON_TOKEN_SUCCESS) return nullptr;
    // The tokenizer keeps its own reference until Reset or Free, so the caller's value outlives
    // it. A null result may also be a parsed null, so err has to be checked.
    return json_object_get(tok->stack[0].current);
}

json_object* JsonTokenizer_Parse(const char* text, int32_t* error) {
    JsonTokenizer* tok = JsonTokenizer_New();
    if (!tok) {
        if (error) *error = JSON_TOKEN_UNEXPECTED;
        return nullptr;
    }
    json_object* value = JsonTokenizer_ParseEx(tok, text ? text : "", -1);
    // The code has to be read before the tokenizer that holds it is freed.
    if (error) *error = tok->err;
    JsonTokenizer_Free(tok);
    return value;
}
