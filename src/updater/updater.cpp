/*
 * Runs update checks and installs for the interface and reports their course. The commands and the
 * start-up check both work on one UpdaterState, whose record is edited only through change(), so
 * each edit also sends the page a new status. A check runs on its own thread against a time limit,
 * and its outcome becomes a phase in the record. An install makes a fresh check, downloads with
 * progress, marks the record ready and restarts the program. Release notes are fetched separately
 * and leave the record alone.
 */
#include "updater/updater.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <thread>

#include "account/account_client.h"
#include "base/product.h"
#include "records/read.h"
#include "runtime/worker_pool.h"
#include "shell/events.h"
#include "updater/facility.h"

namespace qv {

namespace {

// These strings are what the page receives as "status", so changing one changes the interface's
// contract. The final return covers a value outside the enumeration.
const char* phase_name(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::Idle:
            return "idle";
        case UpdatePhase::Checking:
            return "checking";
        case UpdatePhase::UpToDate:
            return "up-to-date";
        case UpdatePhase::Available:
            return "available";
        case UpdatePhase::Downloading:
            return "downloading";
        case UpdatePhase::Ready:
            return "ready";
        case UpdatePhase::Error:
            return "error";
    }
    return "idle";
}

// An absent text becomes JSON null, so the key is still present in the payload.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Result<updater::UpdateFacility> set_up_facility() {
    auto config = updater::facility_config();
    if (!config) return error("updater plugin unavailable: " + config.error_text());
    return updater::UpdateFacility(std::move(config).value());
}

// Only the phase, the text and the progress change; a version found earlier and the launch block
// keep their values.
void set_updater_error(UpdaterState& state, const std::string& text) {
    state.change([&](UpdaterRecord& r) {
        r.status = UpdatePhase::Error;
        r.error = text;
        r.progress.reset();
    });
}

// The facility's check raced against the time limit; the abandoned check ends on its own thread.
std::optional<Result<std::optional<updater::UpdateOffer>>> check_within_limit(
    const updater::UpdateFacility& facility, std::chrono::milliseconds limit) {
    // Held by shared_ptr because the waiter may return at the time limit while the check is still
    // running; whichever side finishes last frees it.
    struct Race {
        std::mutex mutex;
        std::condition_variable done;
        // The layers tell the cases apart: empty outside means no answer in time, an error inside
        // the Result means the check failed, and an empty inner optional means no newer version.
        std::optional<Result<std::optional<updater::UpdateOffer>>> outcome;
        std::stop_source stop;
    };
    auto race = std::make_shared<Race>();
    // The facility is captured by copy, since the caller's object may be gone before an abandoned
    // check ends.
    runtime::spawn([race, facility] {
        auto outcome = facility.check(race->stop.get_token());
        std::lock_guard lock(race->mutex);
        race->outcome.emplace(std::move(outcome));
        race->done.notify_all();
    });
    std::unique_lock lock(race->mutex);
    // The predicate covers a check that finished before the wait began, where the notification
    // would be missed, and wake-ups without an outcome.
    if (!race->done.wait_for(lock, limit, [&] { return race->outcome.has_value(); })) {
        // The stop token was handed to the HTTP request. An outcome that still arrives later is
        // stored in the shared object and dropped with it.
        race->stop.request_stop();
        return std::nullopt;
    }
    return std::move(race->outcome);
}

Result<Json> updater_get_state(CommandContext& context) {
    return updater_status_json(context.state<UpdaterState>().snapshot());
}

// Differs from the manual check only in asking for the launch block when an update is found.
Result<Json> updater_check_initial(CommandContext& context) {
    TRY(check_for_update(context.state<UpdaterState>(), true));
    return Json(nullptr);
}

Result<Json> updater_check_manual(CommandContext& context) {
    TRY(check_for_update(context.state<UpdaterState>(), false));
    return Json(nullptr);
}

Result<Json> updater_install(CommandContext& context) {
    auto& state = context.state<UpdaterState>();
    auto facility = TRY(set_up_facility());
    // The record keeps only the version of an earlier offer, not its address or signature, so the
    // offer is fetched again.
    auto found = facility.check();
    if (!found) {
        set_updater_error(state, found.error_text());
        return std::move(found).error();
    }
    if (!found.value()) {
        set_updater_error(state, "Nenhuma atualização disponível");
        return error("Nenhuma atualização disponível");
    }
    const updater::UpdateOffer offer = *found.value();
    state.change([&](UpdaterRecord& r) {
        r.status = UpdatePhase::Downloading;
        r.available_version = offer.version;
        // The total stays unknown until the first chunk brings the declared length, if there is
        // one.
        r.progress = UpdateProgress{0, std::nullopt};
        r.error.reset();
    });
    std::uint64_t received = 0;
    auto installed =
        facility.download_and_install(offer, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
            // The addition stops at the largest value instead of wrapping round: with 5 left below
            // the maximum, a chunk of 10 sets the maximum.
            received = chunk > std::numeric_limits<std::uint64_t>::max() - received
                           ? std::numeric_limits<std::uint64_t>::max()
                           : received + chunk;
            // Each chunk passes through change(), so each one also sends an event to the page.
            state.change([&](UpdaterRecord& r) { r.progress = UpdateProgress{received, total}; });
        });
    if (!installed) {
        set_updater_error(state, installed.error_text());
        return std::move(installed).error();
    }
    state.change([](UpdaterRecord& r) {
        r.status = UpdatePhase::Ready;
        r.progress.reset();
        r.block_at_launch = false;
    });
    // Let the last event reach the page before the program is replaced.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Does not return, which is why this path has no result for the caller.
    facility.restart();
}

