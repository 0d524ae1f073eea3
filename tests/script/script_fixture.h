// A Demo on a 640x480 recording device with both batches, an audio layer of its own, scenes and pictures made by
// hand, and scripts written with "\n" that become CR LF texts.
#pragma once

#include "backend/vertex_batch.h"
#include "pictures/picture.h"
#include "support/recording_device.h"
#include "script/demo.h"
#include "script/music.h"
#include "script/music_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// "a\nb" -> "a\r\nb": script texts have CR LF line ends.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct ScriptFixture : ::testing::Test {
    RecordingDevice device{640, 480};
    VertexBatch triangles;
    VertexBatch lines;
    MusicClock musicClock;                 // the clock of the audio layer's silent output
    AudioLayer audio{musicClock.opener()}; // before the demo: it outlives every Music it makes
    Demo demo;
    std::vector<int> exits; // statuses the demo asked to end the process with

    void SetUp() override {
        triangles.capacity = kBatchCapacity;
        lines.capacity = kBatchCapacity;
        ASSERT_TRUE(triangles.create(device));
        ASSERT_TRUE(lines.create(device));
        demo.device = &device;
        demo.audioLayer = &audio;
        demo.triangleBatch = &triangles;
        demo.lineBatch = &lines;
        demo.screenWidth = 640;
        demo.screenHeight = 480;
        demo.exitProcess = [this](int status) { exits.push_back(status); };
    }

    // Runs the event pass over `text` ("\n" line ends become CR LF).
    void readScript(const std::string& text) {
        demo.scriptText = crlf(text);
        demo.readEvents();
    }

    // An empty scene that clears to `fogColour` when rendered.
    Scene* addScene(const std::string& name, uint32_t fogColour = 0) {
        auto scene = std::make_unique<Scene>();
        scene->name = name;
        scene->fogColour = fogColour;
        scene->textures = &demo.textures;
        scene->lastTime = -1.0; // never rendered
        return demo.scenes.append(std::move(scene));
    }

    // A 100 x 100 quad named "ball" in the scene's smooth list, mapped with `map` over a
    // texture size of 101 in every direction (a texture turn projects it afresh).
    SceneObject* addMappedBall(Scene& scene, Texture& map) {
        auto object = std::make_unique<SceneObject>();
        object->name = "ball";
        object->makeQuad(100, 100, 0xFFFFFF);
        object->textureSize = {101, 101, 101};
        object->texture = &map;
        SceneObject* ball = object.get();
        scene.smoothList.appendObject(std::move(object));
        return ball;
    }

    Picture* addPicture(const std::string& name) {
        auto picture = std::make_unique<Picture>();
        picture->name = name;
        picture->device = &device;
        picture->batch = &triangles;
        picture->width = 640;
        picture->height = 480;
        picture->texture = device.createTexture(64, 64, 1, TextureUsage::Plain,
                                                PixelFormat::A8R8G8B8, MemoryPool::Managed);
        return static_cast<Picture*>(demo.textures.append(std::move(picture)));
    }

    // Every vertex drawn since the log was last cleared.
    std::vector<TLVertex> drawnVertices() const {
        std::vector<TLVertex> out;
        for (const RecordedCall* draw : device.draws())
            out.insert(out.end(), draw->vertices.begin(), draw->vertices.end());
        return out;
    }
};
