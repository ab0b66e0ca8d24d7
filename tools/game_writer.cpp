// Writes a GameData as a data file: one function per chunk, each in the
// layout the loader and the owning readers expect.
#include <algorithm>
#include <cstdio>

#include "tools/form_writer.h"
#include "tools/game_data.h"
#include "tools/game_writer_parts.h"

namespace qbw {

// Looks the name up by linear search and appends it only when it is new, so a repeated name shares
// one index: asking for "a", "b", "a" on an empty list gives 0, 1, 0. Events and scripts keep
// these indices, so the order of codeNames must not change once any have been handed out.
int32_t GameData::Code(const std::string& entryName) {
    for (size_t i = 0; i < codeNames.size(); ++i) {
        if (codeNames[i] == entryName) return static_cast<int32_t>(i);
    }
    codeNames.push_back(entryName);
    return static_cast<int32_t>(codeNames.size() - 1);
}

// The returned index is what AddEvent and AddInstance take, and what a child object passes as its
// parent. Neither the name nor the parent is checked here, so adding the same name twice makes two
// objects.
int32_t GameData::AddObject(const std::string& name, int32_t parent) {
    Object o;
    o.name = name;
    o.parent = parent;
    objects.push_back(o);
    return static_cast<int32_t>(objects.size() - 1);
}

void GameData::AddEvent(int32_t object, int32_t type, int32_t number, const std::string& entryName) {
    // at() throws std::out_of_range for an object that was not added; a negative index turns into
    // a huge size_t and throws too.
    objects.at(static_cast<size_t>(object)).events.push_back({type, number, Code(entryName)});
}

int32_t GameData::AddRoom(const std::string& name, int32_t width, int32_t height) {
    Room r;
    r.name = name;
    r.width = width;
    r.height = height;
    rooms.push_back(r);
    return static_cast<int32_t>(rooms.size() - 1);
}

void GameData::AddInstance(int32_t room, int32_t object, int32_t x, int32_t y) {
    RoomInstance inst;
    inst.x = x;
    inst.y = y;
    inst.object = object;
    // The room must exist, or at() throws; the object index is stored without a check.
    rooms.at(static_cast<size_t>(room)).instances.push_back(inst);
}

int32_t GameData::AddScript(const std::string& name) {
    Script s;
    s.name = name;
    // The code index is found through the prefixed name, so a script "open" is tied to the code
    // entry "qbl_Script_open" whether or not that entry was registered before.
    s.code = Code(ScriptEntryName(name));
    scripts.push_back(s);
    return static_cast<int32_t>(scripts.size() - 1);
}

std::array<uint16_t, 256> GameData::DefaultFontCodes() {
    std::array<uint16_t, 256> codes{};
    // Codes below 128 map to themselves and the upper half all map to 63, the ASCII question mark:
    // 65 stays 65, 200 becomes 63.
    for (int i = 0; i < 256; ++i) codes[static_cast<size_t>(i)] = static_cast<uint16_t>(i < 128 ? i : 63);
    return codes;
}

std::string ObjectEntryName(const std::string& object, const std::string& event, int number) {
    // For example, object "door", event "Step" and number 0 give "qbl_Object_door_Step_0". Callers
    // must build names this way for Code to find the same entry again.
    return "qbl_Object_" + object + "_" + event + "_" + std::to_string(number);
}

std::string ScriptEntryName(const std::string& script) { return "qbl_Script_" + script; }

namespace {

// The header: the room count moves with the bytecode version.
void WriteHeader(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    const Header& h = g.header;
    Blob& b = w.Chunk(h.tag);
    const int v = h.bytecodeVersion;
    b.U8(h.debug);
    b.U8(h.bytecodeVersion);
    b.U16(0);
    b.Str(h.fileName);
    b.Str(h.configName);
    // The two last ids come from the context built for this write, not from the header the caller
    // filled in.
    b.I32(ctx.lastInstanceId);
    b.I32(ctx.lastTileId);
    b.I32(h.gameId);
    if (v < 8) {
        // The room count sits at 36, inside the place of the identifier.
        b.Bytes(h.identifier.data(), 12);
    } else {
        // Four more identifier bytes than the old form move everything behind them: the identifier
        // starts at 24, so the game name lands at 40 and the window flags end at 72.
        b.Bytes(h.identifier.data(), 16);
        b.Str(h.gameName);
        b.I32(h.major);
        b.I32(h.minor);
        b.I32(h.release);
        b.I32(h.build);
        b.I32(h.windowWidth);
        b.I32(h.windowHeight);
        b.U32(h.windowFlags);
        // Fills from 72 up to 100, where the versioned fields begin. Each version adds its field
        // behind those of the versions before it, so the tests must stay cumulative and in this
        // order: value104 sits at 104 only because the display name took the four bytes at 100.
        b.Zeros(100 - 72);
        if (v >= 10) b.Str(h.displayName, true);
        if (v >= 11) b.U64(h.value104);
        if (v >= 12) b.U64(h.optionFlags);
        if (v >= 13) b.U32(static_cast<uint32_t>(h.steamAppId));
        if (v >= 14) b.I32(h.value124);
    }
    b.I32(static_cast<int32_t>(ctx.roomOrder.size()));
    for (int32_t r : ctx.roomOrder) b.I32(r);
    // This tail hangs on the major version, not on the bytecode version; the game speed needs both
    // conditions.
    if (h.major > 1) {
        b.Zeros(40);
        if (v >= 14) b.F32(h.gameSpeed);
    }
}

// Old-layout word of each new-layout option bit (-1: no word).
constexpr int kOldWordOfBit[27] = {0,  1,  2,  3,  4,  6,  7,  9,  13, 15, 16, 17, 18, 19,
                                   20, 22, 23, 27, 29, -1, 31, 32, 33, 34, -1, -1, -1};

void WriteOptions(FormWriter& w, const GameData& g) {
    const Options& o = g.options;
    Blob& b = w.Chunk("OPTN");
    // The new layout opens with -1. The old one opens with word 0, which holds option bit 0 and so
    // is 0 or 1, which keeps the two apart from the first word on.
    if (o.newLayout) {
        b.I32(-1);
        b.I32(o.layoutVersion);
        b.U32(o.bits);
        b.U32(0);
        b.I32(o.number16);
        b.U32(o.windowColour);
        b.I32(o.colourDepth);
        b.I32(o.resolution);
        b.I32(o.frequency);
        b.I32(o.number36);
        b.I32(o.number40);
        b.Zeros(8);
        b.U32(0);
        b.U32(o.flag56 ? 1 : 0);
    } else {
        uint32_t words[35] = {};
        // Spreads the packed bits out to one word each: bit 5 goes to word 6, bit 18 to word 29.
        // Bits 19 and 24 to 26 have no old word and are dropped.
        for (int bit = 0; bit < 27; ++bit) {
            if (kOldWordOfBit[bit] >= 0) words[kOldWordOfBit[bit]] = (o.bits >> bit) & 1u;
        }
        // These words are the gaps the bit table leaves for values that are not flags. Words 24,
        // 25, 26 and 30 are set by neither and stay 0. A new table entry must not name a word
        // assigned here, or its bit would be overwritten.
        words[5] = static_cast<uint32_t>(o.number16);
        words[8] = o.windowColour;
        words[10] = static_cast<uint32_t>(o.colourDepth);
        words[11] = static_cast<uint32_t>(o.resolution);
        words[12] = static_cast<uint32_t>(o.frequency);
        words[14] = static_cast<uint32_t>(o.number36);
        words[21] = static_cast<uint32_t>(o.number40);
        words[28] = o.flag56 ? 1 : 0;
        for (uint32_t word : words) b.U32(word);
    }
    // The constants follow either layout in the same form.
    b.I32(static_cast<int32_t>(o.constants.size()));
    for (const auto& [name, value] : o.constants) {
        b.Str(name);
        b.Str(value);
    }
}

void WriteLanguage(FormWriter& w, const GameData& g) {
    const Language& l = g.language;
    Blob& b = w.Chunk("LANG");
    b.U32(1);
    b.I32(static_cast<int32_t>(l.entries.size()));
    b.I32(static_cast<int32_t>(l.languages.size()));
    for (const std::string& name : l.languages) b.Str(name);
    for (const LanguageEntry& e : l.entries) {
        b.Str(e.key);
        b.Str(e.second);
        // Every entry writes exactly one text per language, since the reader has only the language
        // count to go by. With three languages and two texts the third is written empty; texts
        // beyond the language count are left out.
        for (size_t i = 0; i < l.languages.size(); ++i) b.Str(i < e.texts.size() ? e.texts[i] : std::string());
    }
}

void WriteExtensions(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("EXTN");
    // Three offset lists nest here: packages, their files, and the files' functions. Each list
    // reserves its slots at the point where it is constructed, so it must be the last thing
    // written before its entries' bodies.
    OffsetList packages(b, g.extensions.size());
    for (size_t p = 0; p < g.extensions.size(); ++p) {
        const Extension& e = g.extensions[p];
        packages.Entry(p);
        b.Str(e.name);
        b.Str(e.name2, true);
        b.Str(e.name3, true);
        OffsetList files(b, e.files.size());
        for (size_t f = 0; f < e.files.size(); ++f) {
            const ExtensionFile& file = e.files[f];
            files.Entry(f);
            b.Str(file.name);
            b.Str(file.finalFunction, true);
            b.Str(file.initFunction, true);
            b.U32(file.kind);
            OffsetList functions(b, file.functions.size());
            for (size_t n = 0; n < file.functions.size(); ++n) {
                const ExtensionFunction& fn = file.functions[n];
                functions.Entry(n);
                b.Str(fn.name);
                b.U32(fn.id);
                b.U32(fn.callKind);
                b.U32(fn.returnKind);
                b.Str(fn.externalName, true);
                b.U32(static_cast<uint32_t>(fn.args.size()));
                for (uint32_t a : fn.args) b.U32(a);
            }
        }
    }
}

void WriteSounds(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("SOND");
    OffsetList list(b, g.sounds.size());
    for (size_t i = 0; i < g.sounds.size(); ++i) {
        const Sound& s = g.sounds[i];
        // An absent sound writes no body and its slot stays 0, but it still counts, so the sounds
        // after it keep their indices. Paths, scripts, shaders and time lines skip absent entries
        // the same way.
        if (s.absent) continue;
        list.Entry(i);
        b.Str(s.name);
        b.U32(s.kind);
        b.Str(s.type);
        // Without a file name of its own a sound gets its name plus its type: "jump" and ".ogg"
        // give "jump.ogg".
        b.Str(s.file.empty() ? s.name + s.type : s.file);
        b.U32(s.effects);
        b.F32(s.volume);
        b.F32(s.pitch);
        b.I32(s.group);
        b.I32(s.audo);
    }
}

void WriteAudioGroups(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("AGRP");
    OffsetList list(b, g.audioGroups.size());
    for (size_t i = 0; i < g.audioGroups.size(); ++i) {
        list.Entry(i);
        b.Str(g.audioGroups[i]);
    }
}

void WritePaths(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("PATH");
    OffsetList list(b, g.paths.size());
    for (size_t i = 0; i < g.paths.size(); ++i) {
        const Path& p = g.paths[i];
        if (p.absent) continue;
        list.Entry(i);
        b.Str(p.name);
        b.I32(p.kind);
        b.I32(p.closed ? 1 : 0);
        b.I32(p.precision);
        b.I32(static_cast<int32_t>(p.points.size()));
        for (const PathPoint& pt : p.points) {
            b.F32(pt.x);
            b.F32(pt.y);
            b.F32(pt.speed);
        }
    }
}

void WriteScripts(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("SCPT");
    OffsetList list(b, g.scripts.size());
    for (size_t i = 0; i < g.scripts.size(); ++i) {
        if (g.scripts[i].absent) continue;
        list.Entry(i);
        b.Str(g.scripts[i].name);
        b.I32(g.scripts[i].code);
    }
}

void WriteGlobalInit(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("GLOB");
    // A plain count and code indices, with no offset list, because the entries are single words.
    b.U32(static_cast<uint32_t>(g.globalInit.size()));
    for (int32_t c : g.globalInit) b.I32(c);
}

void WriteShaders(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("SHDR");
    OffsetList list(b, g.shaders.size());
    for (size_t i = 0; i < g.shaders.size(); ++i) {
        const Shader& s = g.shaders[i];
        if (s.absent) continue;
        list.Entry(i);
        b.Str(s.name);
        // The top bit marks the extended form, so type 1 is written as 0x80000001. The same flag
        // decides below whether the version and its tail follow; the two must agree.
        b.U32(s.type | (s.extended ? 0x80000000u : 0));
        for (const std::string& t : s.texts) b.Str(t, true);
        b.U32(0);
        b.U32(0);
        b.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& a : s.attributes) b.Str(a);
        if (s.extended) {
            b.U32(s.version);
            // The blocks add up: version 0 has none, version 1 has 32 zero bytes and version 2 has
            // 48.
            if (s.version >= 1) b.Zeros(8 * 4);
            if (s.version >= 2) b.Zeros(4 * 4);
        }
    }
}

void WriteTimeLines(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("TMLN");
    OffsetList list(b, g.timeLines.size());
    for (size_t i = 0; i < g.timeLines.size(); ++i) {
        const TimeLine& t = g.timeLines[i];
        if (t.absent) continue;
        list.Entry(i);
        b.Str(t.name);
        b.U32(static_cast<uint32_t>(t.moments.size()));
        // The table of steps and references comes first and the action lists after it, so the
        // references point forward to labels that are bound only in the second loop.
        std::vector<Label> actions;
        for (const Moment& m : t.moments) {
            b.I32(m.step);
            actions.push_back(w.NewLabel());
            b.Ref(actions.back());
        }
        for (size_t m = 0; m < t.moments.size(); ++m) {
            b.Bind(actions[m]);
            WriteActionList(w, b, t.moments[m].code);
        }
    }
}

// Creates the chunk and leaves it without content.
void WriteDataFiles(FormWriter& w) { w.Chunk("DAFL"); }

void WritePageEntries(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("TPAG");
    b.U32(static_cast<uint32_t>(g.pageEntries.size()));
    // The labels come from the context rather than an OffsetList, so every writer given the
    // context can refer to the same entries. There must be one label per page entry, as the count
    // above is taken from the entries.
    for (Label l : ctx.pageLabels) b.Ref(l);
    for (size_t i = 0; i < g.pageEntries.size(); ++i) {
        const PageEntry& e = g.pageEntries[i];
        b.Bind(ctx.pageLabels[i]);
        for (int16_t v : {e.srcX, e.srcY, e.srcW, e.srcH, e.tgtX, e.tgtY, e.tgtW, e.tgtH, e.width, e.height, e.page})
            b.I16(v);
        // Eleven 16-bit values make 22 bytes; padding brings each entry to 24 and keeps the next
        // on a multiple of 4.
        b.Align(4);
    }
}

void WriteTextures(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("TXTR");
    OffsetList list(b, g.textures.size());
    // Two passes: first a small record per texture with its flags and a reference to its image,
    // then the images themselves, bound in the same order.
    std::vector<Label> images;
    for (size_t i = 0; i < g.textures.size(); ++i) {
        list.Entry(i);
        b.U32(g.textures[i].flags);
        images.push_back(w.NewLabel());
        b.Ref(images.back());
    }
    for (size_t i = 0; i < g.textures.size(); ++i) {
        // Aligning has to come before the bind, or the reference would point at the padding
        // instead of the image's first byte.
        b.Align(4);
        b.Bind(images[i]);
        b.Bytes(g.textures[i].image.data(), g.textures[i].image.size());
    }
    b.Align(4);
}

void WriteAudio(FormWriter& w, const GameData& g) {
    Blob& b = w.Chunk("AUDO");
    OffsetList list(b, g.audio.size());
    for (size_t i = 0; i < g.audio.size(); ++i) {
        // The padding goes in before the slot is filled, so the offset points at the length word.
        // A 5-byte sound takes 9 bytes with its length, and the next one starts after 3 bytes of
        // padding.
        b.Align(4);
        list.Entry(i);
        b.U32(static_cast<uint32_t>(g.audio[i].size()));
        b.Bytes(g.audio[i].data(), g.audio[i].size());
    }
    b.Align(4);
}

bool Omitted(const GameData& g, const char* tag) {
    return std::find(g.omitChunks.begin(), g.omitChunks.end(), tag) != g.omitChunks.end();
}

}  // namespace

