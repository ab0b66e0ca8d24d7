// "@" file names of the working folder become folders: "a@b@c.txt" moves to
// a/b/c.txt. The platform layer makes the move safe against links; here the
// name is split and every part checked, so the target stays under the
// working folder.
#include <string>
#include <vector>

#include "platform/os/folder_moves.h"
#include "runner/core/console.h"
#include "runner/run/entry.h"

namespace {

std::vector<std::string> SplitAtParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool IsPlainPart(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\\') == std::string::npos;
}

}  // namespace

bool Platform_MoveAtFile(const std::string& name) {
    if (name.find('@') == std::string::npos) return false;
    // Every part must be a plain name: no empty, "." or ".." part and no
    // separator inside one, so the target stays under the working folder.
    std::vector<std::string> parts = SplitAtParts(name);
    for (const std::string& part : parts) {
        if (!IsPlainPart(part)) {
            dbg_csol->Output("Not moving \"%s\": the name does not make a folder path\n", name.c_str());
            return false;
        }
    }
    const std::string leaf = parts.back();
    parts.pop_back();
    std::string badFolder;
    switch (Platform_MoveIntoFolders(name, parts, leaf, &badFolder)) {
    case FolderMove::Moved:
        return true;
    case FolderMove::NotMovable:
        return false;
    case FolderMove::NotAFolder:
        dbg_csol->Output("Not moving \"%s\": \"%s\" is not a folder of its own\n", name.c_str(), badFolder.c_str());
        return false;
    case FolderMove::TargetExists:
        dbg_csol->Output("Not moving \"%s\": the target exists already\n", name.c_str());
        return false;
    case FolderMove::Failed:
        break;
    }
    dbg_csol->Output("Not moving \"%s\": the move failed\n", name.c_str());
    return false;
}

void Platform_ExpandAtFileNames() {
    for (const std::string& name : Platform_MovableWorkingFiles()) {
        if (name.find('@') != std::string::npos) Platform_MoveAtFile(name);
    }
}
