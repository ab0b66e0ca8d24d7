// Scripts and the script table filled from the SCPT chunk.
//
// Invariant: the table's scripts and names have the same length; a null
// script marks an index without a script (its name is empty).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;
struct CompiledEntry;

class CScript {
public:
    explicit CScript(const char* name) : m_name(name) {}
    virtual ~CScript();
    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base);
    // Binds the compiled entry of the code index (a compiled game), or makes
    // the code object (a bytecode game). False, with the reason as the pending
    // error text, when the game is not compiled in and the data file has no
    // code chunk, or the code index lies outside it.
    bool Compile();
    // Its source text: always empty, as scripts carry none.
    std::string GetText() const;
    CCode* GetCode() const { return m_code; }
    const CompiledEntry* GetEntry() const { return m_entry; }
    int32_t GetCodeIndex() const { return m_codeIndex; }
    const char* GetName() const { return m_name; }

private:
    CCode* m_code = nullptr;                  // bytecode games only
    const CompiledEntry* m_entry = nullptr;   // set when scripts are compiled
    int32_t m_codeIndex = 0;
    const char* m_name;                       // inside the data file
};

bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Script_Count();
bool Script_Exists(int index);
const char* Script_Name(int index);  // "<undefined>" when absent
CScript* Script_Data(int index);
// The compiled entry of a script: the bound one, else that of its code index; null when none.
const CompiledEntry* Script_CompiledEntry(int index);
// From the last index down: of two scripts with one name the later is found.
int Script_Find(const char* name);
void Script_FreeAll();
void Script_FreeTable();
