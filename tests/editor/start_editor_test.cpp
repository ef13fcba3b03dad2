// "start_editor" through the real dispatcher, with the job dispatcher running an editor runner that
// records the job it is handed.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include "support/test_paths.h"

#include "editor/editor_fixture.h"
#include "library/dispatcher.h"
#include "records/parse.h"
#include "runtime/task.h"

namespace qv::editor {
namespace {

using qv::testing::read_test_file;
using qv::testing::write_test_file;

// Adds a source video and short helpers to the command fixture, so that a test spells out just the
// arguments it is about.
class StartEditorTest : public EditorCommandsTest {
  protected:
    // start_editor refuses a source that does not exist, so the clip must be on disk before any
    // start.
    StartEditorTest() { write_test_file(content() / "src" / "clip.mp4", "video"); }

    // The smallest request that is accepted: a title, an existing source and one scene from 0 to 1
    // second. Tests change single keys of it.
    Json minimal(const std::string& title) {
        return {{"title", title},
                {"sourceRel", "src/clip.mp4"},
                {"keyframes", Json::array({plain_keyframe(0, 1)})}};
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed start
    // gives an empty id, so the caller goes on and must cope with it.
    std::string start(Json args) {
        auto answer = call("start_editor", std::move(args));
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }
    // Takes the part of the file name before the slash: "Corte final/Corte final.mp4" gives "Corte
    // final". An unknown id or an item without a file name gives an empty string.
    std::string folder_of(const std::string& id) {
        auto found = item(id);
        return found && found->file_name ? found->file_name->substr(0, found->file_name->find('/')) : "";
    }
};

// The dispatcher with a recording editor runner, for the time of one test.
class RecordingRunner {
  public:
    // The runner is installed before the task starts, so the dispatcher thread cannot pick up a
    // job while the slot is still unset.
    explicit RecordingRunner(ManagedStates& states) : m_states(states) {
        // The lambda keeps a pointer to this object, so it must be out of the global slot before
        // the object goes away. It stores a copy of the job and reports success without rendering
        // anything.
        library::edit_job_runners().editor = [this](const EditorJob& job, library::JobContext& context) {
            std::lock_guard lock(m_mutex);
            m_jobs.emplace_back(context.item_id, job);
            m_changed.notify_all();
            return library::JobOutcome::done({});
        };
        m_task = runtime::LongTask([this](std::stop_token stop) { library::run_dispatcher(m_states, stop); });
    }
    // The order matters. The stop request comes first, then the wake-up, so that a dispatcher
    // waiting for work notices the request. The runner is cleared after the join, when no thread
    // can still be calling it.
    ~RecordingRunner() {
        m_task.request_stop();
        m_states.get<LibraryState>().wake.notify();
        m_task.join();
        library::edit_job_runners().editor = nullptr;
    }
    // The predicate is tested before waiting, so a job recorded earlier is returned at once. The
    // job stays in the list, and a second call gives the same first one. An empty result means
    // that a minute passed without a job.
    std::optional<std::pair<std::string, EditorJob>> wait_for_job() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return !m_jobs.empty(); }))
            return std::nullopt;
        return m_jobs.front();
    }

  private:
    ManagedStates& m_states;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, EditorJob>> m_jobs;
    // Declared last, so the mutex, the condition and the list exist before the thread that uses
    // them.
    runtime::LongTask m_task;
};

