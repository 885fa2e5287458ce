/*
 * Holds the whole pack file in one buffer and maps each name to begin and end offsets, so a lookup
 * only slices that buffer. Bytes come from the resources folder through a bounded read into the
 * constructor, which parses the table. A failure on that path ends in an object without entries,
 * so lookups need no separate error case.
 */
#include "platform/assets/GameAssets.h"

#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Image.h"

namespace lumetto {

GameAssets::GameAssets(Bytes file) : payload_(std::move(file)) {
    // The table holds offsets rather than pointers, so its ranges stay valid when the object and
    // its buffer are moved.
    if (auto table = assetpack::parseTable(payload_)) {
        entries_.insert(table->begin(), table->end());
        wellFormed_ = true;
    } else {
        // Callers treat every missing image as nothing to draw, so a damaged pack costs pictures, not the run.
        payload_.clear();
    }
}

GameAssets GameAssets::load(const std::filesystem::path& file) {
    auto read = files::readBounded(file, maxPackBytes);
    if (read.status != files::ReadStatus::ok) {
        logLine("Could not read asset pack " + file.string() +
                (read.status == files::ReadStatus::missing    ? ": missing"
                 : read.status == files::ReadStatus::tooLarge ? ": too large"
                                                              : ": " + read.error));
        return GameAssets(Bytes{});
    }
    GameAssets assets(std::move(read.bytes));
    // The constructor knows no path and stays silent, so the message is written here.
    if (!assets.wellFormed_) logLine("Asset pack " + file.string() + " is not a well-formed pack");
    return assets;
}

GameAssets GameAssets::loadFromResources(const std::filesystem::path& resourceFolder) {
    if (resourceFolder.empty()) {
        logLine("unable to find bundle named Lumetto_Lumetto");
        return GameAssets(Bytes{});
    }
    return load(resourceFolder / fileName);
}

const GameAssets& GameAssets::shared() {
    // Function-local statics are initialised once even when first used from several threads.
    static const GameAssets instance = loadFromResources(paths::resourceDirectory());
    return instance;
}

std::optional<GameAssets::Bytes> GameAssets::data(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return Bytes(payload_.begin() + static_cast<std::ptrdiff_t>(it->second.begin),
                 payload_.begin() + static_cast<std::ptrdiff_t>(it->second.end));
}

std::shared_ptr<gfx::Image> GameAssets::image(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    // A view into payload_, not a copy: a range of 12 to 20 gives 8 bytes from offset 12.
    // parseTable has already refused ranges outside the file.
    auto bytes = std::span<const std::uint8_t>(payload_).subspan(it->second.begin, it->second.end - it->second.begin);
    return gfx::Image::fromPngBytes(bytes);
}

// Our images carry their pixels, so one decoded image serves both drawing and pixel inspection.
std::shared_ptr<gfx::Image> GameAssets::bitmapImageRep(std::string_view name) const { return image(name); }

// The map's order makes this list sorted by name, whatever the order in the pack.
std::vector<std::string> GameAssets::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, range] : entries_) out.push_back(name);
    return out;
}

}  // namespace lumetto
