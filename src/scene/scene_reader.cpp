/*
 * Turns a scene file into a Scene. SceneTokens serves the file's whitespace-separated tokens, and
 * SceneReader asks for them keyword by keyword in one forward pass. The order is LastFrame, the
 * objects, AmbientColor, the lights, the camera and ZoomFactor, then in a full read the fog. Each
 * object file goes through readObject or readSurfaceBits, and each light with a lens flare adds a
 * flare object to plainList. Every failure returns false and leaves its message in the caller's
 * error string, which SceneTokens holds by reference.
 */
#include "scene/scene_reader.h"

#include "scene/asset_path.h"
#include "scene/file_read.h"
#include "scene/lens_flare.h"
#include "scene/object_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <sstream>

namespace {

// Tokens and object paths longer than this fail rather than being cut short.
constexpr size_t kLongestToken = 79;
const char* const kFlareImage = "data\\lens.jpg";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Tokens of one scene file. Every failure sets `error` once, naming the file and the line
// of the token read last (at the end of the file, the last line the reader reached).
class SceneTokens {
public:
    // error_ refers to the caller's string, so the tokens must not outlive it.
    SceneTokens(std::string text, std::string path, std::string& error)
        : text_(std::move(text)), path_(std::move(path)), error_(error) {}

    // Always returns false, so a caller can fail and return in one statement.
    bool fail(const std::string& reason) {
        error_ = where() + reason;
        return false;
    }
    // A failure another reader has already described, naming its own file.
    bool failWith(const std::string& message) {
        error_ = where() + message;
        return false;
    }

    // The next token; false at the end of the file (error set to `missing`).
    bool next(std::string& token, const std::string& missing) {
        // One pushed-back token at most: a second pushBack before a read replaces the first.
        if (!pushedBack_.empty()) {
            token = std::move(pushedBack_);
            pushedBack_.clear();
            return true;
        }
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
        // At the end of the file the error names the line of the last token read, not a line past
        // it.
        if (at_ == text_.size()) return fail(missing);
        const size_t start = at_;
        lastToken_ = start;
        while (at_ < text_.size() && !isBlank(text_[at_])) ++at_;
        // A 100-character token fails here, and the message quotes only its first 20 characters.
        if (at_ - start > kLongestToken)
            return fail("token longer than 79 characters: " + text_.substr(start, 20) + "...");
        token = text_.substr(start, at_ - start);
        return true;
    }

    void pushBack(std::string token) { pushedBack_ = std::move(token); }

    bool skip(int count, const std::string& after) {
        std::string token;
        for (int i = 0; i < count; ++i)
            if (!next(token, "file ends in the values after " + after)) return false;
        return true;
    }

    bool number(double& value, const std::string& after) {
        std::string token;
        if (!next(token, "file ends before the value of " + after)) return false;
        char* end = nullptr;
        value = std::strtod(token.c_str(), &end);
        // strtod must consume the whole token, so "12abc" fails. "inf", "nan" and overflowing
        // values such as 1e999 fail the finiteness test.
        if (end != token.c_str() + token.size() || !std::isfinite(value))
            return fail("expected a number after " + after + ", found '" + token + "'");
        return true;
    }

    // Reads tokens until one of `wanted`; stops early (pushing it back) at one of
    // `boundaries`, leaving `found` empty. At the end of the file: an error naming the
    // first wanted keyword.
    bool seek(std::initializer_list<const char*> wanted, std::string& found,
              std::initializer_list<const char*> boundaries = {}) {
        // At the end of the file the error names only the first wanted keyword:
        // seek({"ShowCamera", "AddLight"}) reports "no ShowCamera".
        const std::string missing = std::string("no ") + *wanted.begin();
        std::string token;
        for (;;) {
            if (!next(token, missing)) return false;
            for (const char* w : wanted)
                if (token == w) {
                    found = token;
                    return true;
                }
            // Wanted keywords are checked first, so a token in both lists counts as found.
            for (const char* b : boundaries)
                if (token == b) {
                    // Pushed back so that the caller's next seek still sees it, such as the
                    // AddLight that starts the next light.
                    pushBack(token);
                    found.clear();
                    return true;
                }
        }
    }

    bool seek(const char* wanted) {
        std::string found;
        return seek({wanted}, found);
    }