// Follows one full request through its three appearances: the change event, the stored item and
// the job given to the runner.
TEST_F(StartEditorTest, QueuesTheCheckedJobForTheRunner) {
    RecordingRunner runner(harness.states);
    write_test_file(data_root() / "audios" / "music.mp3", "mp3");
    const std::string staged = stage("logo bytes");
    Json second = plain_keyframe(5, 9.5);
    // The first row has a weight and two half-width regions side by side. The second leaves the
    // weight out, so the stored job also shows how an absent weight is recorded.
    second["rows"] =
        Json::array({{{"weight", 2},
                      {"regions", Json::array({{{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 1}},
                                               {{"x", 0.5}, {"y", 0}, {"width", 0.5}, {"height", 1}}})}},
                     {{"regions", Json::array({{{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}})}}});
    second["sceneTransition"] = {{"kind", "fade"}, {"duration", 0.5}};
    const Json recipe = {{"style", "bold"}, {"words", {1, 2, 3}}};
    // The title and source are padded to show trimming. The asset names "unused.png", which this
    // test never creates, so the start succeeds through the staged path alone. The master volume
    // of 7 lies above the accepted range.
    Json args = {
        {"title", "  Corte final  "},
        {"sourceRel", " src/clip.mp4 "},
        {"keyframes", Json::array({plain_keyframe(0, 5), second})},
        {"assets", Json::array({{{"file", "unused.png"},
                                 {"kind", "image"},
                                 {"startSeconds", 0},
                                 {"endSeconds", 2},
                                 {"x", 0.1},
                                 {"y", 0.1},
                                 {"width", 0.25},
                                 {"height", 0.25},
                                 {"ephemeralPath", staged}}})},
        {"audios",
         Json::array({{{"file", "music.mp3"}, {"startSeconds", 0}, {"endSeconds", 4}, {"volume", 0.5}}})},
        {"audioRanges", Json::array({{{"startSeconds", 1}, {"endSeconds", 2}, {"volume", 0.25}}})},
        {"audioMasterVolume", 7},
        {"preserveOriginal", true},
        {"captionRecipe", recipe},
        {"chatPending", true},
        {"chatChannels", {"canal"}},
    };
    const std::string id = start(args);

    Json queued;
    // Takes the first change event that contains the new item. The dispatcher is already running,
    // so a later event could show the item in a state past "queued".
    for (auto& [name, payload] : harness.take_events()) {
        if (name != "library://changed") continue;
        for (const auto& entry : payload)
            if (entry.at("id") == id) queued = entry;
        if (!queued.is_null()) break;
    }
    ASSERT_FALSE(queued.is_null());
    EXPECT_EQ(queued.at("title"), "Corte final");
    EXPECT_EQ(queued.at("fileName"), "Corte final/Corte final.mp4");
    EXPECT_EQ(queued.at("type"), "edit");
    EXPECT_EQ(queued.at("status"), "queued");
    EXPECT_EQ(queued.at("chatChannels"), Json::array({"canal"}));
    std::string golden =
        read_test_file(qv::testing::source_dir().string() + "/tests/editor/fixtures/started_edit_job.json");
    // The staged name is random on each run, so the fixture holds a placeholder, whose 8
    // characters are replaced by the real path.
    golden.replace(golden.find("@STAGED@"), 8, staged);
    // A fixture that cannot be parsed becomes null, which fails the comparison instead of passing
    // unnoticed.
    EXPECT_EQ(queued.at("editorJob"), records::parse_json(golden).value_or(Json()));

    EXPECT_EQ(read_test_file(content() / "Corte final" / "caption_recipe.json"), recipe.dump());
    auto handed = runner.wait_for_job();
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->first, id);
    // Checks the item and its job before the next line dereferences both.
    ASSERT_TRUE(item(id) && item(id)->editor_job);
    EXPECT_EQ(handed->second, *item(id)->editor_job);
    // The requested 7 is clamped to 4 before the job is stored and handed over.
    EXPECT_EQ(handed->second.audio_master_volume, 4.0f);
}

