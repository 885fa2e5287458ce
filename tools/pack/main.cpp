// lumetto-pack: builds the asset pack from the pixel-art sources.
//
//   lumetto-pack --art <folder> --out <GameAssets.pack> [--png <entry> <file.png> <factor>]...
//
// Every "<path>.px" file below the art folder becomes the PNG entry "<path>" (slashes between folders), in
// sorted order so the same sources always give the same pack. --png also writes one entry, enlarged by a whole
// factor with hard pixels, as a PNG file of its own (the application icon).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "PixelArt.h"
#include "PngWriter.h"
#include "platform/assets/AssetPackFormat.h"

namespace fs = std::filesystem;
using namespace lumetto;

namespace {

struct PngRequest {
    std::string entry;
    fs::path file;
    int factor = 1;
};

struct Options {
    fs::path art;
    fs::path out;
    std::vector<PngRequest> pngs;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--art") {
            options.art = next();
        } else if (arg == "--out") {
            options.out = next();
        } else if (arg == "--png") {
            PngRequest request;
            request.entry = next();
            request.file = next();
            request.factor = std::stoi(next());
            if (request.factor < 1 || request.factor > 64) throw std::runtime_error("--png factor must be 1 to 64");
            options.pngs.push_back(request);
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    if (options.art.empty() || options.out.empty())
        throw std::runtime_error("usage: lumetto-pack --art DIR --out FILE");
    return options;
}

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    // Written beside the target and renamed, so an interrupted build never leaves half a file behind.
    fs::path temporary = file;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error(temporary.string() + ": cannot be written");
    }
    fs::rename(temporary, file);
}

int run(const Options& options) {
    std::map<std::string, pack::PixelArt> pictures;
    for (const auto& item : fs::recursive_directory_iterator(options.art)) {
        if (!item.is_regular_file() || item.path().extension() != ".px") continue;
        fs::path relative = fs::relative(item.path(), options.art);
        relative.replace_extension();
        pictures.emplace(relative.generic_string(), pack::readPixelArt(item.path()));
    }
    if (pictures.empty()) throw std::runtime_error(options.art.string() + ": no .px sources");

    std::vector<assetpack::Entry> entries;
    for (const auto& [name, art] : pictures) {
        entries.push_back(
            {name, pack::encodePng(art.width * art.scale, art.height * art.scale, art.scaled(art.scale))});
    }
    auto packed = assetpack::encode(entries);
    if (!packed) throw std::runtime_error("the pictures do not fit the pack format");
    writeFile(options.out, *packed);

    for (const auto& request : options.pngs) {
        auto it = pictures.find(request.entry);
        if (it == pictures.end()) throw std::runtime_error("--png: no picture named " + request.entry);
        const auto& art = it->second;
        writeFile(request.file,
                  pack::encodePng(art.width * request.factor, art.height * request.factor, art.scaled(request.factor)));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "lumetto-pack: " << error.what() << "\n";
        return 1;
    }
}
