#pragma once
// Names of the save flow: the cleaning of a typed livery name, the folder names a save writes,
// and the match of a name against the templates on the server.
#include <string>
#include <vector>

namespace storage {

// What the save flow needs of a template on the server.
struct TemplateRef {
    std::string name;  // livery name + "_cloud_" + aircraft name
    int id = 0;
};

inline constexpr const char* kUntitled = "Untitled";

// The typed name cleaned (SaveHandler::RemoveSpecialCharacters), "Untitled" when nothing is left.
std::string cleanLiveryName(const std::string& typed);
// The folder of a local livery: cleaned name + "_local".
std::string localFolderName(const std::string& cleaned);
// What the layer stack calls a livery saved in `folderName`: every "_local" removed.
std::string withoutLocalSuffix(std::string folderName);
// A template's livery name: its name up to the first "_" (all of it without one).
std::string templateBaseName(const std::string& templateName);
// The template `name` would overwrite: the last match (the save's prompt) or the first (choosing
// a name with the cloud toggle set). Null when none matches.
const TemplateRef* matchTemplate(const std::vector<TemplateRef>& templates, const std::string& name, bool last);

}  // namespace storage