// Every case changes the valid request and expects one exact message. The state is checked once,
// after all of them.
TEST_F(StartEditorTest, RefusalsLeaveNoFolderFileOrItem) {
    write_test_file(data_root() / "assets" / "logo.png", "png");
    write_test_file(data_root() / "audios" / "music.mp3", "mp3");
    // This file really exists, so an asset pointing to it is refused for where it lies, not for
    // being absent.
    write_test_file(home / "outside.png", "png");
    // A well-formed staging name in the right folder, but no such file is written.
    const std::string missing_staged =
        (staging() / "asset-0b6a2c1e-9f3d-4a5b-8c7d-112233445566.png").string();
    // Takes the request by value, so the shared base stays unchanged and calls can be nested to
    // alter two keys.
    auto with = [&](Json args, const char* key, Json value) {
        args[key] = std::move(value);
        return args;
    };
    auto scene_with_rows = [](Json rows) {
        Json scene = plain_keyframe(0, 1);
        scene["rows"] = std::move(rows);
        return scene;
    };
    auto region = [](double x, double y, double w, double h) {
        return Json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
    };
    // Starts from a valid full-frame asset. Keys in extra replace the defaults, and an empty
    // object leaves it valid.
    auto asset = [](Json extra) {
        Json a = {{"file", "logo.png"}, {"kind", "image"}, {"startSeconds", 0},
                  {"endSeconds", 1},    {"x", 0},          {"y", 0},
                  {"width", 1},         {"height", 1}};
        if (extra.is_object()) a.update(extra);
        return a;
    };
    const Json base = minimal("Edição");
    const Json detached = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"detached", true}};
    // The first case has a blank title and no keyframes, and the title is reported, which fixes
    // the order of those checks. Numbers in messages start at 1. Regions are counted through the
    // whole scene: two in row 1 make the first of row 2 "região 3". A region from 0.5 with width
    // 0.501 ends at 1.001 and is refused. A scene from -1 to 2 is long enough, so its negative
    // start is what fails. An asset starting and ending at 1 has no length.
    const std::pair<Json, std::string> cases[] = {
        {with(with(base, "title", " \t "), "keyframes", Json::array()), "Título vazio"},
        {with(base, "sourceRel", "  "), "Fonte do editor vazia"},
        {with(base, "keyframes", Json::array()), "Editor sem keyframes"},
        {with(base, "keyframes", {plain_keyframe(0, 0.009)}),
         "Keyframe 1 precisa ter pelo menos 10ms de duração"},
        {with(base, "keyframes", {plain_keyframe(3, 2)}),
         "Keyframe 1 precisa ter pelo menos 10ms de duração"},
        {with(base, "keyframes", {plain_keyframe(-1, 2)}), "Keyframe 1 com tempo negativo"},
        {with(base, "keyframes", {Json{{"startSeconds", 0}, {"endSeconds", 1}}}), "Keyframe 1 sem linhas"},
        {with(base, "keyframes", {scene_with_rows({{{"regions", Json::array()}}})}),
         "Keyframe 1 linha 1 sem regiões"},
        {with(base, "keyframes",
              {plain_keyframe(0, 1),
               scene_with_rows({{{"regions", {region(0, 0, 0.5, 1), region(0.5, 0, 0.5, 1)}}},
                                {{"regions", {region(0, 0, 1, 1.5)}}}})}),
         "Keyframe 2 com região 3 (linha 2, col 1) inválida"},
        {with(base, "keyframes", {scene_with_rows({{{"regions", {region(0.5, 0, 0.501, 1)}}}})}),
         "Keyframe 1 com região 1 (linha 1, col 1) inválida"},
        {with(base, "keyframes", {scene_with_rows({{{"regions", {region(0, 0, 1, 0)}}}})}),
         "Keyframe 1 com região 1 (linha 1, col 1) inválida"},
        {with(base, "keyframes", {scene_with_rows({{{"regions", {detached}}}})}),
         "Keyframe 1 precisa ter pelo menos uma região anexada (não solta)"},
        {with(base, "assets", {asset({{"ephemeralPath", missing_staged}})}),
         "Asset 1 não encontrado: " + missing_staged},
        {with(base, "assets", {asset({{"ephemeralPath", (home / "outside.png").string()}})}),
         "Asset 1 não encontrado: " + (home / "outside.png").string()},
        {with(base, "assets", {asset(Json::object()), asset({{"file", "../../outside.png"}})}),
         "Asset 2 não encontrado: ../../outside.png"},
        {with(base, "assets", {asset({{"startSeconds", 1}})}), "Asset 1 com tempos inválidos"},
        {with(base, "audios", {Json{{"file", "nope.mp3"}, {"startSeconds", 0}, {"endSeconds", 1}}}),
         "Áudio 1 não encontrado: nope.mp3"},
        {with(base, "audios", {Json{{"file", "music.mp3"}, {"startSeconds", 2}, {"endSeconds", 1}}}),
         "Áudio 1 com tempos inválidos"},
        {with(base, "sourceRel", "src/missing.mp4"), "Fonte do editor não encontrada: src/missing.mp4"},
        {with(base, "keyframes", nullptr),
         "invalid args `keyframes` for command `start_editor`: invalid type: null, expected a sequence"},
    };
    for (const auto& [args, text] : cases) {
        auto answer = call("start_editor", args);
        ASSERT_FALSE(answer) << args.dump();
        EXPECT_EQ(answer.error_text(), text);
    }
    // Just the fixture's own "src" is left: no title folder and no library file was written.
    EXPECT_EQ(entries_of(content()), (std::vector<std::string>{"src"}));
    EXPECT_TRUE(library.snapshot_items().empty());
}

