// The builtin constants' names and values, split around the pair that exists
// only while the external-library builtins are on.
#pragma once

struct BuiltinConstant {
    const char* name;
    double value;
};

extern const BuiltinConstant kBuiltinConstantsBeforeExternal[];
extern const BuiltinConstant kBuiltinConstantsExternal[];
extern const BuiltinConstant kBuiltinConstantsAfterExternal[];
extern const int kBuiltinConstantsBeforeExternalCount;
extern const int kBuiltinConstantsExternalCount;
extern const int kBuiltinConstantsAfterExternalCount;
