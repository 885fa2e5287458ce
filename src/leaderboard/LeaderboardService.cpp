/*
 * Sends leaderboard and profile requests from a worker thread and brings the results back to the
 * main thread through a hop that can be closed. Finished runs are first written to a queue in the
 * defaults and leave it only once the service has settled them, so a run outlasts a failed post or
 * a restart. Reads and profile changes share one request template, while runs have their own post
 * path because their status codes decide what stays queued. A 401 to a request that carried a
 * token is also reported through `onTokenRefused`.
 */
#include "leaderboard/LeaderboardService.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "persistence/CredentialCache.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/net/MainHop.h"
#include "platform/net/ServiceBaseUrl.h"
#include "platform/net/Url.h"
#include "platform/net/Worker.h"

namespace lumetto {

using net::HttpRequest;
using net::ServiceError;
using net::ServiceResult;

namespace {

constexpr double requestTimeoutSeconds = 60;

std::string bearer(const std::string& token) { return "Bearer " + token; }

}  // namespace

// An absent base URL selects the built-in address. The hop is shared because worker tasks keep
// their own reference to it, while the worker belongs to the service alone.
LeaderboardService::LeaderboardService(std::optional<std::string> baseUrl, Defaults& defaults,
                                       TokenProvider storedToken, MainQueue& mainQueue)
    : baseUrl_(baseUrl ? *baseUrl : std::string(net::builtInServiceBaseUrl)),
      defaults_(defaults),
      storedToken_(std::move(storedToken)),
      shared_(net::MainHop::make(mainQueue)),
      worker_(std::make_unique<net::Worker>()) {}

// The order matters. Closing the hop first keeps late results from reaching a service that is
// being destroyed; joining the worker next lets its running task finish while `this` and the stop
// flag it points to still exist.
LeaderboardService::~LeaderboardService() {
    shared_->close();
    // Joins here, not in the hop, whose last owner may be a task on the worker itself.
    worker_.reset();
}

// Created on first use, and the base URL is read from the defaults only then; a later change to
// that setting does not reach this instance.
LeaderboardService& LeaderboardService::shared() {
    static LeaderboardService service(
        net::serviceBaseUrl(Defaults::shared()), Defaults::shared(),
        [] { return CredentialCache::shared().token(); },
        MainQueue::shared());
    return service;
}

// Runs come back oldest first, in the order they were queued. For a run id stored twice, the first
// entry wins. Callers that save the result write back only what could be read here.
std::vector<LeaderboardRun> LeaderboardService::loadPendingRuns() const {
    auto data = defaults_.dataValue(queueKey);
    if (!data) return {};
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(data->begin(), data->end());
    } catch (const std::exception&) {
        logLine("Leaderboard: the pending-runs queue is not JSON; it reads as empty.");
        return {};
    }
    if (!document.is_array()) return {};
    std::vector<LeaderboardRun> runs;
    std::set<std::string> seen;
    for (const auto& item : document) {
        try {
            auto run = leaderboardwire::decodeRun(item);
            if (seen.insert(run.runId).second) runs.push_back(std::move(run));
        } catch (const std::exception& error) {
            // One damaged entry must not hide the runs around it.
            logLine(std::string("Leaderboard: skipped an unreadable queued run: ") + error.what());
        }
    }
    return runs;
}

// Replaces the whole stored queue, so callers load, change and save without waiting in between. An
// empty list removes the key instead of storing an empty array.
void LeaderboardService::savePendingRuns(std::vector<LeaderboardRun> runs) {
    if (runs.empty()) {
        defaults_.remove(queueKey);
        return;
    }
    if (runs.size() > maxQueuedRuns) {
        // submit appends at the end, so the oldest runs are at the front. One run over the limit
        // gives `dropped` = 1, and only the first entry goes.
        const std::size_t dropped = runs.size() - maxQueuedRuns;
        runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(dropped));
        logLine("Leaderboard: the pending-runs queue is full; dropped the " + std::to_string(dropped) +
                " oldest run(s).");
    }
    const std::string text = leaderboardwire::encodeRuns(runs);
    defaults_.setData(queueKey, Defaults::Bytes(text.begin(), text.end()));
}