// Writes the count and one zero word per entry, remembering where each word lies so that Entry can
// fill it in later. A count of 3 takes 16 bytes.
OffsetList::OffsetList(Blob& b, size_t count) : m_blob(b) {
    b.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        m_pos.push_back(b.size());
        b.U32(0);  // stays 0 unless an entry is written for the slot
    }
}

// Points the slot at the blob's current position, so it must be called right before the first byte
// of the entry's body, after any alignment. The index is not checked and must be below the count
// given to the constructor.
void OffsetList::Entry(size_t index) { m_blob.RefAt(m_pos[index], m_blob.Here()); }

// Writes a list of exactly one action, with its reference leading to the word right behind it. The
// action is 16 words long: eight before the code index, the index itself and seven zeros after it.
void WriteActionList(FormWriter& w, Blob& b, int32_t code) {
    b.U32(1);
    const Label action = w.NewLabel();
    b.Ref(action);
    b.Bind(action);
    // Only the first action's ninth word is read: the code index.
    for (int word = 0; word < 8; ++word) b.U32(word == 0 ? 1 : 0);
    b.I32(code);
    b.Zeros(4 * 7);
}

std::vector<uint8_t> WriteGameData(const GameData& g) {
    FormWriter w;
    // Strings that bytecode pushes by index take the first places of STRG.
    for (const std::string& s : g.codeStrings) w.String(s);
    // Made before any chunk, because the writers share its room order, last ids and page labels.
    const WriteContext ctx = MakeContext(w, g);
    using Writer = void (*)(FormWriter&, const GameData&, const WriteContext&);
    struct Step {
        const char* tag;
        Writer write;
    };
    // The table's order is the order of the chunks in the file. The lambdas capture nothing, so
    // they convert to the plain function pointer and let writers that need no context fit the same
    // table.
    static const Step kSteps[] = {
        {"GEN8", WriteHeader},
        {"OPTN", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteOptions(w, g); }},
        {"LANG", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteLanguage(w, g); }},
        {"EXTN", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteExtensions(w, g); }},
        {"SOND", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteSounds(w, g); }},
        {"AGRP", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteAudioGroups(w, g); }},
        {"SPRT", WriteSprites},
        {"BGND", WriteBackgrounds},
        {"PATH", [](FormWriter& w, const GameData& g, const WriteContext&) { WritePaths(w, g); }},
        {"SCPT", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteScripts(w, g); }},
        {"GLOB", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteGlobalInit(w, g); }},
        {"SHDR", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteShaders(w, g); }},
        {"FONT", WriteFonts},
        {"TMLN", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteTimeLines(w, g); }},
        {"OBJT", WriteObjects},
        {"ROOM", WriteRooms},
        {"DAFL", [](FormWriter& w, const GameData&, const WriteContext&) { WriteDataFiles(w); }},
        {"TPAG", WritePageEntries},
        {"CODE", WriteCode},
        {"VARI", WriteVariables},
        {"FUNC", WriteFunctions},
        {"STRG", [](FormWriter& w, const GameData&, const WriteContext&) { w.StringChunk(); }},
        {"TXTR", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteTextures(w, g); }},
        {"AUDO", [](FormWriter& w, const GameData& g, const WriteContext&) { WriteAudio(w, g); }},
    };
    for (const Step& step : kSteps) {
        const char* tag = step.tag;
        // The header chunk is written under the tag the game data gives, so omission is tested
        // against that tag too; the table's "GEN8" only marks the step.
        if (std::string(tag) == "GEN8") tag = g.header.tag.c_str();
        if (Omitted(g, tag)) continue;
        step.write(w, g, ctx);
    }
    // Extra chunks go behind the standard ones in their given order, and the omit list does not
    // apply to them.
    for (const RawChunk& raw : g.extraChunks) {
        Blob& b = w.Chunk(raw.tag);
        b.Bytes(raw.data.data(), raw.data.size());
    }
    return w.Finish();
}

std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
    GameData g;
    g.audio = entries;
    // An audio group file is the normal file with every step of the table but AUDO left out. A
    // chunk added to the table must be added here as well, or it would turn up in these files.
    for (const char* tag : {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "GLOB", "SHDR",
                            "FONT", "TMLN", "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR"})
        g.omitChunks.push_back(tag);
    return WriteGameData(g);
}

bool WriteGameDataFile(const GameData& game, const std::string& path) {
    // The bytes are built before the file is opened, since opening with "wb" empties an existing
    // file; an exception while building leaves the old one as it was.
    const std::vector<uint8_t> bytes = WriteGameData(game);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and because
    // buffered data may fail to reach the disk only then. On false a partial file can remain at
    // the path.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qbw
