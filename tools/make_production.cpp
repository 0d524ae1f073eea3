// make_production: writes the show's production folder (scenes, objects, pictures, font,
// texts, soundtrack). The output depends on nothing but this program: the same bytes on
// every run.
//
//   make_production <folder> [--no-music] [--font <file.ttf>]

#include "show.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // This font path is used unless --font names another file.
    std::string folder, font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    bool music = true;
    // The first argument not starting with '-' becomes the folder. A second such argument, an
    // unknown option, or --font as the last argument falls into the error branch, which exits with
    // status 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-music") == 0)
            music = false;
        else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc)
            font = argv[++i];
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else {
            std::fprintf(stderr, "make_production: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: make_production <folder> [--no-music] [--font <file.ttf>]\n");
        return 2;
    }

    gen::Output out(folder);
    auto start = std::chrono::steady_clock::now();
    // The || stops after a failed picture step, so scenes are not written then. Either failure
    // exits with status 1 and the reason kept by `out`.
    if (!gen::writePictures(out, font) || !gen::writeScenes(out)) {
        std::fprintf(stderr, "make_production: %s\n", out.error().c_str());
        return 1;
    }
    // Timed before the soundtrack, so the report shows the two stages separately.
    double assets = secondsSince(start);
    double synthesis = 0, encoding = 0;
    // With --no-music the soundtrack is skipped, and synthesis and encoding are reported as 0.0 s.
    if (music && !gen::writeSoundtrack(out, synthesis, encoding)) {
        std::fprintf(stderr, "make_production: %s\n", out.error().c_str());
        return 1;
    }
    std::printf(
        "make_production: %zu files in %s (pictures and scenes %.1f s, music synthesis %.1f s, "
        "encoding %.1f s)\n",
        out.filesWritten(), folder.c_str(), assets, synthesis, encoding);
    return 0;
}
