// Automation reviews and joined cuts in the real program. Two finished loopback recordings give three
// cuts that the extract dialog joins into one video, with one text answered for all of them: the batch
// strip follows the batch from waiting through merging to done, and the stores, the renders, the merged
// file and its joined run are checked as written. Two imported clips whose runs wait for a review are
// asked oldest first on the home screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "e2e/app_fixture.h"
#include "recording/live_source.h"
#include "support/media_clips.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDialog = "[data-testid=live-clip-dialog]";
constexpr const char* kExtract = "[data-testid=extract-dialog]";

class AutomationReviewAppTest : public RecordingHomeTest {
  protected:
    Json item(const std::string& id) const {
        const Json items = library_json();
        if (items.is_array())
            for (const auto& entry : items)
                if (entry.value("id", "") == id) return entry;
        return Json();
    }

    // Starts recording `url` as `title`; the item id.
    std::string record(const std::string& url, const std::string& title) {
        const Json id = call("start_recording", {{"url", url}, {"title", title}});
        EXPECT_TRUE(id.is_string()) << id.dump();
        return id.is_string() ? id.get<std::string>() : "";
    }

    bool elapsed_at_least(const std::string& id, int seconds, int timeout_ms = 60000) {
        return session->wait_until(
            "return (window.__elapsed['" + id + "'] ?? 0) >= " + std::to_string(seconds), timeout_ms);
    }

    // Stops the recording and waits until the library holds it complete with a length.
    void finish(const std::string& id) {
        call("stop_recording", {{"id", id}});
        ASSERT_TRUE(qv::testing::wait_until(
            [&] {
                const Json entry = item(id);
                return entry.value("status", "") == "complete" && entry.value("durationSeconds", 0.0) > 0;
            },
            90s))
            << item(id).dump();
    }

    // The length ffprobe reads from the file of library item `id`; 0 when unreadable.
    double probed_seconds(const std::string& id) const {
        const Json entry = item(id);
        // A folder without a path of its own keeps its files under "folders/<id>" of the content folder.
        const Json folder = entry.value("filesFolderId", Json());
        const fs::path base =
            data_root() / "content" /
            (folder.is_string() ? fs::path("folders") / folder.get<std::string>() : fs::path());
        const fs::path file = base / entry.value("fileName", "");
        const Json report = qv::testing::ffprobe_report(file);
        if (!report.is_object()) return 0;
        const std::string text = report["format"].value("duration", "");
        double seconds = 0;
        std::from_chars(text.data(), text.data() + text.size(), seconds);
        return seconds;
    }

    std::string text_of(const std::string& selector) {
        const Json text =
            session->execute("return document.querySelector('" + selector + "')?.textContent ?? null").value;
        return text.is_string() ? text.get<std::string>() : "";
    }

    // Clicks the dialog's button whose text is `label` once it is there and enabled.
    bool press(const std::string& scope, const std::string& label) {
        return session->wait_until("const b = [...document.querySelectorAll('" + scope +
                                       " button')].find((x) => x.textContent.trim() === '" + label +
                                       "'); if (!b || b.disabled) return false; b.click(); return true;",
                                   15000);
    }

    qv::testing::TempDir main_stream, side_stream;
};

