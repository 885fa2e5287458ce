// Seeded random damage to envelopes and to the texts the loaders parse: nothing may crash, hang or load a
// payload other than the one that was written.
#include <gtest/gtest.h>

#include <random>

#include "persistence/CloudSaveSignature.h"
#include "persistence/SaveTestSupport.h"
#include "platform/base/Files.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

using namespace savetest;

// Damages known texts at random and feeds them to the code that reads them. The first test puts
// damaged envelopes in front of a real store, which may refuse a file but may not hand over a
// payload that its digest should have ruled out. The second sends damaged dates, UUIDs and a
// signature text straight to their parsers. Both draw their damage from mutate with a fixed
// generator seed, so a failing round comes back in the next run.
constexpr const char* fuzzKey = "fuzz-key";

// Inserted as raw JSON text, so the quoted entries carry their own quotes. Several sit just
// outside a number type: 18446744073709551616 is one above the largest unsigned 64-bit value, and
// 1e400 is beyond a double.
const std::vector<std::string> oddValues = {
    "null", "true", "false", "0", "-0", "1", "2", "-1", "1.5", "1e400", "-1e400", "18446744073709551616",
    "9223372036854775807", "-9223372036854775809", "\"\"", "\"x\"", "\"====\"", "[]", "{}", "[1,[2,[3]]]",
    "{\"version\":1}", "\"\\u0000\"", "\"\\ud800\"", "1e-400", "123456789012345678901234567890",
};

// Applies one to four operations in a row. The loop ends once a truncation has emptied the text,
// because each position is taken modulo its size and a size of zero would divide by zero.
std::string mutate(std::string text, std::mt19937_64& random) {
    const int operations = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < operations && !text.empty(); ++i) {
        switch (random() % 7) {
            case 0:  // flip a bit
                text[random() % text.size()] ^= static_cast<char>(1 << (random() % 8));
                break;
            case 1:  // truncate
                text.resize(random() % text.size());
                break;
            case 2: {  // replace a value after a colon
                const auto colon = text.find(':', random() % text.size());
                if (colon == std::string::npos) break;
                // Without a comma or brace after the colon, as in a date, the whole rest of the
                // text is replaced.
                const auto end = text.find_first_of(",}", colon);
                text.replace(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1,
                             oddValues[random() % oddValues.size()]);
                break;
            }
            case 3: {  // splice a piece of the text elsewhere
                const auto from = random() % text.size();
                const auto length = random() % (text.size() - from + 1);
                text.insert(random() % text.size(), text.substr(from, length));
                break;
            }
            case 4:  // duplicate a key
                // Index 1 is just behind the opening brace of an undamaged envelope, so the odd
                // version comes before the real one. The text is not empty here, which keeps the
                // index valid.
                text.insert(1, "\"version\":" + oddValues[random() % oddValues.size()] + ",");
                break;
            case 5:  // random bytes
                for (int k = 0; k < 8; ++k) text[random() % text.size()] = static_cast<char>(random());
                break;
            case 6:  // deep nesting
                text = std::string(random() % 2000, '[') + text;
                break;
        }
    }
    return text;
}

TEST(EnvelopeFuzz, DamagedFilesNeverCrashOrLoadForeignPayloads) {
    TempDir temp;
    std::mt19937_64 random(0x5eed);
    const auto snapshot = snapshotFor("runner", R"({"score":12,"state":"paused"})", Date{800000000.125}, fuzzKey);
    const std::vector<std::string> seeds = {
        envelopeOf(snapshot).encode(),
        envelopeOf(snapshotFor("runner", R"({"score":12,"state":"paused"})", Date{1}, std::nullopt)).encode(),
        R"({"payload":"eyJzY29yZSI6MTIsInN0YXRlIjoicGF1c2VkIn0=","version":1})",
    };
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t seed = random() % seeds.size();
        const std::string file = mutate(seeds[seed], random);
        // Only the seeds with a digest are protected against a changed payload; the bare one is not.
        const bool protectedSeed = seed < 2;
        // A fresh store for each round keeps marks and remembered envelopes of one damaged file
        // from changing how the next is judged.
        GameSaveStore store(temp.path(), [] { return Date{0}; },
                            [](const CloudSaveSnapshot& s) { return s.hasValidSignature(fuzzKey); });
        writeFile(store.currentFile("runner"), file);
        // SaveError and FileError are the accepted refusals; an exception of another type escapes
        // and fails the test.
        try {
            store.load("runner", [&](const GameSaveStore::Bytes& payload) {
                if (protectedSeed) {
                    EXPECT_EQ(text(payload), R"({"score":12,"state":"paused"})") << file;
                }
                ++loaded;
            });
        } catch (const GameSaveStore::SaveError&) {
        } catch (const files::FileError&) {
        }
        // Whatever loaded encodes back to an envelope that loads again.
        if (auto known = store.cloudSnapshot("runner")) {
            const auto reencoded = GameSaveStore::Envelope::decode(envelopeOf(*known).encode());
            EXPECT_EQ(reencoded.payload, known->payload);
        }
    }
    // Without this check the test would also pass if the store refused each file.
    EXPECT_GT(loaded, 0) << "no mutation was harmless; the fuzz seeds are broken";
}

TEST(EnvelopeFuzz, ParsersOfOutsideTextNeverCrash) {
    std::mt19937_64 random(77);
    const std::vector<std::string> seeds = {"2024-03-05T14:07:09.120Z", "2024-03-05T14:07:09.120+02:00",
                                            "3F2504E0-4F89-41D3-9A0C-0305E82C3301",
                                            "LzgNwRcCvzJCJejZtGlWfrt9B2PrOqT-ZiKnyqI_3j8"};
    for (int i = 0; i < 20000; ++i) {
        const std::string text = mutate(seeds[random() % seeds.size()], random);
        if (auto date = cloudsig::parseWireDate(text)) {
            // A date that parses must fit the fixed form again, and "2024-03-05T14:07:09.120Z" has
            // 24 characters.
            EXPECT_EQ(cloudsig::formatWireDate(*date).size(), 24u);
        }
        if (auto uuid = Uuid::parse(text)) {
            EXPECT_EQ(Uuid::parse(uuid->lowerString()), uuid);
        }
        (void)cloudsig::decodeSignature(text);
    }
}

}  // namespace
}  // namespace lumetto