    // After LoadObject: one separator character, then the rest of the line.
    bool restOfLine(std::string& line, const std::string& after) {
        // Skips exactly one separator after LoadObject and keeps inner spaces, so paths containing
        // spaces survive. lastToken_ is not moved, so errors name the LoadObject line.
        if (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
        line = text_.substr(start, at_ - start);
        if (line.empty()) return fail("no path after " + after);
        if (line.size() > kLongestToken)
            return fail("path after " + after + " longer than 79 characters");
        return true;
    }

    // Stops at the line break, which the next read skips as blank.
    void skipLine() {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
    }

    // A key count (truncated) and the keys: ten values each, then four skipped tokens.
    bool motion(Motion& motion, const std::string& owner) {
        double count = 0;
        if (!number(count, owner)) return false;
        // The count is truncated, so 2.9 means two keys. The upper bound also keeps the cast to
        // long in range.
        if (count < 0 || count > 1e9) return fail("key count of " + owner + " is not usable");
        const auto keyCount = static_cast<long>(count);
        // Every key takes at least 28 characters, so a count the file cannot hold fails
        // before anything is allocated for it.
        if (keyCount > static_cast<long>((text_.size() - std::min(at_, text_.size())) / 28 + 1))
            return fail("the " + std::to_string(keyCount) + " keys of " + owner +
                        " do not fit in the file");
        // The keys are filled in a new vector and moved in only when all are read, so a truncated
        // motion leaves motion.keys unchanged.
        auto keys = std::make_shared<std::vector<MotionKey>>(static_cast<size_t>(keyCount));
        for (MotionKey& key : *keys) {
            for (double& channel : key.channels)
                if (!number(channel, "the keys of " + owner)) return false;
            if (!number(key.frame, "the keys of " + owner) || !skip(4, "the keys of " + owner))
                return false;
        }
        motion.keys = std::move(keys);
        return true;
    }

private:
    // "FILE line N: "
    std::string where() const {
        const auto end = text_.begin() + static_cast<std::ptrdiff_t>(lastToken_);
        // Counts the newlines before the last token's start, giving a line number that starts at
        // 1.
        return path_ + " line " + std::to_string(std::count(text_.begin(), end, '\n') + 1) + ": ";
    }

    std::string text_;
    std::string path_;
    std::string& error_;
    size_t at_ = 0;
    size_t lastToken_ = 0; // where the token read last begins
    std::string pushedBack_;
};

// The light's keys with the three scale channels set to 1.0.
Motion flareMotion(const Motion& light) {
    // A separate copy, so setting the scales to 1 does not touch the light's keys; a light without
    // keys gives the flare an empty but non-null key list.
    auto keys = std::make_shared<std::vector<MotionKey>>();
    if (light.keys) *keys = *light.keys;
    for (MotionKey& key : *keys)
        key.channels[MotionKey::ScaleX] = key.channels[MotionKey::ScaleY] =
            key.channels[MotionKey::ScaleZ] = 1.0;
    Motion motion;
    motion.keys = std::move(keys);
    return motion;
}

enum class Reading { Full, KeysOnly };

// Every step finds its keyword with seek, so tokens between keywords are passed over. Because the
// pass only moves forward, the calls in read() must keep the file's keyword order.
class SceneReader {
public:
    SceneReader(Scene& scene, SceneTokens& tokens, Reading mode)
        : scene_(scene), tokens_(tokens), mode_(mode) {}

    bool read() {
        double lastFrame = 0;
        if (!tokens_.seek("LastFrame") || !tokens_.number(lastFrame, "LastFrame")) return false;
        // The frame count is kept as an int; one it cannot hold is refused, not wrapped.
        if (!(lastFrame > -2147483649.0 && lastFrame < 2147483648.0))
            return tokens_.fail("LastFrame out of range");
        scene_.loopLength = static_cast<int>(lastFrame);
        if (!readObjects() || !readLights() || !readCamera()) return false;
        double zoom = 0;
        if (!tokens_.seek("ZoomFactor") || !tokens_.number(zoom, "ZoomFactor")) return false;
        scene_.zoom = zoom;
        // A keys-only read stops after the zoom: no fog is read and no polygon lists are
        // collected.
        if (mode_ == Reading::KeysOnly) {
            scene_.keysOnly = true;
            return true;
        }
        if (!readFog()) return false;
        // Collected only after every object and flare has been appended.
        scene_.plainList.collectPolygons();
        scene_.smoothList.collectPolygons();
        scene_.outlineList.collectPolygons();
        return true;
    }

private:
    bool full() const { return mode_ == Reading::Full; }

    // Three channels, one skipped token, then an intensity that scales them: 255 with intensity
    // 0.5 gives 0.5.
    bool colour(double rgb[3], const char* keyword) {
        double intensity = 0;
        for (int k = 0; k < 3; ++k)
            if (!tokens_.number(rgb[k], keyword)) return false;
        if (!tokens_.skip(1, keyword) || !tokens_.number(intensity, keyword)) return false;
        for (int k = 0; k < 3; ++k) rgb[k] = rgb[k] * intensity / 255;
        return true;
    }

