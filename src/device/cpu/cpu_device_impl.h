// The CPU device's private state, shared by its surface and drawing halves.
#pragma once

#include "device/cpu/cpu_device.h"
#include "device/cpu/draw_queue.h"
#include "device/cpu/band_workers.h"
#include "device/cpu/triangle_setup.h"
#include "device/surface_store.h"

#include <memory>
#include <vector>

// What the vertices of a draw tell its command.
struct VertexFlags {
    bool perspective = false; // rhw differs between vertices
    bool flatDiffuse = true;  // every vertex has the same diffuse colour
    bool flatFog = true;      // and the same fog factor
    bool alphaZero = true;    // every diffuse alpha is 0
};

struct CpuDevice::Impl {
    // A draw command as derived from a draw state, found again by what it was derived from.
    struct CommandKey {
        DrawState state;
        bool readable[kTextureStages];
        bool perspective, flatDiffuse, flatFog, depthBuffer;
        bool operator==(const CommandKey&) const = default;
    };
    struct DerivedCommand {
        CommandKey key;
        raster::DrawCommand command;
    };
    static constexpr size_t kKeptCommands = 16;

    // What the device keeps beside a stored surface.
    struct SurfaceExtra {
        // 32-bit copy of a surface in another format, drawn into and sampled;
        // `copyCurrent` false: the memory changed and the copy must be made again;
        // `copyNewer`: drawing changed the copy and the memory must be written from it.
        std::vector<uint32_t> copy;
        bool copyCurrent = false;
        bool copyNewer = false;
        std::vector<uint32_t> depth; // quantised depth of a depth surface
    };

    SurfaceStore store;
    std::vector<SurfaceExtra> extras; // id = index + 1, grown as surfaces are made
    bool created = false;
    int width = 0, height = 0;
    PixelFormat backFormat = PixelFormat::X8R8G8B8;
    PixelFormat backDepthFormat = PixelFormat::D24S8;
    DeviceCaps deviceCaps;
    uint64_t textureMemory = 256ull << 20;
    SurfaceId backColour = 0, backDepth = 0, target = 0, targetDepth = 0;

    std::unique_ptr<raster::BandWorkers> workers;
    // The batch being filled and those the workers may still be drawing.
    raster::Batch batches[raster::BandWorkers::kQueued + 1];
    int filling = 0;
    std::vector<raster::SetupVertex> vertices; // the current draw's, reused
    // The commands of the last states drawn with, newest replacing oldest.
    std::vector<DerivedCommand> commands;
    size_t nextCommand = 0;

    raster::Batch& batch() { return batches[filling]; }

    SurfaceExtra& extra(SurfaceId id);
    SurfaceId newSurface(SurfaceId id); // grows extras for a new surface, passes id through
    // The 32-bit plane the device draws into or samples for a colour surface.
    raster::ColourPlane colourPlane(SurfaceId id, bool drawing);
    // The depth plane of `id` for drawing into `colour`; none when it is smaller.
    raster::DepthPlane depthPlane(SurfaceId id, const raster::ColourPlane& colour);
    // Makes the surface's memory hold what was drawn (waits for the workers).
    void syncMemory(SurfaceId id);
    // The surface's memory was written from outside: its 32-bit copy is stale.
    void memoryChanged(SurfaceId id);
    // One rectangle of either side brought up to date from the other, for copies that
    // touch a few pixels of a surface in another format (the workers must be idle).
    void rectToMemory(SurfaceId id, const PixelRect& rect);
    void rectToCopy(SurfaceId id, const PixelRect& rect);

    // Hands the batch being filled to the workers (waiting for room in their queue).
    void flush();
    // True when the batch is big enough to hand over and the workers' queue has room.
    bool worthHanding();
    // Flushes when the batch is full, or worth handing over.
    void maybeFlush();
    void waitIdle();
    // The command for a draw of `state`, derived once per state and found again after.
    raster::DrawCommand commandFor(const DrawState& state, const bool (&readable)[kTextureStages],
                                   const VertexFlags& flags, bool depthBuffer);
};
