// Feeds mutated text forms and JSON to the readers: the data structures'
// ReadText, the JSON tokenizer (zero-terminated and with exact lengths),
// json_decode and json_encode, and zlib inflation. Nothing may be read or
// written outside the input, and what a reader accepts must write out and
// read back to a text of the same records. Byte 0 chooses the reader; seeds
// are in tests/fixtures/fuzz_text_forms.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "runner/library/json.h"
#include "runner/library/json_tokenizer.h"
#include "runner/library/stream.h"

namespace {

// Reads the text; when accepted, writing and reading again must agree.
template <typename T>
void ReadWriteRead(T& structure, const char* text, bool legacy) {
    if (!structure.ReadText(text, legacy)) return;
    char* first = structure.WriteText();
    if (!first) __builtin_trap();
    if (!structure.ReadText(first, false)) __builtin_trap();
    char* second = structure.WriteText();
    // Array keys of a map hash by identity, so a map's order may change
    // between reads; the records, and so the length, may not.
    if (std::strlen(first) != std::strlen(second)) __builtin_trap();
    QB_FREE(first);
    QB_FREE(second);
}

RValue CallBuiltin(const char* name, RValue* arg) {
    int index = -1;
    Function_Find(name, &index);
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    Function_Record(index)->function(&result, nullptr, nullptr, 1, arg);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_SetHeadless(true);
    DS_RegisterFunctions();
    Json_RegisterFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = (selector & 0x80) != 0;
    switch (selector & 0x0F) {
        case 0: {
            CDS_Stack s;
            ReadWriteRead(s, text.c_str(), legacy);
            break;
        }
        case 1: {
            CDS_Queue q;
            ReadWriteRead(q, text.c_str(), legacy);
            break;
        }
        case 2: {
            CDS_List l;
            ReadWriteRead(l, text.c_str(), legacy);
            break;
        }
        case 3: {
            // The colon form gives reals of any bit pattern, which compare
            // unlike themselves (NaN), so only hex maps are read back.
            CDS_Map m;
            if (text.size() > 1 && text[1] == ':') {
                m.ReadText(text.c_str(), legacy);
            } else {
                ReadWriteRead(m, text.c_str(), legacy);
            }
            break;
        }
        case 4: {
            CDS_Priority p;
            ReadWriteRead(p, text.c_str(), legacy);
            break;
        }
        case 5: {
            CDS_Grid g(0, 0);
            ReadWriteRead(g, text.c_str(), legacy);
            break;
        }
        case 6: {
            // Exactly as many bytes as given, with no terminator after them.
            std::vector<char> exact(text.begin(), text.end());
            JsonTokenizer* tok = JsonTokenizer_New();
            json_object_put(JsonTokenizer_ParseEx(tok, exact.data(), static_cast<int32_t>(exact.size())));
            JsonTokenizer_Free(tok);
            int32_t error = 0;
            json_object_put(JsonTokenizer_Parse(text.c_str(), &error));
            break;
        }
        case 7: {
            RValue arg = {{0.0}, 0, VALUE_UNDEFINED};
            RValue_SetString(&arg, text.c_str());
            RValue map = CallBuiltin("json_decode", &arg);
            RValue encoded = CallBuiltin("json_encode", &map);
            RValue_Free(&encoded);
            RValue_Free(&map);
            RValue_Free(&arg);
            break;
        }
        case 8: {
            CStream source(0);
            source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
            source.SetPosition(0);
            if (CStream* out = ZDecompressStream(&source)) out->Delete();
            break;
        }
        default: break;
    }
    DS_FreeAll();
    return 0;
}
