// Which file of a slot wins a load, which error a failed load throws, and which marks it leaves, for every
// pairing of the current file's and the previous copy's condition.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "persistence/SaveTestSupport.h"

namespace lumetto {
namespace {

using namespace savetest;
namespace fs = std::filesystem;
using Kind = GameSaveStore::SaveError::Kind;

// Checks a table of slot conditions against what one load and the following save do with them.
// currentFileText and previousFileText turn the two conditions of a row into file contents, and
// the row lists the expected payload, error and marks. The test writes the files into a folder of
// its own, loads once, compares, then saves a new payload and looks at what was kept. Rows with a
// newer version end early, since their save must be refused.
constexpr const char* syncKey = "load-table-key";

// A new condition needs a case in currentFileText as well as rows in the table. Without the case,
// the function's last return would put an empty file on disk.
enum class Current {
    missing,
    valid,
    badJson,
    tooBig,
    newer,
    newerLarge,
    zeroVersion,
    signedGood,
    signedBad,
    digestMismatch
};
enum class Previous { missing, valid, bad };

std::string currentFileText(Current kind) {
    const Date date{700000000.25};
    // Unsigned, so that the damaged variants built from it fail for their one changed property and
    // not for a signature.
    const auto plain = snapshotFor("snake", "current", date, std::nullopt);
    switch (kind) {
        case Current::missing:
            // Not written to disk: the test skips the file for this condition, because an empty
            // file is not the same as an absent one.
            return {};
        case Current::valid:
            return envelopeOf(plain).encode();
        case Current::badJson:
            // The text breaks off inside a key, after a complete payload. The load must still
            // refuse it and not pick the payload out of the broken JSON.
            return R"({"version":1,"payload":"Y3VycmVudA==","revi)";
        case Current::tooBig: {
            // Valid JSON, refused by size alone: 8,100,001 bytes with trailing white space.
            std::string text = envelopeOf(plain).encode();
            // The padding makes the file exactly as long as the smallest size that is refused;
            // white space after the closing brace is legal JSON.
            text.resize(GameSaveStore::refusedFileBytes, ' ');
            return text;
        }
        case Current::newer: {
            auto envelope = envelopeOf(plain);
            envelope.version = 2;
            return envelope.encode();
        }
        case Current::newerLarge: {
            // A newer version may keep more than this one: the version is judged before the payload's size.
            auto envelope = envelopeOf(snapshotFor("snake", std::string(GameSaveStore::maximumPayloadBytes + 1, 'n'),
                                                   date, std::nullopt));
            envelope.version = 2;
            return envelope.encode();
        }
        case Current::zeroVersion: {
            auto envelope = envelopeOf(plain);
            envelope.version = 0;
            return envelope.encode();
        }
        case Current::signedGood:
            return envelopeOf(snapshotFor("snake", "current", date, syncKey)).encode();
        // The signature is properly made but with another key, so it is the store's verifying
        // callback that turns the file down.
        case Current::signedBad:
            return envelopeOf(snapshotFor("snake", "current", date, std::string("another key"))).encode();
        case Current::digestMismatch: {
            auto envelope = envelopeOf(plain);
            // The envelope has no signature, which leaves the digest as the one thing that can
            // give the changed content away.
            envelope.payloadSha256 = cloudsig::payloadDigest(bytes("something else"));
            return envelope.encode();
        }
    }
    return {};
}

std::string previousFileText(Previous kind) {
    switch (kind) {
        case Previous::missing:
            return {};
        case Previous::valid:
            // The payload differs from the current file's "current", so the restored text shows
            // which file won.
            return envelopeOf(snapshotFor("snake", "previous", Date{690000000}, std::nullopt)).encode();
        case Previous::bad:
            // Valid JSON with a supported version but a number for the payload. Its error text
            // differs from those of the current file's conditions, which shows whose error was
            // thrown.
            return R"({"version":1,"payload":5})";
    }
    return {};
}

struct Row {
    Current current;
    Previous previous;
    const char* restored;  // the payload handed to restore, or null
    std::optional<Kind> error;
    // Empty where no error is expected; an empty string is found in any text, so the check then
    // passes.
    const char* message;  // a part of the thrown error's text
    bool recovered;
    // The slot is marked as holding a newer version's save, and saving to it must throw and leave
    // the file alone.
    bool newer;
    bool keptAside;  // the current file is kept as "snake.unreadable-….json" before the next save
};

// When both files are bad, the error of the previous copy is the one thrown: badJson with bad
// expects this text and not "not valid JSON".
constexpr const char* noPayload = "no payload text";

// Failures name a row by its index here, counted from 0. With both files missing, a load neither
// restores nor throws. A missing current file with a valid previous copy counts as recovered, but
// there is nothing to keep aside.
const Row rows[] = {
    {Current::missing, Previous::missing, nullptr, std::nullopt, "", false, false, false},
    {Current::missing, Previous::valid, "previous", std::nullopt, "", true, false, false},
    {Current::missing, Previous::bad, nullptr, Kind::invalid, noPayload, false, false, false},

    {Current::valid, Previous::missing, "current", std::nullopt, "", false, false, false},
    {Current::valid, Previous::valid, "current", std::nullopt, "", false, false, false},
    {Current::valid, Previous::bad, "current", std::nullopt, "", false, false, false},

    {Current::badJson, Previous::missing, nullptr, Kind::invalid, "not valid JSON", false, false, true},
    {Current::badJson, Previous::valid, "previous", std::nullopt, "", true, false, true},
    {Current::badJson, Previous::bad, nullptr, Kind::invalid, noPayload, false, false, true},

    {Current::tooBig, Previous::missing, nullptr, Kind::invalid, "too large", false, false, true},
    {Current::tooBig, Previous::valid, "previous", std::nullopt, "", true, false, true},
    {Current::tooBig, Previous::bad, nullptr, Kind::invalid, noPayload, false, false, true},

    // A newer version's file stops the load at once: its previous copy is not used.
    {Current::newer, Previous::missing, nullptr, Kind::newerVersion, "newer version", false, true, false},
    {Current::newer, Previous::valid, nullptr, Kind::newerVersion, "newer version", false, true, false},
    {Current::newer, Previous::bad, nullptr, Kind::newerVersion, "newer version", false, true, false},
    {Current::newerLarge, Previous::missing, nullptr, Kind::newerVersion, "newer version", false, true, false},
    {Current::newerLarge, Previous::valid, nullptr, Kind::newerVersion, "newer version", false, true, false},

    // Version 0 is no version at all: a damaged file, not a newer one.
    {Current::zeroVersion, Previous::missing, nullptr, Kind::invalid, "version is not valid", false, false, true},
    {Current::zeroVersion, Previous::valid, "previous", std::nullopt, "", true, false, true},
    {Current::zeroVersion, Previous::bad, nullptr, Kind::invalid, noPayload, false, false, true},

    {Current::signedGood, Previous::missing, "current", std::nullopt, "", false, false, false},
    {Current::signedGood, Previous::valid, "current", std::nullopt, "", false, false, false},
    {Current::signedGood, Previous::bad, "current", std::nullopt, "", false, false, false},

    {Current::signedBad, Previous::missing, nullptr, Kind::invalid, "signature", false, false, true},
    {Current::signedBad, Previous::valid, "previous", std::nullopt, "", true, false, true},
    {Current::signedBad, Previous::bad, nullptr, Kind::invalid, noPayload, false, false, true},

    {Current::digestMismatch, Previous::missing, nullptr, Kind::invalid, "digest", false, false, true},
    {Current::digestMismatch, Previous::valid, "previous", std::nullopt, "", true, false, true},
    {Current::digestMismatch, Previous::bad, nullptr, Kind::invalid, noPayload, false, false, true},
};

// The prefix leaves out "snake.previous.unreadable-…", so a damaged previous copy is not counted
// for the keptAside column.
std::vector<fs::path> keptAsideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("snake.unreadable-")) found.push_back(entry.path());
    return found;
}

