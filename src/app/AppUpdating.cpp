/*
 * Maps an update state to its button title and status sentence. Both switches name each kind, and
 * the version appears only in the texts for an update on offer.
 */
#include "app/AppUpdating.h"

namespace lumetto {

std::string UpdateState::buttonTitle() const {
    switch (kind) {
        case Kind::idle:
        case Kind::upToDate:
        case Kind::failed:
            return "Check";
        case Kind::checking:
            return "Checking";
        case Kind::available:
        case Kind::downloading:
            return "Downloading";
        case Kind::readyToInstall:
            return "Restart";
    }
    // Reached only if kind holds a value outside the enumeration, since each case above returns.
    return "Check";
}

std::string UpdateState::statusText() const {
    switch (kind) {
        case Kind::idle:
            return "Check for a new version";
        case Kind::checking:
            return "Checking for updates";
        case Kind::upToDate:
            return "Lumetto is up to date";
        case Kind::failed:
            return "The update check failed. Try again";
        case Kind::available:
            return "Version " + version + " is ready to download";
        case Kind::downloading:
            return "Downloading version " + version;
        case Kind::readyToInstall:
            // With version "1.2", a set flag gives "Version 1.2 will install after this game", a
            // clear one "Restart to install version 1.2".
            return waitingForGame ? "Version " + version + " will install after this game"
                                  : "Restart to install version " + version;
    }
    return {};
}

}  // namespace lumetto