void LeaderboardService::submit(const LeaderboardRun& run, std::optional<std::string> token,
                                std::function<void(std::optional<LeaderboardSubmission>)> done) {
    auto finish = [this, done = std::move(done)](std::optional<LeaderboardSubmission> submission) {
        if (done) shared_->toMain([done, submission] { done(submission); });
    };
    auto runs = loadPendingRuns();
    // A run id that is already queued is not posted a second time from here; it waits for
    // flushPendingRuns.
    if (std::any_of(runs.begin(), runs.end(), [&](const LeaderboardRun& queued) { return queued.runId == run.runId; }))
        return finish(std::nullopt);
    runs.push_back(run);
    // Saved before anything is sent, so the run is kept if the post fails or the app ends while it
    // is on the way.
    savePendingRuns(std::move(runs));
    if (!token) return finish(std::nullopt);
    postRun(run, *token, [this, runId = run.runId, finish](PostOutcome outcome) {
        // Accepted here means that the run needs no further sending, which includes the answers
        // 400 and 409. In those cases, and when the answer cannot be read, the run leaves the
        // queue although `submission` is empty.
        if (outcome.kind != PostOutcome::Kind::accepted) return finish(std::nullopt);
        // Read again: runs queued while this one was on the way must stay.
        auto current = loadPendingRuns();
        std::erase_if(current, [&](const LeaderboardRun& queued) { return queued.runId == runId; });
        savePendingRuns(std::move(current));
        finish(outcome.submission);
    });
}

// Posts the queued runs one after another, each from the callback of the one before. A run that
// fails is not tried again in this pass. If A and C are accepted and B is not, `accepted` holds A
// and C, and B stays queued.
void LeaderboardService::flushPendingRuns(const std::string& token, std::function<void()> done) {
    auto runs = loadPendingRuns();
    if (runs.empty()) {
        // The stored value may hold entries of which none could be read; saving an empty list
        // removes it.
        savePendingRuns({});
        if (done) shared_->toMain(std::move(done));
        return;
    }
    // What the steps of one flush share. `runs` is a copy of the queue taken at the start, so runs
    // queued later are not part of the pass, and `next` is the index of the run to post.
    struct Pass {
        std::vector<LeaderboardRun> runs;
        std::size_t next = 0;
        std::set<std::string> accepted;
        std::string token;
        std::function<void()> done;
    };
    auto pass = std::make_shared<Pass>(Pass{std::move(runs), 0, {}, token, std::move(done)});
    // The function must call itself again after each post. Holding itself strongly would form a
    // cycle that is never freed, so it keeps a weak pointer and only the pending callback owns it.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, pass, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (pass->next == pass->runs.size()) {
            // Only the runs seen accepted leave; anything queued during the pass is kept.
            auto current = loadPendingRuns();
            std::erase_if(current, [&](const LeaderboardRun& run) { return pass->accepted.count(run.runId) > 0; });
            savePendingRuns(std::move(current));
            // Called directly: with at least one run in the pass, this point is reached only from
            // a post's callback, which the hop has already brought to the main thread.
            if (pass->done) pass->done();
            return;
        }
        // The index moves on before the post starts, so the callback finds the following run. The
        // reference stays valid because `runs` is not changed during the pass.
        const LeaderboardRun& run = pass->runs[pass->next++];
        // Whoever is calling the step holds it strongly, first the local `step` and later the
        // previous callback, so the lock succeeds.
        auto keepAlive = weakStep.lock();
        postRun(run, pass->token, [pass, runId = run.runId, keepAlive](PostOutcome outcome) {
            if (outcome.kind == PostOutcome::Kind::accepted) pass->accepted.insert(runId);
            (*keepAlive)();
        });
    };
    // The chain holds itself through each pending post; it ends when the last post's callback returns.
    (*step)();
}

