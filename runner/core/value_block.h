// A scratch block of values for the arguments of one call: on the stack when
// they are few (most calls), on the heap otherwise. The values are left as
// they are: the caller fills them.
#pragma once

#include <cstddef>
#include <vector>

#include "runner/core/value.h"

template <int kOnStack>
class ValueBlock {
public:
    explicit ValueBlock(int count) {
        if (count > kOnStack) {
            m_heap.resize(static_cast<size_t>(count));
            m_data = m_heap.data();
        }
    }
    ValueBlock(const ValueBlock&) = delete;
    ValueBlock& operator=(const ValueBlock&) = delete;
    RValue* data() { return m_data; }

private:
    RValue m_stack[kOnStack];
    std::vector<RValue> m_heap;
    RValue* m_data = m_stack;
};
