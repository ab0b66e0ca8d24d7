// Shared pieces of the data-file writer's chunk functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/form_writer.h"
#include "tools/game_data.h"

namespace qbw {

// What several chunks need to agree on, worked out before any is written.
struct WriteContext {
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    std::vector<int32_t> roomOrder;
    std::vector<std::vector<int32_t>> instanceIds;  // by room, by record
    std::vector<std::vector<int32_t>> tileIds;
    std::vector<Label> pageLabels;                  // TPAG entries
    std::vector<Label> variableFirst;               // first occurrence of each VARI entry
    std::vector<Label> functionFirst;               // first occurrence of each FUNC entry
    bool newCodeLayout = true;                      // bytecode version above 14
    bool version2 = false;                          // header major version above 1
};

WriteContext MakeContext(FormWriter& w, const GameData& g);

// A u32 count and count u32 offsets; Entry(i) points slot i at the current position.
class OffsetList {
public:
    OffsetList(Blob& b, size_t count);
    void Entry(size_t index);

private:
    Blob& m_blob;
    std::vector<size_t> m_pos;
};

// {u32 action count 1, offset of the action record} and the record itself.
void WriteActionList(FormWriter& w, Blob& b, int32_t code);

void WriteSprites(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteBackgrounds(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteFonts(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteObjects(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteRooms(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteCode(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteVariables(FormWriter& w, const GameData& g, const WriteContext& ctx);
void WriteFunctions(FormWriter& w, const GameData& g, const WriteContext& ctx);

}  // namespace qbw
