#include "runner/core/core_services.h"

#include "runner/core/console.h"

void Code_Constant_RegisterBuiltins() { Console_NotAvailable("Code_Constant_RegisterBuiltins"); }
bool Code_Constant_Prepare() {
    Console_NotAvailable("Code_Constant_Prepare");
    return true;
}
void Code_Constant_Free() {}
void Code_Main_Free() {}
void Code_Variable_Free() {}
void VM_Init() {}
void Variable_InitFlags() {}