TEST(GameSaveStoreLoad, EveryPairingOfCurrentAndPreviousFile) {
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        TempDir temp;
        const fs::path folder = temp.path() / "SavedGames";
        fs::create_directories(folder);
        GameSaveStore store(folder, [] { return Date{800000000}; },
                            [](const CloudSaveSnapshot& snapshot) { return snapshot.hasValidSignature(syncKey); });
        const std::string current = currentFileText(row.current);
        if (row.current != Current::missing) writeFile(store.currentFile("snake"), current);
        if (row.previous != Previous::missing) writeFile(store.previousFile("snake"), previousFileText(row.previous));

        // A list and not a single string, so a payload restored twice, or one offered before
        // another, shows up.
        std::vector<std::string> restored;
        std::optional<Kind> thrown;
        std::string message;
        try {
            store.load("snake", [&](const GameSaveStore::Bytes& payload) { restored.push_back(text(payload)); });
        } catch (const GameSaveStore::SaveError& error) {
            thrown = error.kind();
            message = error.what();
        }

        if (row.restored) {
            EXPECT_EQ(restored, std::vector<std::string>{row.restored});
            EXPECT_TRUE(store.cloudSnapshot("snake").has_value());
        } else {
            EXPECT_TRUE(restored.empty());
            EXPECT_FALSE(store.cloudSnapshot("snake").has_value());
        }
        EXPECT_EQ(thrown, row.error) << message;
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
        EXPECT_EQ(store.recoveredGames().count("snake") == 1, row.recovered);
        EXPECT_EQ(store.newerVersionSlots().count("snake") == 1, row.newer);

        if (row.newer) {
            EXPECT_THROW(store.save(bytes("new"), "snake"), GameSaveStore::SaveError);
            EXPECT_EQ(readFile(store.currentFile("snake")), current);
            // The checks below need a save that succeeded.
            continue;
        }
        store.save(bytes("new"), "snake");
        const auto aside = keptAsideFiles(folder);
        if (row.keptAside) {
            ASSERT_EQ(aside.size(), 1u);
            // The name carries the store's clock in UTC: 800000000 seconds after the start of 2001
            // is 2026-05-09 06:13:20.
            EXPECT_EQ(aside[0].filename(), "snake.unreadable-20260509T061320Z.json");
            // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which for
            // tooBig are over eight million bytes each.
            EXPECT_TRUE(readFile(aside[0]) == current) << "the unreadable file is kept byte for byte";
        } else {
            EXPECT_TRUE(aside.empty());
        }
        // The slot now holds the new payload and, when a file had loaded, that envelope as its previous copy.
        GameSaveStore reread(folder, [] { return Date{800000001}; }, nullptr);
        std::string loaded;
        reread.load("snake", [&](const GameSaveStore::Bytes& payload) { loaded = text(payload); });
        EXPECT_EQ(loaded, "new");
        if (row.restored) {
            const auto previous = GameSaveStore::Envelope::decode(readFile(store.previousFile("snake")));
            EXPECT_EQ(text(previous.payload), row.restored);
        }
    }
}

}  // namespace
}  // namespace lumetto
