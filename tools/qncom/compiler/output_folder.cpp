/*
 * Writes every output file into a temporary folder named after the process, inside the target.
 * Each file is renamed into place only after all the writes succeed, and compiled script files the
 * current build did not produce are then deleted. Failures come back as a message through fail,
 * which removes the temporary folder, and the target too when this call created it.
 */
#include "compiler/output_folder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace qn::qncom {

namespace fs = std::filesystem;

namespace {

// "qnt" + five digits + ".qbn": a compiled script.
bool isCompiledScriptName(std::string_view name) {
    // For example qnt00012.qbn: 12 characters, with digits at positions 3 to 7.
    if (name.size() != 12 || !name.starts_with("qnt") || !name.ends_with(".qbn")) return false;
    for (size_t i = 3; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

std::string writeOutputFolder(const std::string& folder, const std::vector<OutputFile>& files) {
    std::error_code error;
    fs::path target = fs::absolute(folder, error);
    bool created = fs::create_directories(target, error);
    if (error) return "cannot create '" + target.string() + "': " + error.message();
    // The process id keeps concurrent runs from sharing a temporary folder.
    fs::path temporary = target / (".qncom.tmp" + std::to_string(getpid()));
    auto fail = [&](std::string message) {
        fs::remove_all(temporary, error);
        if (created) fs::remove(target, error);
        return message;
    };
    // Clears anything left by an earlier run that had the same process id.
    fs::remove_all(temporary, error);
    if (!fs::create_directory(temporary, error))
        return fail("cannot create '" + temporary.string() + "': " + error.message());
    for (const OutputFile& file : files) {
        std::ofstream out(temporary / file.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out.flush()) return fail("cannot write '" + (temporary / file.name).string() + "'");
    }
    std::set<std::string> written;
    for (const OutputFile& file : files) {
        fs::rename(temporary / file.name, target / file.name, error);
        if (error) return fail("cannot move '" + file.name + "' into '" + target.string() + "': " + error.message());
        written.insert(file.name);
    }
    fs::remove_all(temporary, error);
    // Scripts that no longer exist leave their compiled files behind otherwise.
    for (const auto& entry : fs::directory_iterator(target, error)) {
        std::string name = entry.path().filename().string();
        // Only names of the compiled-script shape are touched; every other file in the folder
        // stays.
        if (isCompiledScriptName(name) && !written.count(name)) fs::remove(entry.path(), error);
    }
    return {};
}

}  // namespace qn::qncom
