#include "script/demo.h"

#include "pictures/crossfade.h"
#include "pictures/fade.h"
#include "pictures/layers.h"
#include "pictures/loader_font.h"
#include "pictures/picture.h"
#include "script/music.h"

#include <cstdlib>

Demo::Demo()
    : crossfadeTarget(std::make_unique<CrossfadeTarget>()),
      fadePainter(std::make_unique<FadePainter>()),
      exitProcess([](int status) { std::exit(status); }) {}

Demo::~Demo() = default;

void Demo::loadForCheck(std::vector<ScriptProblem>& problems) {
    script = scriptText.c_str();
    readEvents();
    problems.insert(problems.end(), scriptErrors.begin(), scriptErrors.end());
    std::string error;
    if (!crossfades.empty() && !crossfadeTarget->create(*device, screenWidth, screenHeight,
                                                        depthFormat, triangleBatch, error))
        problems.push_back({crossfades.at(0)->line, scriptName + " line " +
                                                        std::to_string(crossfades.at(0)->line) +
                                                        ": crossfade: " + error});
    loadEveryResource(problems);
}

bool Demo::load(std::string& error) {
    // The lens flares probe the depth buffer through this surface.
    probeSurface = device->createImageSurface(1, 1, device->displayMode().format);
    script = scriptText.c_str();

    readEvents();
    if (!scriptErrors.empty()) {
        error = scriptErrors.front().message;
        return false;
    }

    // The target's message already names it.
    if (!crossfades.empty() && !crossfadeTarget->create(*device, screenWidth, screenHeight,
                                                        depthFormat, triangleBatch, error))
        return false;

    // Without its font the progress figure is simply not drawn.
    loaderFont = std::make_unique<LoaderFont>("Arial", screenHeight / 40, 1);
    loaderFont->createTexture(*device);
    loaderFont->createDrawState();

    if (!loadResources(error)) return false;

    fadePainter->device = device;
    fadePainter->screenWidth = screenWidth;
    fadePainter->screenHeight = screenHeight;
    fadePainter->batch = triangleBatch;

    // Draw every picture once so that the first frame that shows one does not pay for it.
    device->beginScene();
    for (int i = textures.count() - 1; i >= 0; --i) {
        auto* picture = dynamic_cast<Picture*>(textures.findByIndex(i));
        if (picture == nullptr) continue;  // object textures
        picture->width = screenWidth;
        picture->height = screenHeight;
        picture->batch = triangleBatch;
        drawPicture(*picture, 0.0, 0.0, 1.0, 1.0, 1.0);
    }
    device->endScene();
    return true;
}