TEST_F(StartEditorTest, EdgesThatPass) {
    // No character of this title can be used in a folder name, so the folder falls back to
    // "video", while the item keeps the title as typed.
    Json edges = minimal("???");
    // Exactly 10 ms is accepted; the refusal test uses 0.009.
    edges["keyframes"] = {plain_keyframe(0, 0.01)};
    // The first region ends at 1.0000005 and passes, so the edge check tolerates tiny rounding
    // errors. A detached region is fine as long as an attached one is beside it.
    edges["keyframes"][0]["rows"][0]["regions"] = {
        {{"x", 0.5}, {"y", 0}, {"width", 0.5000005}, {"height", 1}},
        {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"detached", true}}};
    // A null recipe counts as none: the folder stays empty and no caption is pending.
    edges["captionRecipe"] = nullptr;
    // Values below the range are raised to 0.
    edges["audioMasterVolume"] = -1;
    const std::string id = start(edges);
    EXPECT_EQ(folder_of(id), "video");
    EXPECT_EQ(item(id)->title, "???");
    EXPECT_EQ(entries_of(content() / "video"), std::vector<std::string>{});
    EXPECT_FALSE(item(id)->editor_job->caption_pending);
    EXPECT_EQ(item(id)->editor_job->audio_master_volume, 0.0f);

    // Zero and the empty string are still recipes. Both are saved as JSON and mark the caption as
    // pending, so the code must test for null and not for an empty-looking value.
    for (const Json& recipe : {Json(0), Json("")}) {
        Json args = minimal("Receita");
        args["captionRecipe"] = recipe;
        const std::string with_recipe = start(args);
        EXPECT_TRUE(item(with_recipe)->editor_job->caption_pending);
        // Without the key the master volume is 1.
        EXPECT_EQ(item(with_recipe)->editor_job->audio_master_volume, 1.0f);
        EXPECT_EQ(read_test_file(content() / folder_of(with_recipe) / "caption_recipe.json"), recipe.dump());
    }
    // The second start of a title gets "(2)" for both, while the first still exists.
    std::vector<std::pair<std::string, std::string>> titled;
    for (const auto& entry : library.snapshot_items())
        if (entry.title.starts_with("Receita")) titled.emplace_back(entry.title, folder_of(entry.id));
    // The later start is expected first, so this also pins the newest-first order of the snapshot.
    EXPECT_EQ(titled, (std::vector<std::pair<std::string, std::string>>{{"Receita (2)", "Receita (2)"},
                                                                        {"Receita", "Receita"}}));
}

// Choosing a free name and claiming it must act as one step. Otherwise two starts could both find
// "Mesmo" free and share a folder.
TEST_F(StartEditorTest, ConcurrentStartsOfOneTitleGetFoldersOfTheirOwn) {
    std::vector<std::string> ids(8);
    std::vector<std::thread> starters;
    // Each thread writes to its own element. The vector has its full size beforehand, so those
    // references stay valid.
    for (auto& id : ids) starters.emplace_back([&] { id = start(minimal("Mesmo")); });
    // The ids are read after all threads have ended, so they need no lock.
    for (auto& t : starters) t.join();
    std::set<std::string> folders_seen, titles;
    for (const auto& id : ids) {
        folders_seen.insert(folder_of(id));
        titles.insert(item(id)->title);
    }
    EXPECT_EQ(folders_seen.size(), 8u);
    EXPECT_EQ(titles.size(), 8u);
    EXPECT_EQ(entries_of(content()).size(), 10u);  // eight folders, "src" and "library.json"
    // One start gets the plain title; the other seven must get different names.
    EXPECT_EQ(folders_seen.count("Mesmo"), 1u);
}

}  // namespace
}  // namespace qv::editor
