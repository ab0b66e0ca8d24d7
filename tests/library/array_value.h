// Script array values for the tests, built row by row.
#pragma once

#include <initializer_list>

#include "ds_fixture.h"
#include "runner/core/array.h"

namespace dstest {

// Rows may differ in length: {{a, b}, {c}} gives rows of 2 and 1 elements. The row table is grown
// first, then each row to its size, because the assignment indexes straight into both.
inline Val ArrayOfRows(std::initializer_list<std::initializer_list<Val>> rows) {
    Val a;
    a.v.kind = VALUE_ARRAY;
    RefCountedArray* array = Code_AllocArray(&a.v);
    a.v.pRefArray = array;
    Array_GrowRows(array, static_cast<int32_t>(rows.size()));
    int32_t r = 0;
    for (const auto& row : rows) {
        Array_GrowRow(array, r, static_cast<int32_t>(row.size()));
        int32_t i = 0;
        for (const Val& v : row) RValue_Assign(&array->rows[r].elements[i++], &v.v);
        ++r;
    }
    return a;
}

}  // namespace dstest