TEST_F(AutomationReviewAppTest, ThreeCutsFromTwoRecordingsBecomeOneJoinedVideo) {
    // The side recording is stopped early, so the second clip's times lie beyond it and it gives one
    // cut only.
    qv::testing::LiveSource main_live(main_stream.path(),
                                      {.width = 160, .height = 120, .segment_seconds = 1});
    qv::testing::LiveSource side_live(side_stream.path(),
                                      {.width = 160, .height = 120, .segment_seconds = 1});
    ASSERT_TRUE(main_live.wait_for_segments(1));
    ASSERT_TRUE(side_live.wait_for_segments(1));
    start();
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('.app-frame.home')", 20000));
    session->execute(
        "window.__elapsed = {}; window.core.listen('library://recording-progress', "
        "(p) => { window.__elapsed[p.id] = p.elapsedSeconds; }); return true");
    const std::string main_id = record(main_live.url(), "Partida");
    const std::string side_id = record(side_live.url(), "Bastidores");
    ASSERT_FALSE(main_id.empty() || side_id.empty());
    ASSERT_TRUE(elapsed_at_least(side_id, 3)) << "the side recording never reached 3 s";
    ASSERT_NO_FATAL_FAILURE(finish(side_id));
    ASSERT_TRUE(elapsed_at_least(main_id, 12)) << "the main recording never reached 12 s";
    ASSERT_NO_FATAL_FAILURE(finish(main_id));
    const double side_seconds = item(side_id)["durationSeconds"].get<double>();
    ASSERT_LT(side_seconds, 8.5) << item(side_id).dump();

    // An extraction profile: each cut gets a text asked for in the dialog, and the rename runs on the
    // joined video only.
    const Json profile{
        {"id", "juntar"},
        {"name", "Juntar"},
        {"context", "extraction"},
        {"cards",
         Json::array(
             {Json{{"id", "trigger"}, {"kind", "trigger"}, {"x", 0}, {"y", 0}, {"config", Json::object()}},
              Json{{"id", "txt"}, {"kind", "text"}, {"x", 1}, {"y", 0}, {"config", {{"content", "Olá"}}}},
              Json{{"id", "ren"},
                   {"kind", "rename"},
                   {"x", 2},
                   {"y", 0},
                   {"config", {{"pattern", "{titulo} unido"}, {"confirmBefore", false}}}}})},
        {"links", Json::array({Json{{"id", "trigger-txt"}, {"from", "trigger"}, {"to", "txt"}},
                               Json{{"id", "txt-ren"}, {"from", "txt"}, {"to", "ren"}}})}};
    ASSERT_FALSE(call("save_automation", {{"profile", profile}}).contains("failed"));
    ASSERT_FALSE(call("set_item_automation", {{"id", main_id},
                                              {"extract", "juntar"},
                                              {"end", nullptr},
                                              {"overrides", nullptr},
                                              {"batch", nullptr}})
                     .contains("failed"));
    ASSERT_TRUE(qv::testing::wait_until(
        [&] { return item(main_id)["automation"].value("extract", "") == "juntar"; }, 20s))
        << item(main_id).dump();

    const std::string folder_id =
        call("create_folder", {{"args", {{"name", "Unidos"}, {"color", "c"}, {"icon", "i"}}}})
            .value("id", "");
    ASSERT_FALSE(folder_id.empty());

    // The panel on the main recording, with the side one chosen to be cut along.
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-card-id=\"" + main_id + "\"] [data-action=clip]", kDialog), 60000))
        << "the card never offered \"Recortar\"";
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=co-extract-button]", "[data-testid=co-extract-vod]"), 20000));
    ASSERT_TRUE(session->wait_until(
        "const row = [...document.querySelectorAll('[data-testid=co-extract-vod] .co-extract-row')].find("
        "(r) => r.textContent.includes('Bastidores')); if (!row) return false;"
        "if (row.getAttribute('aria-pressed') !== 'true') row.click(); return true;",
        20000));
    ASSERT_TRUE(
        session->wait_until("return document.querySelector('[data-testid=co-extract-summary]')"
                            "?.textContent.includes('1') ?? false",
                            10000));
    // Escape closes the picker only: it is the topmost layer. Pressed at most once a second.
    ASSERT_TRUE(session->wait_until(
        "const picker = document.querySelector('[data-testid=co-extract-vod]'); if (!picker) return true;"
        "const now = Date.now(); if (!window.__escapedAt || now - window.__escapedAt > 1000) {"
        "  window.__escapedAt = now;"
        "  picker.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); }"
        "return false;",
        10000));
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('" + std::string(kDialog) + "')", 1000))
        << "the panel closed with the picker";

    // Two clips: 1–3 s (on both recordings) and 9–11 s (beyond the side one).
    ASSERT_TRUE(press(kDialog, "Adicionar clipe"));
    // The cuts go to the folder.
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=folder-target]", "[data-testid=move-to-folder]"), 20000));
    ASSERT_TRUE(
        click_when_ready("[data-testid=move-to-folder] .folder-tile[data-folder-id=\"" + folder_id + "\"]"));
    ASSERT_TRUE(session->wait_until(
        "return !document.querySelector('[data-testid=move-to-folder]') && "
        "document.querySelector('[data-testid=folder-target]').textContent.includes('Unidos')",
        10000));

    // Only the selected row shows its times: each row is chosen, then given its range.
    const char* ranges[2][2] = {{"00:00:01.000", "00:00:03.000"}, {"00:00:09.000", "00:00:11.000"}};
    for (int at = 0; at < 2; ++at)
        ASSERT_TRUE(session->wait_until(
            "const rows = document.querySelectorAll('" + std::string(kDialog) +
                " .clip-row'); const row = rows[" + std::to_string(at) +
                "]; if (rows.length !== 2 || !row) return false;"
                "if (!row.classList.contains('clip-row-selected')) { row.click(); return false; }"
                "const inputs = row.querySelectorAll('.clip-row-times input'); if (inputs.length !== 2) "
                "return false; const times = ['" +
                ranges[at][0] + "', '" + ranges[at][1] +
                "'];"
                "inputs.forEach((input, edge) => { if (input.value === times[edge]) return;"
                "  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, "
                "times[edge]);"
                "  input.dispatchEvent(new Event('input', {bubbles: true})); });"
                "return [...row.querySelectorAll('.clip-row-times input')].every((input, edge) => "
                "input.value "
                "=== times[edge]);",
            20000))
            << session
                   ->execute("return [...document.querySelectorAll('" + std::string(kDialog) +
                             " .clip-row')].map((r) => [...r.querySelectorAll('input')].map((i) => i.value))")
                   .value.dump();

    // The extract dialog: the mode stage offers one of everything, the trim stage lists the three cuts.
    ASSERT_TRUE(session->wait_until(click_until_shown("[data-testid=live-clip-extract]", kExtract), 20000))
        << text_of("[data-testid=live-clip-error]");
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('[data-testid=extract-mode]')", 10000));
    EXPECT_EQ(text_of(std::string(kExtract) + " [data-testid=extract-step]"), "1 de 5");
    EXPECT_EQ(text_of(std::string(kExtract) + " [data-testid=extract-bar] strong"), "Como os cortes saem");
    EXPECT_EQ(session
                  ->execute("return document.querySelector('[data-testid=extract-mode] [data-option=all]')"
                            "?.getAttribute('aria-checked') ?? null")
                  .value,
              "true");
    screenshot("extract-join-mode");
    ASSERT_TRUE(press(kExtract, "Próxima"));
    ASSERT_TRUE(
        session->wait_until("return document.querySelectorAll('[data-testid=extract-trim] "
                            "[data-testid=extract-cut]').length === 3",
                            10000))
        << text_of(kExtract);
    const Json cut_ids = session
                             ->execute(
                                 "return [...document.querySelectorAll('[data-testid=extract-cut]')]"
                                 ".map((c) => c.dataset.cut)")
                             .value;
    ASSERT_TRUE(cut_ids.is_array() && cut_ids.size() == 3) << cut_ids.dump();
    int on_main = 0, on_side = 0;
    for (const auto& cut : cut_ids) {
        on_main += cut.get<std::string>().starts_with(main_id + ":");
        on_side += cut.get<std::string>().starts_with(side_id + ":");
    }
    EXPECT_EQ(on_main, 2) << cut_ids.dump();
    EXPECT_EQ(on_side, 1) << cut_ids.dump();
    EXPECT_NE(text_of("[data-testid=extract-final]").find("Duração final"), std::string::npos)
        << text_of("[data-testid=extract-final]");
    screenshot("extract-join-trim");
    ASSERT_TRUE(press(kExtract, "Próxima"));

    // One text step per cut: the first cut's words, applied to the rest, reach the other two.
    const std::string words = "[data-testid=extract-review] [data-testid=review-words]";
    ASSERT_TRUE(session->wait_until(
        "const area = document.querySelector('" + words +
            "'); if (!area) return false; if (area.value !== 'Gol!') {"
            "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, 'Gol!');"
            "area.dispatchEvent(new Event('input', {bubbles: true})); return false; } return true;",
        10000));
    EXPECT_EQ(text_of(std::string(kExtract) + " [data-testid=extract-step]"), "3 de 5");
    ASSERT_TRUE(press(kExtract, "Aplicar aos demais"));
    screenshot("extract-join-review");
    for (const char* at : {"4 de 5", "5 de 5"}) {
        ASSERT_TRUE(press(kExtract, "Próxima"));
        ASSERT_TRUE(session->wait_until("return document.querySelector('" + std::string(kExtract) +
                                            " [data-testid=extract-step]')?.textContent === '" + at + "'",
                                        10000));
        EXPECT_EQ(session->execute("return document.querySelector('" + words + "')?.value ?? null").value,
                  "Gol!")
            << at;
    }

    // Every batch status the page hears, in order, and every one the strip shows.
    session->execute(
        "window.__heard = []; window.__shown = [];"
        "window.core.listen('automation-batches://changed', (list) => { const s = list?.[0]?.status;"
        "  if (s && window.__heard.at(-1) !== s) window.__heard.push(s); });"
        "const look = () => { const b = document.querySelector('[data-testid=automation-batch]');"
        "  const s = b ? b.dataset.status : 'none'; if (window.__shown.at(-1) !== s) window.__shown.push(s); "
        "};"
        "new MutationObserver(look).observe(document.body, {subtree: true, childList: true, attributes: true,"
        "  attributeFilter: ['data-status']}); look(); return true");
    ASSERT_TRUE(press(kExtract, "Confirmar e extrair"));
    ASSERT_TRUE(
        session->wait_until("return !document.querySelector('" + std::string(kExtract) + "')", 10000));

    ASSERT_TRUE(
        session->wait_until("return !!document.querySelector('[data-testid=automation-batch]')", 60000))
        << "the batch strip never showed";
    screenshot("extract-join-strip");
    ASSERT_TRUE(qv::testing::wait_until(
        [&] {
            const Json batches = stored("automation_batches.json");
            return batches.is_array() && batches.size() == 1 &&
                   (batches[0].value("status", "") == "done" || batches[0].value("status", "") == "error");
        },
        180s))
        << stored("automation_batches.json").dump(2);
    ASSERT_TRUE(
        session->wait_until("return !document.querySelector('[data-testid=automation-batch]')", 20000))
        << "the strip still shows a finished batch: " << text_of("[data-testid=automation-batch-strip]")
        << stored("automation_batches.json").dump(2) << stored("activity.json").dump(2);
    // The strip may go before the last event is heard: it can wait behind a list being read.
    (void)session->wait_until("return window.__heard.at(-1) === 'done'", 10000);
    EXPECT_EQ(session->execute("return window.__heard").value,
              Json::parse(R"(["waiting","merging","done"])"));
    EXPECT_EQ(session->execute("return window.__shown").value,
              Json::parse(R"(["none","waiting","merging","none"])"));

    // The batch as stored: three members titled by the main recording, one merged video.
    const Json batch = stored("automation_batches.json")[0];
    EXPECT_EQ(batch["status"], "done") << batch.dump(2);
    EXPECT_EQ(batch["profileId"], "juntar");
    EXPECT_EQ(batch["title"], "Partida");
    EXPECT_EQ(batch["folderId"], folder_id);
    EXPECT_TRUE(batch["reason"].is_null()) << batch.dump(2);
    ASSERT_EQ(batch["memberIds"].size(), 3u) << batch.dump(2);
    ASSERT_TRUE(batch["mergedIds"].is_object() && batch["mergedIds"].size() == 1) << batch.dump(2);
    const std::string merged_id = batch["mergedIds"].begin()->get<std::string>();

    // The choice remembered for the main recording.
    const Json memory = stored("extract_memory.json");
    ASSERT_TRUE(memory.is_array() && memory.size() == 1) << memory.dump(2);
    EXPECT_EQ(memory[0]["itemId"], main_id);
    EXPECT_EQ(memory[0]["targets"], Json::array({side_id}));
    EXPECT_EQ(memory[0]["profileId"], "juntar");
    EXPECT_EQ(memory[0]["mode"], "join");
    EXPECT_EQ(memory[0]["grouping"], "all");
    EXPECT_NE(memory[0]["answers"].dump().find("Gol!"), std::string::npos) << memory[0].dump(2);

    // The joined run renamed the merged video; it lasts about as long as its three cuts.
    Json joined_run;
    ASSERT_TRUE(qv::testing::wait_until(
        [&] {
            const Json runs = stored("automation_runs.json");
            if (!runs.is_array()) return false;
            for (const auto& run : runs)
                if (run.value("half", "") == "joined" && run.value("status", "") == "success")
                    joined_run = run;
            return joined_run.is_object();
        },
        60s))
        << stored("automation_runs.json").dump(2);
    EXPECT_EQ(joined_run["batchId"], batch["id"]);
    EXPECT_EQ(joined_run["itemId"], merged_id);
    EXPECT_EQ(joined_run["overrides"]["__currentItem"], merged_id) << joined_run.dump(2);
    // Each cut ran the profile's render half only: the rename waited for the joined video.
    int cut_runs = 0;
    for (const auto& run : stored("automation_runs.json"))
        if (run.value("half", "") == "cut" && run.value("batchId", "") == batch.value("id", "")) {
            ++cut_runs;
            EXPECT_EQ(run["status"], "success") << run.dump(2);
            EXPECT_EQ(run["overrides"].value("txt", ""), "Gol!") << run.dump(2);
        }
    EXPECT_EQ(cut_runs, 3);
    ASSERT_TRUE(
        qv::testing::wait_until([&] { return item(merged_id).value("title", "").ends_with(" unido"); }, 30s))
        << item(merged_id).dump(2);
    // The cuts and the joined video sit in the chosen folder.
    ASSERT_TRUE(
        qv::testing::wait_until([&] { return item(merged_id).value("folderId", Json()) == folder_id; }, 30s))
        << item(merged_id).dump(2);
    for (const auto& member : batch["memberIds"])
        EXPECT_EQ(item(member.get<std::string>()).value("folderId", Json()), folder_id);
    // The renders of the cuts went once joined: the library holds the recordings, the cuts and the
    // joined video.
    ASSERT_TRUE(qv::testing::wait_until([&] { return library_json().size() == 6; }, 30s))
        << library_json().dump(2);
    const Json merged = item(merged_id);
    EXPECT_EQ(merged["status"], "complete");
    EXPECT_TRUE(merged.value("title", "").starts_with("Partida")) << merged.dump();
    double members = 0;
    for (const auto& member : batch["memberIds"]) {
        const double seconds = probed_seconds(member.get<std::string>());
        EXPECT_GT(seconds, 0.4) << item(member.get<std::string>()).dump();
        members += seconds;
    }
    const double joined = probed_seconds(merged_id);
    EXPECT_NEAR(joined, members, 1.0) << "cuts " << cut_ids.dump();
    // A stream copy starts at the key frame before each cut, so each piece may run a little longer.
    const double asked = 4 + std::min(side_seconds, 3.0) - 1;
    EXPECT_GE(joined, asked - 0.5);
    EXPECT_LE(joined, asked + 3 * 3.0);
    screenshot("extract-join-done");

    // After a restart the panel on the main recording chooses the side one again, and the batch stays
    // done.
    start();
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-card-id=\"" + main_id + "\"] [data-action=clip]", kDialog), 60000));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=co-extract-button] .badge')?.textContent === '+1'",
        20000))
        << text_of("[data-testid=co-extract-button]");
    const Json after = stored("automation_batches.json");
    ASSERT_TRUE(after.is_array() && after.size() == 1) << after.dump(2);
    EXPECT_EQ(after[0]["status"], "done");
}

