/*
 * Loads a Demo's script and resources, either to play (stopping at the first problem) or to check
 * (gathering every problem), and frees what it made on the device. Both loads point `script` at
 * the text, run the event pass, and build the crossfade target only when the script has a
 * crossfade, all before the resource pass. load() also makes the loader font, gives the fade
 * painter its device fields, and draws each picture once to warm it up.
 */
#include "script/demo.h"

#include "pictures/crossfade.h"
#include "pictures/fade.h"
#include "pictures/layers.h"
#include "pictures/loader_font.h"
#include "pictures/picture.h"
#include "script/music.h"

#include <cstdlib>

// Both effect objects are made here, so they are never null, and exitProcess defaults to
// std::exit.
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
    // Only the first crossfade's line is named, even though the target serves every crossfade.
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
    // Only the first of the event pass's problems is reported, so a failing script shows one line.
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
    // Object textures fail the cast and are skipped; each picture gets the screen size and the
    // triangle batch before its one draw.
    for (int i = textures.count() - 1; i >= 0; --i) {
        auto* picture = dynamic_cast<Picture*>(textures.findByIndex(i));
        if (picture == nullptr) continue; // object textures
        picture->width = screenWidth;
        picture->height = screenHeight;
        picture->batch = triangleBatch;
        drawPicture(*picture, 0.0, 0.0, 1.0, 1.0, 1.0);
    }
    device->endScene();
    return true;
}

void Demo::releaseDeviceResources() {
    // Without a device nothing was made, so there is nothing to release.
    if (device == nullptr) return;
    // Every stage and the stream are unbound first, so the device keeps no binding to a handle
    // freed below.
    for (int stage = 0; stage < kTextureStages; ++stage) device->setTexture(stage, 0);
    device->setStreamSource(0, 0);
    // The walk ends at the first index findByIndex returns null for.
    for (int i = 0; const Texture* texture = textures.findByIndex(i); ++i)
        device->releaseTexture(texture->texture);
    device->releaseTexture(crossfadeTarget->target.texture);
    device->releaseSurface(crossfadeTarget->target.depthSurface);
    for (SurfaceId surface : pictureDepthSurfaces) device->releaseSurface(surface);
    if (loaderFont) {
        device->releaseTexture(loaderFont->texture);
        if (loaderFont->vertexBuffer != 0) device->releaseVertexBuffer(loaderFont->vertexBuffer);
    }
    device->releaseSurface(probeSurface);
}
