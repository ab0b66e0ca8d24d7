// The TMLN chunk reader: u32 count, count u32 entry offsets (0 = none); an
// entry is {name offset, moment count n, n x {step, action-list offset}}.
// The file checks have already proved every offset and count in range.
#include "runner/data_file/time_line_load.h"

#include "runner/core/data_file_words.h"
#include "runner/object/object.h"
#include "runner/object/time_line.h"

bool TimeLine_Load(const uint8_t* chunk, uint32_t, const uint8_t* base) {
    const uint32_t count = DataFile_Word(chunk);
    TimeLine_SetCount(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        if (off == 0) continue;
        const uint8_t* entry = base + off;
        CTimeLine* t = new CTimeLine();
        const uint32_t moments = DataFile_Word(entry + 4);
        for (uint32_t m = 0; m < moments; ++m) {
            const uint8_t* moment = entry + 8 + 8 * m;
            CEvent* event = new CEvent();
            event->Load(base + DataFile_Word(moment + 4), base);
            // A repeated step keeps its first moment: steps are unique.
            t->InsertEventMoment(DataFile_Int(moment), event);
        }
        TimeLine_Store(static_cast<int>(i), t, DataFile_String(base, DataFile_Word(entry)));
    }
    return true;
}