TEST_F(AutomationReviewAppTest, TwoRunsWaitingForAReviewAreAskedOldestFirst) {
    start();
    ASSERT_TRUE(session->wait_until("return !!document.querySelector('.app-frame.home')", 20000));
    // Imported clips whose text card asks for a look before it renders.
    const Json profile{
        {"id", "revisar"},
        {"name", "Revisar"},
        {"context", "upload"},
        {"cards",
         Json::array(
             {Json{{"id", "trigger"}, {"kind", "trigger"}, {"x", 0}, {"y", 0}, {"config", Json::object()}},
              Json{{"id", "txt"}, {"kind", "text"}, {"x", 1}, {"y", 0}, {"config", {{"content", "Olá"}}}}})},
        {"links", Json::array({Json{{"id", "trigger-txt"}, {"from", "trigger"}, {"to", "txt"}}})}};
    ASSERT_FALSE(call("save_automation", {{"profile", profile}}).contains("failed"));
    const fs::path clips = home / "clips";
    fs::create_directories(clips);
    for (const char* name : {"primeiro", "segundo"}) {
        const fs::path file = clips / (std::string(name) + ".mp4");
        qv::testing::make_test_clip(file, {.seconds = 1, .width = 64, .height = 48});
        const Json id = call("start_upload",
                             {{"sourcePath", file.string()}, {"title", name}, {"automationId", "revisar"}});
        ASSERT_TRUE(id.is_string()) << id.dump();
    }

    // Both runs stop before the text card; the older one is asked first, the other waits behind it.
    Json runs;
    ASSERT_TRUE(qv::testing::wait_until(
        [&] {
            runs = stored("automation_runs.json");
            if (!runs.is_array() || runs.size() != 2) return false;
            for (const auto& run : runs)
                if (run.value("status", "") != "waitingReview") return false;
            return true;
        },
        90s))
        << runs.dump(2);
    const bool first_older = runs[0]["createdAt"].get<double>() <= runs[1]["createdAt"].get<double>();
    const Json older = runs[first_older ? 0 : 1], newer = runs[first_older ? 1 : 0];
    const std::string bar = "[data-testid=run-review-dialog] [data-testid=run-review-bar]";
    ASSERT_TRUE(session->wait_until("return document.querySelector('" + bar + "')?.textContent.includes('/ " +
                                        older["itemTitle"].get<std::string>() + "') ?? false",
                                    30000))
        << text_of(bar);
    EXPECT_EQ(text_of("[data-testid=run-review-queue]"), "mais 1 na fila");
    screenshot("run-review-dialog");

    // Confirming untouched marks the run reviewed and nothing else; the newer one comes next and is
    // dismissed.
    ASSERT_TRUE(press("[data-testid=run-review-dialog]", "Confirmar e continuar"));
    ASSERT_TRUE(session->wait_until("return document.querySelector('" + bar + "')?.textContent.includes('/ " +
                                        newer["itemTitle"].get<std::string>() + "') ?? false",
                                    30000))
        << text_of(bar);
    EXPECT_EQ(text_of("[data-testid=run-review-queue]"), "");
    ASSERT_TRUE(press("[data-testid=run-review-dialog]", "Seguir sem automação"));
    ASSERT_TRUE(
        session->wait_until("return !document.querySelector('[data-testid=run-review-dialog]')", 20000));

    auto run_now = [&](const Json& run) {
        for (const auto& entry : stored("automation_runs.json"))
            if (entry.value("id", "") == run.value("id", "")) return entry;
        return Json();
    };
    ASSERT_TRUE(qv::testing::wait_until(
        [&] {
            const std::string status = run_now(older).value("status", "");
            return status == "success" || status == "error";
        },
        120s))
        << run_now(older).dump(2);
    const Json confirmed = run_now(older);
    EXPECT_EQ(confirmed["status"], "success") << confirmed.dump(2);
    EXPECT_EQ(confirmed["overrides"].value("__reviewed", false), true) << confirmed.dump(2);
    for (const auto& [key, value] : confirmed["overrides"].items())
        EXPECT_TRUE(key.starts_with("__")) << "an answer was written: " << key;
    EXPECT_EQ(run_now(newer)["status"], "cancelled") << run_now(newer).dump(2);
}

}  // namespace
}  // namespace qv::e2e
