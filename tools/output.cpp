/*
 * Writes the generator's files under a root folder. Each method turns a production path into a
 * file path with fileFor, creates any missing parent folders, writes the data and counts the file.
 * object and scene encode their input first, prefix any encoder error with the production path,
 * and pass the result on to bytes. image hands the path to saveImage instead. A false return
 * leaves a message that error() reports.
 */
#include "output.h"

#include <filesystem>
#include <fstream>

namespace gen {

// Only backslashes become slashes, and the result is appended to the root as given:
// "objects\knot.lwo" under root "out" becomes "out/objects/knot.lwo".
std::string Output::fileFor(const std::string& productionPath) const {
    std::string relative = productionPath;
    for (char& c : relative)
        if (c == '\\') c = '/';
    return root_ + "/" + relative;
}

bool Output::bytes(const std::string& productionPath, const std::vector<uint8_t>& data) {
    std::string path = fileFor(productionPath);
    std::error_code ec;
    // The folder error code is not checked here, so a folder that cannot be made shows up as the
    // write failing below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    if (!file) {
        error_ = path + ": cannot write the file";
        return false;
    }
    ++files_;
    return true;
}

bool Output::text(const std::string& productionPath, const std::string& data) {
    return bytes(productionPath, std::vector<uint8_t>(data.begin(), data.end()));
}

bool Output::object(const std::string& productionPath, const Mesh& mesh, const Surface& surface) {
    std::vector<uint8_t> data;
    if (!encodeObject(mesh, surface, data, error_)) {
        error_ = productionPath + ": " + error_;
        return false;
    }
    return bytes(productionPath, data);
}

bool Output::scene(const std::string& productionPath, const SceneFile& scene) {
    std::string data;
    if (!encodeScene(scene, data, error_)) {
        error_ = productionPath + ": " + error_;
        return false;
    }
    return text(productionPath, data);
}

bool Output::image(const std::string& productionPath, const Image& image) {
    std::string path = fileFor(productionPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!saveImage(image, path, error_)) return false;
    ++files_;
    return true;
}

} // namespace gen
