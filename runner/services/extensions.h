// Extension packages declared by the data file's EXTN chunk: their files
// (external libraries or groups of script functions), functions and
// constants, the call tables by function id, and the init and final calls.
//
// Invariant: after Extension_Prepare the call tables have exactly one entry
// for each id from 0 to the largest id of a kept package, every id at most
// kExtensionIdMax; an id no function has keeps handle -1 and no function.
// Ids stay as the file wrote them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CExtensionPackage;

// The largest function id a data file may use; the load checks it, so the
// call tables never grow past this many entries.
constexpr uint32_t kExtensionIdMax = 65535;
constexpr int kExtensionArgumentKindsKept = 16;

enum : uint32_t { EXTENSION_FILE_LIBRARY = 1, EXTENSION_FILE_SCRIPTS = 4 };
enum : int32_t { EXTENSION_CALL_LIBRARY = 0, EXTENSION_CALL_SCRIPT = 2 };

struct CExtensionConstant {
    std::string name;
    std::string value;
};

struct CExtensionFunction {
    std::string name;
    int32_t id = 0;
    uint32_t callingKind = 0;  // 12: the C convention; anything else the standard one
    uint32_t returnKind = 0;   // 1: a string
    std::string externalName;
    int32_t argumentCount = 0;
    uint32_t argumentKinds[kExtensionArgumentKindsKept] = {};  // 1: a string
    CExtensionPackage* package = nullptr;
};

struct CExtensionFile {
    std::string name;
    std::string finalFunction;
    std::string initFunction;
    uint32_t kind = 0;
    std::vector<CExtensionFunction> functions;
    std::vector<CExtensionConstant> constants;
};

class CExtensionPackage {
public:
    std::string name, secondText, thirdText;
    std::vector<CExtensionFile> files;
    // The first function of that name across the files, null when none.
    CExtensionFunction* FindFunction(const char* name);
};

// Fills the package table from the chunk (checked beforehand by the load).
bool Extension_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
// Drops the package the runner does not carry, defines the constants, builds
// the call tables and defines the functions of library files. True.
bool Extension_Prepare();
// The function's id, or -1.
int Extension_FindFunction(const char* name);
// True when the id named a callable function: a script function runs nothing
// and leaves the result as the caller prepared it; a library function is
// called through its external-call index (real 0 when its definition failed).
bool Extension_Call(int id, int argc, RValue* args, RValue* result);
// The builtin-id path: the id minus 500000.
bool Extension_CallById(int builtinId, int argc, RValue* args, RValue* result);
// At the first room and at game end: true when every named function was found
// and ran; a missing one is reported as fatal and stops the walk.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
void Extension_Free();

int Extension_PackageCount();
CExtensionPackage* Extension_Package(int index);  // null when dropped or outside
// The size of the call tables (largest id + 1; 0 before Prepare or when empty).
int Extension_CallTableSize();
// The call kind of an id (-1 outside or for an id no function has).
int32_t Extension_CallKind(int id);