    // Objects are read until AmbientColor, so LoadObject lines after it are never read. A
    // keys-only read leaves the ambient values to be skipped by later seeks.
    bool readObjects() {
        std::string found;
        for (;;) {
            if (!tokens_.seek({"AmbientColor", "LoadObject"}, found)) return false;
            if (found == "AmbientColor") break;
            if (!readObject()) return false;
        }
        if (!full()) return true;
        double rgb[3];
        if (!colour(rgb, "AmbientColor")) return false;
        scene_.ambient = VertexLight{rgb[0], rgb[1], rgb[2]};
        return true;
    }

    bool readObject() {
        std::string path;
        if (!tokens_.restOfLine(path, "LoadObject")) return false;
        auto object = std::make_unique<SceneObject>();
        // The object shares the scene's texture list, so its images are found or loaded there.
        object->textures = scene_.textures;
        const std::string objectPath = resolveAssetPath(path);
        std::string error;
        const bool ok = full() ? ::readObject(*object, objectPath, error)
                               : readSurfaceBits(*object, objectPath, error);
        // The object reader's message already names the object file; failWith puts the scene file
        // and line in front of it.
        if (!ok) return tokens_.failWith(error);
        // Six tokens after the path are skipped before the object's motion.
        if (!tokens_.skip(6, "LoadObject") || !tokens_.motion(object->motion, "object " + path))
            return false;
        if (full()) object->computeExtent();
        // Set once the object is kept, so that a failed read leaves no dangling pointer.
        scene_.currentObject = object.get();
        appendByMembership(scene_, std::move(object));
        return true;
    }

    bool readLights() {
        std::string found;
        // The ShowCamera that ends the lights is consumed here, so readCamera starts right after
        // it.
        if (!tokens_.seek({"ShowCamera", "AddLight"}, found)) return false;
        while (found == "AddLight") {
            if (!readLight()) return false;
            if (!tokens_.seek({"ShowCamera", "AddLight"}, found)) return false;
        }
        return true;
    }

    bool readLight() {
        ++lightNumber_;
        const std::string owner = "light " + std::to_string(lightNumber_);
        // With these as boundaries, a light lacking a keyword fails rather than taking the next
        // light's values or the camera's.
        const auto endOfLight = {"AddLight", "ShowCamera"};
        std::string found;
        if (!tokens_.seek({"LightMotion"}, found, endOfLight)) return false;
        if (found.empty()) return tokens_.fail("no LightMotion in " + owner);
        // The rest of the LightMotion line is ignored; the channel count on the next token is read
        // and then discarded.
        tokens_.skipLine();
        double channels = 0;
        auto light = std::make_unique<Light>();
        if (!tokens_.number(channels, "LightMotion") || !tokens_.motion(light->motion, owner))
            return false;

        if (full()) {
            if (!tokens_.seek({"LightColor"}, found, endOfLight)) return false;
            if (found.empty()) return tokens_.fail("no LightColor in " + owner);
            double rgb[3];
            if (!colour(rgb, "LightColor")) return false;
            light->colour = VertexLight{rgb[0], rgb[1], rgb[2]};
            // 0 unless LightFalloff 1 gives a range.
            light->range = 0;
            if (!tokens_.seek({"LightFalloff", "LensFlare", "ShadowType"}, found, endOfLight))
                return false;
            if (found == "LightFalloff" && !readFalloff(*light, owner, found)) return false;
        } else if (!tokens_.seek({"LensFlare", "ShadowType"}, found, endOfLight)) {
            return false;
        }

        // A boundary or ShadowType here means the light has no flare.
        if (found == "LensFlare" && !readFlare(*light, owner)) return false;

        // In a full read a light whose LightRange is 0 goes to unlitLights; a keys-only read puts
        // every light in lights.
        LightList& list = full() && light->range == -1 ? scene_.unlitLights : scene_.lights;
        scene_.currentLight = light.get();
        list.push_back(std::move(light));
        return true;
    }

    // LightFalloff 1 takes the range from LightRange (0 marks a light that lights
    // nothing). Leaves `found` at the LensFlare or ShadowType that follows.
    bool readFalloff(Light& light, const std::string& owner, std::string& found) {
        const auto endOfLight = {"AddLight", "ShowCamera"};
        double falloff = 0;
        if (!tokens_.number(falloff, "LightFalloff")) return false;
        if (falloff == 1) {
            if (!tokens_.seek({"LightRange"}, found, endOfLight)) return false;
            double range = 0;
            if (found.empty()) return tokens_.fail("LightFalloff 1 without LightRange in " + owner);
            if (!tokens_.number(range, "LightRange")) return false;
            // A LightRange of 5 gives a range of 500, and 0 gives -1. A falloff other than 1
            // leaves the range at 0.
            light.range = range == 0 ? -1 : range * 100;
        }
        return tokens_.seek({"LensFlare", "ShadowType"}, found, endOfLight);
    }

