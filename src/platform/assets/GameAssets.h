// The image pack: every bitmap of the program, read once from "GameAssets.pack" in the resources and handed out
// by entry name ("Pindrel", "MenuIcons/snake", "StreetObstacles/cone", ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetPackFormat.h"

namespace lumetto {

namespace gfx {
class Image;
}

class GameAssets final {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr const char* fileName = "GameAssets.pack";
    // Far above the program's own pack; a larger file is not read.
    static constexpr std::size_t maxPackBytes = 64 * 1024 * 1024;

    // A pack whose bytes are not a well-formed pack holds no entries; nothing is read outside the bytes.
    explicit GameAssets(Bytes file);
    // A missing, unreadable or malformed file gives an empty pack; the reason goes to the log.
    static GameAssets load(const std::filesystem::path& file);
    // The pack in the given resources folder; an empty folder path (no resources found) gives an empty pack
    // rather than a file looked up relative to the working folder.
    static GameAssets loadFromResources(const std::filesystem::path& resourceFolder);
    // The program's pack from the resources folder, loaded once on first use.
    static const GameAssets& shared();

    // A copy of the entry's bytes; nothing when the pack has no entry of exactly that name.
    std::optional<Bytes> data(std::string_view name) const;
    // The entry decoded afresh as a picture drawn whole (the cabinet icon, sprites); null when the entry is
    // missing or is not a readable PNG.
    std::shared_ptr<gfx::Image> image(std::string_view name) const;
    // The entry decoded afresh for pixel work (menu icons, street obstacles); null like `image`.
    std::shared_ptr<gfx::Image> bitmapImageRep(std::string_view name) const;
    bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    bool isEmpty() const { return entries_.empty(); }
    // False when the bytes were not a pack at all (and so read as empty).
    bool isWellFormed() const { return wellFormed_; }
    std::vector<std::string> names() const;

private:
    Bytes payload_;
    bool wellFormed_ = false;
    std::map<std::string, assetpack::Range, std::less<>> entries_;
};

}  // namespace lumetto
