#include "compiler/output_folder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace qn::qncom {

namespace fs = std::filesystem;

std::string writeOutputFolder(const std::string& folder, const std::vector<OutputFile>& files)
{
    std::error_code error;
    fs::path target = fs::absolute(folder, error);
    fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(getpid()));
    fs::remove_all(temporary, error);
    if (!fs::create_directories(temporary, error))
        return "cannot create '" + temporary.string() + "': " + error.message();
    for (const OutputFile& file : files) {
        std::ofstream out(temporary / file.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out.flush()) {
            fs::remove_all(temporary, error);
            return "cannot write '" + (temporary / file.name).string() + "'";
        }
    }
    fs::create_directories(target, error);
    std::set<std::string> written;
    for (const OutputFile& file : files) {
        fs::rename(temporary / file.name, target / file.name, error);
        if (error) {
            std::string message = "cannot move '" + file.name + "' into '" + target.string() + "': " + error.message();
            fs::remove_all(temporary, error);
            return message;
        }
        written.insert(file.name);
    }
    fs::remove_all(temporary, error);
    // Scripts that no longer exist leave their compiled files behind otherwise.
    static const std::regex compiledScript("qnt[0-9]{5}\\.qbn");
    for (const auto& entry : fs::directory_iterator(target, error)) {
        std::string name = entry.path().filename().string();
        if (std::regex_match(name, compiledScript) && !written.count(name)) fs::remove(entry.path(), error);
    }
    return {};
}

}  // namespace qn::qncom