    bool readFlare(const Light& light, const std::string& owner) {
        double on = 0, intensity = 0;
        if (!tokens_.number(on, "LensFlare")) return false;
        // Any value other than 1 means no flare, and nothing more of this light is read here.
        if (on != 1) return true;
        std::string found;
        if (!tokens_.seek({"FlareIntensity"}, found, {"ShadowType", "AddLight", "ShowCamera"}))
            return false;
        if (found.empty()) return tokens_.fail("LensFlare 1 without FlareIntensity in " + owner);
        if (!tokens_.number(intensity, "FlareIntensity")) return false;

        std::unique_ptr<SceneObject> flare;
        if (full()) {
            // The intensity is scaled by 600, so FlareIntensity 0.5 gives 300.
            flare = std::make_unique<LensFlare>(intensity * 600, flareTexture());
            // Only the first flare built after a failed load takes the empty record; later flares
            // point at it through flareTexture_.
            if (emptyFlareTexture_) flare->emptyTexture = std::move(emptyFlareTexture_);
        } else {
            // A keys-only read appends a plain object in the flare's place, so plainList keeps the
            // same positions as in a full read.
            flare = std::make_unique<SceneObject>();
        }
        flare->textures = scene_.textures;
        flare->motion = flareMotion(light.motion);
        scene_.plainList.appendObject(std::move(flare));
        return true;
    }

    // The flare image, obtained once per scene file and shared through the texture list
    // with every other user of the same file. When it cannot be loaded the flares share
    // an empty record, which the first of them owns, as objects keep theirs.
    Texture* flareTexture() {
        // Cached for the reader's lifetime, so each scene file asks for the flare image at most
        // once.
        if (flareTexture_) return flareTexture_;
        auto record = std::make_unique<Texture>();
        if (scene_.textures) {
            record->device = scene_.textures->device;
            // Returns an existing record with the same file name, or loads into `record` and hands
            // it to the list.
            flareTexture_ = scene_.textures->findOrLoad(resolveAssetPath(kFlareImage), record);
        }
        // Reached when there is no texture list or the load failed; the record stays here with its
        // lastError.
        if (!flareTexture_) {
            flareTexture_ = record.get();
            emptyFlareTexture_ = std::move(record);
        }
        return flareTexture_;
    }

    bool readCamera() {
        // ShowCamera was consumed by readLights; five tokens follow it before the camera's motion.
        return tokens_.skip(5, "ShowCamera") && tokens_.motion(scene_.camera.motion, "the camera");
    }

    bool readFog() {
        double type = 0;
        if (!tokens_.seek("FogType") || !tokens_.number(type, "FogType")) return false;
        // Any fog type other than 1 turns fog off.
        if (type != 1) {
            scene_.fogDistance = 0;
            return true;
        }
        double distance = 0, rgb[3];
        // Three tokens are skipped before the distance, which is scaled by 100.
        if (!tokens_.skip(3, "FogType") || !tokens_.number(distance, "FogMaxDist")) return false;
        scene_.fogDistance = distance * 100;
        if (!tokens_.seek("FogColor")) return false;
        for (double& c : rgb)
            if (!tokens_.number(c, "FogColor")) return false;
        // Channels 255, 128, 0 pack to 0xFF8000. Out-of-range channels clamp the whole sum: -1, 0,
        // 0 gives 0.
        double packed = std::trunc(rgb[0] * 65536 + rgb[1] * 256 + rgb[2]);
        if (std::isnan(packed)) // channels so large that their sum has no value
            packed = 0;
        scene_.fogColour = static_cast<uint32_t>(std::clamp(packed, 0.0, double(0xFFFFFF)));
        return true;
    }

    Scene& scene_;
    SceneTokens& tokens_;
    Reading mode_;
    int lightNumber_ = 0;
    Texture* flareTexture_ = nullptr;
    std::unique_ptr<Texture> emptyFlareTexture_;
};

bool read(Scene& scene, const std::string& path, Reading mode, std::string& error) {
    std::string text;
    // The whole file is read up front, refused when larger than kSceneFileLimit.
    if (!readWholeFile(path, kSceneFileLimit, text, error)) return false;
    SceneTokens tokens(std::move(text), path, error);
    SceneReader reader(scene, tokens, mode);
    return reader.read();
}

} // namespace

bool readScene(Scene& scene, const std::string& path, std::string& error) {
    return read(scene, path, Reading::Full, error);
}

bool readSceneKeys(Scene& scene, const std::string& path, std::string& error) {
    return read(scene, path, Reading::KeysOnly, error);
}
