// Extension packages declared by the data file's EXTN chunk: their files
// (external libraries or groups of script functions), functions and
// constants, the call tables by function id, and the init and final calls.
//
// Invariant: after Extension_Prepare the call tables have exactly one entry
// for each id from 0 to the largest id of a kept package, every id at most
// kExtensionIdMax; an entry is a library call (handle -1 when nothing is
// bound: real 0) unless a function of a script file holds its id. Ids stay
// as the file wrote them.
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

enum : uint32_t { EXTENSION_KIND_STRING = 1, EXTENSION_KIND_REAL = 2 };

struct CExtensionFunction {
    std::string name;
    int32_t id = 0;
    uint32_t callingKind = 0;  // 12: the C convention; anything else the standard one
    uint32_t returnKind = EXTENSION_KIND_REAL;
    std::string externalName;
    int32_t argumentCount = -1;
    uint32_t argumentKinds[kExtensionArgumentKindsKept] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    CExtensionPackage* package = nullptr;

    // Arguments past the kept kinds read as reals and are not stored.
    uint32_t GetArgKind(int i) const;
    void SetArgKind(int i, uint32_t kind);
};

struct CExtensionFile {
    std::string name;
    std::string finalFunction;
    std::string initFunction;
    uint32_t kind = 0;
    std::vector<CExtensionFunction> functions;
    std::vector<CExtensionConstant> constants;

    // Null outside the array.
    CExtensionFunction* GetFunction(int i);
    CExtensionConstant* GetConstant(int i);
    // A negative count is 0; what lies past it goes, new places get new elements.
    void SetFunctionCount(int n);
    void SetConstantCount(int n);
    // The first function of that name (a function without one never matches), null when none.
    CExtensionFunction* FindFunction(const char* name);
};

class CExtensionPackage {
public:
    // A new package: no texts, no files and the name "temp" with a number
    // below 999 drawn from the scripts' random generator.
    CExtensionPackage() { Reset(); }
    void Reset();

    std::string name, secondText, thirdText;
    std::vector<CExtensionFile> files;
    CExtensionFile* GetFile(int i);
    void SetFileCount(int n);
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
// The call kind of an id (-1 outside the tables).
int32_t Extension_CallKind(int id);