// Reports one outcome through the hop on each path. submit and flushPendingRuns only ask whether
// it is accepted; failed and retryLater both leave the run queued.
void LeaderboardService::postRun(const LeaderboardRun& run, const std::string& token,
                                 std::function<void(PostOutcome)> done) {
    auto base = net::Url::parse(baseUrl_);
    if (!base) {
        shared_->toMain([done] { done(PostOutcome{PostOutcome::Kind::failed, std::nullopt}); });
        return;
    }
    if (net::refuseUnsafeToken(token)) {
        // Nothing is sent: the run stays queued.
        shared_->toMain([done] { done(PostOutcome{PostOutcome::Kind::failed, std::nullopt}); });
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = base->appendingPath({"api", "leaderboards", "runs"}).toString();
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", bearer(token)}};
    request.body = leaderboardwire::encodeRun(run).dump();
    request.timeoutSeconds = requestTimeoutSeconds;
    // The task takes its own reference to the hop and a pointer to the worker's stop flag, which
    // lasts because the destructor joins the worker before freeing it.
    worker_->post([this, shared = shared_, stop = &worker_->stopping(), request = std::move(request),
                   done = std::move(done)] {
        auto result = net::performHttp(request, stop);
        PostOutcome outcome;
        if (!result.ok()) {
            outcome.kind = result.error.kind == net::HttpError::Kind::badServerResponse ? PostOutcome::Kind::retryLater
                                                                                        : PostOutcome::Kind::failed;
        } else if (long status = result.response->status; status >= 200 && status <= 299) {
            outcome.kind = PostOutcome::Kind::accepted;
            try {
                outcome.submission = leaderboardwire::decodeSubmission(result.response->body);
            } catch (const std::exception&) {
                // Taken, but the answer is unreadable: no rank to show.
            }
        } else if (status == 401) {
            // The run stays queued for the token read again.
            outcome.kind = PostOutcome::Kind::retryLater;
            // Posted ahead of the outcome below, and in addition to it.
            tokenWasRefused(*shared);
        } else if (status == 400 || status == 409) {
            // 400: the service will never take this run; 409: it already holds it.
            outcome.kind = PostOutcome::Kind::accepted;
        } else {
            outcome.kind = PostOutcome::Kind::retryLater;
        }
        shared->toMain([done, outcome] { done(outcome); });
    });
}

void LeaderboardService::tokenWasRefused(net::MainHop& hop) {
    // Runs on the main thread only while the service lives: its destructor closes the hop first.
    hop.toMain([this] {
        if (onTokenRefused) onTokenRefused();
    });
}

// The shared path of the reads and profile changes. Callers spell out `T`, since it cannot be
// deduced from a function pointer or lambda passed as a `std::function`. Bad tokens, transport
// errors, refused statuses and unreadable bodies all come back through `done` as a ServiceError.
template <class T>
void LeaderboardService::request(HttpRequest request, std::function<T(const std::string&)> decode,
                                 net::ServiceCallback<T> done, bool withStoredToken) {
    request.timeoutSeconds = requestTimeoutSeconds;
    // The token provider runs here on the caller's thread, not on the worker. Without a stored
    // token the request goes out without the header.
    if (withStoredToken && storedToken_) {
        if (auto token = storedToken_()) request.headers.push_back({"Authorization", bearer(*token)});
    }
    // Remembered for the worker, so that a 401 to a request sent without a token is not reported
    // as a refused token.
    bool carriesToken = false;
    for (const auto& [name, value] : request.headers) {
        if (name != "Authorization") continue;
        carriesToken = true;
        // A line break in the token would end the header and start others: nothing is sent.
        if (auto refused = net::refuseUnsafeToken(value)) {
            shared_->toMain([done, error = *refused] { done(error); });
            return;
        }
    }
    worker_->post([this, shared = shared_, stop = &worker_->stopping(), request = std::move(request),
                   decode = std::move(decode), done = std::move(done), carriesToken]() mutable {
        auto deliver = [&](ServiceResult<T> result) {
            shared->toMain([done, result = std::move(result)] { done(result); });
        };
        auto result = net::performHttp(request, stop);
        if (!result.ok()) return deliver(ServiceError::fromHttp(result.error));
        if (auto refused = net::validate(*result.response)) {
            if (carriesToken && result.response->status == 401) tokenWasRefused(*shared);
            return deliver(*refused);
        }
        try {
            deliver(decode(result.response->body));
        } catch (const std::exception& error) {
            // A decoder reports an unreadable body by throwing. Caught here, it becomes a decoding
            // error that keeps the message, and the caller still gets an answer.
            deliver(ServiceError{ServiceError::Kind::decoding, 0, error.what()});
        }
    });
}

void LeaderboardService::fetchSummary(net::ServiceCallback<LeaderboardSummary> done) {
    auto base = net::Url::parse(baseUrl_);
    HttpRequest get;
    // If the base address cannot be parsed, its raw text is used as the URL and the HTTP call
    // decides the result. fetchBoard instead answers invalidUrl itself.
    get.url = base ? base->appendingPath({"api", "leaderboards", "summary"}).toString() : baseUrl_;
    request<LeaderboardSummary>(std::move(get), &leaderboardwire::decodeSummary, std::move(done));
}

void LeaderboardService::fetchBoard(const std::string& gameId, const std::string& mode, const std::string& difficulty,
                                    net::ServiceCallback<LeaderboardResponse> done) {
    auto base = net::Url::parse(baseUrl_);
    if (!base) {
        // An address that cannot be formed still ends the request, with a failure.
        shared_->toMain([done] { done(ServiceError{ServiceError::Kind::invalidUrl, 0, "bad service address"}); });
        return;
    }
    const std::string url = base->appendingPath({"api", "leaderboards", gameId})
                                .withQuery({{"mode", mode}, {"difficulty", difficulty}, {"view", "nearby"}})
                                .toString();
    HttpRequest get;
    get.url = url;
    // The last argument adds the stored token when there is one. For "runner" with "normal" and
    // "medium", the query reads mode=normal, difficulty=medium and view=nearby.
    request<LeaderboardResponse>(std::move(get), &leaderboardwire::decodeBoard, std::move(done), true);
}

void LeaderboardService::fetchProfile(const std::string& token, net::ServiceCallback<PlayerProfile> done) {
    auto base = net::Url::parse(baseUrl_);
    HttpRequest get;
    get.url = base ? base->appendingPath({"api", "profile"}).toString() : baseUrl_;
    // The caller chooses the token, so the stored one is not added as a second Authorization
    // header.
    get.headers = {{"Authorization", bearer(token)}};
    request<PlayerProfile>(std::move(get), &leaderboardwire::decodeProfileEnvelope, std::move(done));
}

void LeaderboardService::updateName(const std::string& name, const std::string& token,
                                    net::ServiceCallback<std::monostate> done) {
    auto base = net::Url::parse(baseUrl_);
    HttpRequest put;
    put.method = "PUT";
    put.url = base ? base->appendingPath({"api", "profile"}).toString() : baseUrl_;
    put.headers = {{"Content-Type", "application/json"}, {"Authorization", bearer(token)}};
    // The inner braces form a key and its value, so the body is an object such as
    // {"publicName":"Ann"}, with quotes in the value escaped by the library.
    put.body = nlohmann::json{{"publicName", name}}.dump();
    // The body of a successful answer is ignored; a caller that needs the resulting profile has to
    // fetch it.
    request<std::monostate>(
        std::move(put), [](const std::string&) { return std::monostate{}; }, std::move(done));
}

// Unlike updateName, the answer holds the profile in the same envelope that fetchProfile reads, so
// no second request is needed.
void LeaderboardService::updateAvatar(const std::string& seed, const std::string& token,
                                      net::ServiceCallback<PlayerProfile> done) {
    auto base = net::Url::parse(baseUrl_);
    HttpRequest put;
    put.method = "PUT";
    put.url = base ? base->appendingPath({"api", "profile", "avatar"}).toString() : baseUrl_;
    put.headers = {{"Content-Type", "application/json"}, {"Authorization", bearer(token)}};
    put.body = nlohmann::json{{"avatarSeed", seed}}.dump();
    request<PlayerProfile>(std::move(put), &leaderboardwire::decodeProfileEnvelope, std::move(done));
}

}  // namespace lumetto
