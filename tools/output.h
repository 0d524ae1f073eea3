// The production folder being written: turns the script's paths (relative, backslashes)
// into files under the folder, creating sub-folders as needed.
#pragma once

#include "images.h"
#include "lwob_writer.h"
#include "lwsc_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

class Output {
public:
    explicit Output(std::string root) : root_(std::move(root)) {}

    // The file path for a production path such as "objects\knot.lwo".
    std::string fileFor(const std::string& productionPath) const;

    bool bytes(const std::string& productionPath, const std::vector<uint8_t>& data);
    bool text(const std::string& productionPath, const std::string& data);
    bool object(const std::string& productionPath, const Mesh& mesh, const Surface& surface);
    bool scene(const std::string& productionPath, const SceneFile& scene);
    bool image(const std::string& productionPath, const Image& image);

    // Records a failure that did not come from writing a file; returns false.
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }
    const std::string& error() const { return error_; }
    size_t filesWritten() const { return files_; }

private:
    std::string root_;
    std::string error_;
    size_t files_ = 0;
};

} // namespace gen