Result<Json> updater_dismiss_launch_block(CommandContext& context) {
    // Lifts only the block; the phase and the available version stay visible.
    context.state<UpdaterState>().change([](UpdaterRecord& r) { r.block_at_launch = false; });
    return Json(nullptr);
}

Result<Json> updater_release_notes(CommandContext&) {
    return fetch_release_notes();
}

}  // namespace

UpdaterRecord UpdaterState::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_record;
}

// The edit runs with the mutex held, so it must not call snapshot() or change() on the same state:
// the mutex is not recursive and the thread would block itself.
void UpdaterState::change(const std::function<void(UpdaterRecord&)>& edit) {
    UpdaterRecord copy;
    {
        std::lock_guard lock(m_mutex);
        edit(m_record);
        copy = m_record;
    }
    // Emitted from the copy after the lock is released, so a listener that reads the state does
    // not wait on this thread.
    emit_event("updater://state-changed", updater_status_json(copy));
}

// "progress" is null when the record has none, while "total" inside it is null when the length is
// unknown. The current version comes from the build, not from the record.
Json updater_status_json(const UpdaterRecord& record) {
    Json progress = nullptr;
    if (record.progress)
        progress = Json{{"downloaded", record.progress->downloaded},
                        {"total", record.progress->total ? Json(*record.progress->total) : Json(nullptr)}};
    return Json{{"status", phase_name(record.status)},
                {"currentVersion", product::kVersion},
                {"availableVersion", optional_text(record.available_version)},
                {"progress", progress},
                {"error", optional_text(record.error)},
                {"blockAtLaunch", record.block_at_launch}};
}

Result<void> check_for_update(UpdaterState& state, bool request_launch_block,
                              std::chrono::milliseconds limit) {
    // A version found earlier stays in the record while the new check runs.
    state.change([](UpdaterRecord& r) {
        r.status = UpdatePhase::Checking;
        r.error.reset();
    });
    auto facility = set_up_facility();
    if (!facility) {
        set_updater_error(state, facility.error_text());
        return std::move(facility).error();
    }
    auto outcome = check_within_limit(facility.value(), limit);
    // The whole outcome is applied in one edit, so the page gets one event and no half-updated
    // state. The tests go from the outer layer inwards, because each one makes the next access
    // valid.
    state.change([&](UpdaterRecord& r) {
        if (!outcome) {
            r.status = UpdatePhase::Error;
            r.error = "Tempo esgotado ao verificar atualizações";
        } else if (!*outcome) {
            r.status = UpdatePhase::Error;
            r.error = outcome->error_text();
        } else if (!outcome->value()) {
            r.status = UpdatePhase::UpToDate;
            r.available_version.reset();
            r.error.reset();
            // With nothing newer to install, an earlier launch block has no ground left and is
            // lifted.
            r.block_at_launch = false;
        } else {
            r.status = UpdatePhase::Available;
            r.available_version = outcome->value()->version;
            r.error.reset();
            // A manual check does not raise the block, but it does not lower one that is already
            // set either.
            if (request_launch_block) r.block_at_launch = true;
        }
    });
    return {};
}

void startup_update_check(UpdaterState& state) {
    // The state is captured by reference and must outlive the spawned work. The result is dropped
    // because a failure is already in the record.
    runtime::spawn([&state] { (void)check_for_update(state, true); });
}

Json fetch_release_notes() {
    auto response = account::auth_http_client().send(
        net::HttpRequest::get(account::account_base_url() + "/api/releases/latest"));
    if (!response || !response->ok()) return nullptr;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends in null below.
    Json envelope = Json::parse(response->body, nullptr, false);
    if (!envelope.is_object()) return nullptr;
    auto release = envelope.find("release");
    if (release == envelope.end() || release->is_null()) return nullptr;
    if (!release->is_object()) return nullptr;
    auto version = release->find("version");
    auto notes = release->find("notes");
    if (version == release->end() || !version->is_string() || notes == release->end() || !notes->is_object())
        return nullptr;
    std::string texts[2];
    const char* keys[2] = {"pt", "en"};
    // A missing language leaves its text empty, but one that is present and not a string rejects
    // the whole answer: {"pt": "Novo"} gives notesPt "Novo" and notesEn "".
    for (int i = 0; i < 2; ++i) {
        auto text = notes->find(keys[i]);
        if (text == notes->end()) continue;
        if (!text->is_string()) return nullptr;
        texts[i] = text->get<std::string>();
    }
    return Json{{"version", version->get<std::string>()}, {"notesPt", texts[0]}, {"notesEn", texts[1]}};
}

// The commands that use the network are Async; the two Sync ones only read or edit the record.
std::vector<CommandDef> updater_commands() {
    return {
        command("updater_get_state", CommandKind::Sync, updater_get_state),
        command("updater_check_initial", CommandKind::Async, updater_check_initial),
        command("updater_check_manual", CommandKind::Async, updater_check_manual),
        command("updater_install", CommandKind::Async, updater_install),
        command("updater_dismiss_launch_block", CommandKind::Sync, updater_dismiss_launch_block),
        command("updater_release_notes", CommandKind::Async, updater_release_notes),
    };
}

}  // namespace qv
