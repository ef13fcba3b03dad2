// The web interface as users run it: in WebKitGTK, inside the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

// Drives the real program through a WebDriver session and checks what its page shows and what
// window.core.invoke answers. A test lays out files under home and data_root(), calls start(),
// then runs JavaScript through session; the two tools-dialog tests start without tools and add
// them later. wait_until polls a script until it gives exactly true, while execute runs one once
// and returns its value. Page state is therefore awaited first and read afterwards. ASSERT guards
// the steps the rest of a test depends on, and EXPECT lets the remaining checks run.
constexpr const char* kHomeShown = "return !!document.querySelector('.app-frame.home')";
constexpr const char* kToolsDialogShown = "return !!document.querySelector('[data-testid=tools-dialog]')";

// Covers both sides of the gate in one test: a first run with an empty tools folder, where the
// dialog must stay, and a second run with the tools in place, where the home view must appear
// without it.
TEST_F(AppTest, TheToolsDialogHoldsThePageUntilTheToolsAreThere) {
    start();
    ASSERT_TRUE(session->wait_until(kToolsDialogShown, 20000))
        << "no tools in the tools folder: the dialog asks";
    // The event is dispatched on the focused element and bubbles, so a handler on the dialog or on
    // the document sees it as it would a key press made there.
    session->execute(
        "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
        "return true");
    // The script is a 300 ms pause: its promise resolves to true, so the first answered poll ends
    // the wait. It gives a dialog that does react to Escape the time to leave the page before the
    // next check looks for it.
    EXPECT_TRUE(session->wait_until("return new Promise(r => setTimeout(() => r(true), 300))", 2000));
    EXPECT_EQ(session->execute(kToolsDialogShown).value, true) << "Escape must not close the tools dialog";

    // Ending the session kills the driver's whole process group, so the first run is over before
    // the tools are written and the second run begins.
    session.reset();
    install_stand_in_tools();
    start();
    ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    // A chain of && yields its last operand when the earlier ones are truthy, so this passes only
    // when ffmpegPinned and ytdlp are truthy and deno is exactly true. A missing field gives
    // undefined and the poll goes on.
    EXPECT_TRUE(session->wait_until(
        "return window.core.invoke('get_dependencies_status').then(s => s.ffmpegPinned && s.ytdlp && s.deno)",
        10000));
    EXPECT_EQ(session->execute(kToolsDialogShown).value, false);
}

TEST_F(AppTest, ToolsPutInTheFolderWhileTheDialogIsOpenShowAsInstalled) {
    start();
    ASSERT_TRUE(session->wait_until(kToolsDialogShown, 20000));
    // Counts the rows by their state attribute. The 3 is the starting point that makes the later
    // change meaningful: all the tools are missing while the dialog is open.
    EXPECT_EQ(session
                  ->execute("return document.querySelectorAll('[data-testid=tools-dialog] "
                            ".tool-row[data-state=notInstalled]').length")
                  .value,
              3);
    // The tools must arrive after the rows were counted and before the click, so that the page's
    // view of the folder is out of date when the button is pressed.
    install_stand_in_tools();
    // Nothing is left to install: the answer comes at once and the rows must follow the folder.
    session->execute(
        "document.querySelector('[data-testid=tools-dialog] .button-primary').click(); return true");
    // The dialog's absence alone would also be true of an empty page, so the home view is awaited
    // as well.
    EXPECT_TRUE(session->wait_until("return !document.querySelector('[data-testid=tools-dialog]')", 10000));
    EXPECT_TRUE(session->wait_until(kHomeShown, 10000));
}

// A home with the tools and the encoder chosen, so no dialog stands in front of it.
void seed_ready_home(const fs::path& data_root) {
    // An ofstream does not create folders, so the data root has to exist before the file is
    // opened. The temporary stream closes at the end of its statement, which puts the settings on
    // disk before a later start() can read them.
    fs::create_directories(data_root);
    std::ofstream(data_root / "config.json") << R"({"encoder":"cpu"})";
}

// Types a link and then a title at once, and checks that whatever the page does with the link
// afterwards leaves the typed title alone.
TEST_F(AppTest, ANameTypedRightAfterPastingALinkIsKept) {
    seed_ready_home(data_root());
    // Saved cookies, so the credentials gate does not stand in front of the dialog.
    fs::create_directories(data_root() / "auth");
    std::ofstream(data_root() / "auth" / "cookies.txt") << "# Netscape HTTP Cookie File\n";
    // Octal 0600 leaves the file readable and writable by its owner only. fs::permissions replaces
    // the existing mode by default, so the umask in force when the file was created has no say.
    fs::permissions(data_root() / "auth" / "cookies.txt", fs::perms(0600));
    install_stand_in_tools();
    start();
    ASSERT_TRUE(session->wait_until(kHomeShown, 20000));
    // The helper's result is a script, and wait_until runs it again every 100 ms until it reports
    // true. A click made before the page is ready to handle it therefore does not fail the test.
    ASSERT_TRUE(session->wait_until(
        click_until_shown(".home-toolbar [data-dialog=newContent]", "[data-testid=content-modal]"), 20000));
    // The second tab is "download".
    ASSERT_TRUE(session->wait_until(click_until_shown("[data-testid=content-modal] [role=tab]:nth-child(2)",
                                                      "[data-testid=download-tab]"),
                                    10000));
    // The name is typed before the link settles, as a quick user does.
    ASSERT_EQ(session->execute(type_into("#download-url", "https://example.com/aula.mp4")).value, true);
    // No wait may come between the two type_into calls: the title has to be entered while the link
    // is still being handled, or the case under test does not arise.
    ASSERT_EQ(session->execute(type_into("[data-testid=clip-list] .clip-row input", "Minha aula")).value,
              true);
    // Waits 1.5 s so that late work on the link has its chance to overwrite the field. Reading the
    // value straight away would pass even if the title were replaced a moment later.
    EXPECT_TRUE(session->wait_until("return new Promise(r => setTimeout(() => r(true), 1500))", 5000));
    EXPECT_EQ(
        session->execute("return document.querySelector('[data-testid=clip-list] .clip-row input').value")
            .value,
        "Minha aula");
}

// Follows an import from start_upload to a complete library item and compares the item with the
// clip it was made from. An empty LC_ALL counts as unset, so LANG decides the locale; a value
// inherited there would override it.
TEST_F(AppTest, AnImportGetsItsThumbnailDurationAndSizeUnderTheUsersLocale) {
    const fs::path source = home / "Passeio.mp4";
    // The numbers here are the expected results below: 8 seconds, 320 by 240. The file's stem,
    // Passeio, gives the folder and thumbnail name, as the title passed to start_upload is empty.
    qv::testing::make_test_clip(source, {.seconds = 8, .width = 320, .height = 240, .rate = 25});
    seed_ready_home(data_root());
    install_stand_in_tools();
    // GTK takes the locale from here; its decimal comma must not reach ffmpeg's arguments.
    start({{"LANG", "pt_BR.UTF-8"}, {"LC_ALL", ""}});
    // The path travels as arguments[0] instead of being spliced into the script, so no character
    // in it needs JavaScript quoting. The answer is the new item's id, which the later scripts
    // look up.
    auto id =
        session->execute("return window.core.invoke('start_upload', {sourcePath: arguments[0], title: ''})",
                         Json::array({source.string()}));
    ASSERT_TRUE(id.value.is_string()) << id.value.dump();
    const std::string find_item =
        "return window.core.invoke('get_library').then(items => items.find(i => i.id === '" +
        id.value.get<std::string>() + "'))";
    // The answer to start_upload comes before the work is done, so the item is polled until its
    // status is complete. some() gives a real boolean, which wait_until requires; find() would
    // give an object and never match.
    ASSERT_TRUE(session->wait_until(
        "return window.core.invoke('get_library').then(items => items.some(i => i.id === '" +
            id.value.get<std::string>() + "' && i.status === 'complete'))",
        30000));
    const Json item = session->execute(find_item).value;
    EXPECT_EQ(item["thumbnailFile"], "Passeio/Passeio.jpg");
    EXPECT_TRUE(fs::exists(data_root() / "content" / "Passeio" / "Passeio.jpg"));
    // The type is asserted first because get<double>() throws on a null or a string, which would
    // hide what the item really held.
    ASSERT_TRUE(item["durationSeconds"].is_number());
    // The tolerance accepts 7.8 to 8.2 seconds, since a container's duration need not equal the
    // requested length exactly.
    EXPECT_NEAR(item["durationSeconds"].get<double>(), 8.0, 0.2);
    EXPECT_EQ(item["width"], 320);
    EXPECT_EQ(item["height"], 240);
}

// Checks the page's content security policy from both directions: its own inline scripts must run,
// while an added inline script and a request to another address must not succeed.
TEST_F(AppTest, ThePageRunsUnderItsOwnPolicy) {
    install_stand_in_tools();
    start();
    // The pre-paint scripts are inline and allowed by their hashes.
    EXPECT_EQ(session->execute("return document.documentElement.getAttribute('data-os')").value, "linux");
    // The promise settles with whichever comes first: the name of the violated directive, or after
    // 2 seconds 'ran' or 'silent'. The listener is added before the script element, since
    // inserting the element is what raises the event.
    auto injected = session->execute(R"JS(
        return new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), {once: true});
          const s = document.createElement('script');
          s.textContent = 'window.__injected = true';
          document.head.appendChild(s);
          setTimeout(() => resolve(window.__injected === true ? 'ran' : 'silent'), 2000);
        });)JS");
    // The prefix also accepts the more specific script-src-elem, which browsers may report for a
    // script element. The string check comes first because get<std::string>() throws on other
    // types.
    EXPECT_TRUE(injected.value.is_string() && injected.value.get<std::string>().starts_with("script-src"))
        << injected.value.dump();
    // Both outcomes are mapped to a string, so the promise fulfils either way and the driver
    // returns a value to compare, not a script error.
    auto remote =
        session->execute("return fetch('http://127.0.0.1:9/x').then(() => 'fetched', e => 'refused')");
    EXPECT_EQ(remote.value, "refused");
}

// The desktop's interface font (GTK's setting, here from its settings file) is the page's, quoted as
// it must be whatever its name holds.
TEST_F(AppTest, ThePageWritesInTheDesktopsInterfaceFont) {
    install_stand_in_tools();
    fs::create_directories(home / "config" / "gtk-3.0");
    // The trailing 11 is the point size and must not reach the page. The name's own quotes must
    // come out escaped: DejaVu "Serif" 11 becomes "DejaVu \"Serif\"" as a CSS string.
    std::ofstream(home / "config" / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-font-name=DejaVu \"Serif\" 11\n";
    start();
    EXPECT_EQ(session->execute("return getComputedStyle(document.documentElement)"
                               ".getPropertyValue('--desktop-font').trim()")
                  .value,
              R"("DejaVu \"Serif\"")");
    // The first check reads the custom property; this one proves that the body really uses it.
    // Only the start is compared, so fallback families may follow.
    const Json family = session->execute("return getComputedStyle(document.body).fontFamily").value;
    EXPECT_TRUE(family.is_string() && family.get<std::string>().starts_with(R"("DejaVu \"Serif\"")"))
        << family.dump();
}

// A change of the list reaches the page as the whole list, with the items that did not change handed
// on as the same objects (their cards need no redraw) and the changed one read anew, however its title
// is written; a removal too.
TEST_F(AppTest, ALibraryChangeReachesThePageWithTheUnchangedItemsKept) {
    // Builds the JSON by hand. The list holds just "[" before the first item, so size() > 1 is
    // false there and a comma goes before b and c only.
    std::string list = "[";
    for (const char* id : {"a", "b", "c"}) {
        qv::testing::write_test_file(data_root() / "content" / (std::string(id) + ".mp4"), "not a video");
        list += std::string(list.size() > 1 ? "," : "") + R"({"id":")" + id + R"(","title":"Item )" + id +
                R"(","fileName":")" + id + R"(.mp4","type":"download","status":"complete",)" +
                R"("date":"2026-05-14T12:00:00+00:00","durationSeconds":1.0,"width":320,"height":240})";
    }
    qv::testing::write_test_file(data_root() / "content" / "library.json", list + "]");
    install_stand_in_tools();
    start();
    // The listener is registered before the first rename, so no event is missed. renamed() polls
    // the newest list every 20 ms, for up to 20 seconds, until the new title shows in it.
    // Comparing with === tests object identity: after b is renamed, a and c must be the same
    // objects as before and b a different one. JSON.stringify then compares the content with what
    // get_library answers.
    const auto result = session->execute(R"JS(
        const tricky = arguments[0];
        const lists = [];
        window.core.listen('library://changed', (list) => lists.push(list));
        const renamed = (id, title) => new Promise((resolve, reject) => {
          const started = performance.now();
          const look = () => {
            const list = lists[lists.length - 1];
            if (list && list.some((item) => item.id === id && item.title === title)) return resolve(list);
            if (performance.now() - started > 20000) return reject(new Error('no list with ' + title));
            setTimeout(look, 20);
          };
          window.core.invoke('rename_item', { id, newTitle: title }).then(look, reject);
        });
        return (async () => {
          const before = await renamed('a', 'Item a renomeado');
          const after = await renamed('b', tricky);
          const stored = await window.core.invoke('get_library');
          const byId = (list, id) => list.find((item) => item.id === id);
          // A removal reaches the page the same way.
          await window.core.invoke('delete_item', { id: 'c' });
          const started = performance.now();
          while (byId(lists[lists.length - 1], 'c') && performance.now() - started < 20000)
            await new Promise((r) => setTimeout(r, 20));
          const removed = lists[lists.length - 1];
          const storedAfterRemoval = await window.core.invoke('get_library');
          return {
            same: JSON.stringify(after) === JSON.stringify(stored),
            removed: JSON.stringify(removed) === JSON.stringify(storedAfterRemoval) && removed.length === 2,
            keptAfterRemoval: byId(removed, 'a') === byId(after, 'a') && byId(removed, 'b') === byId(after, 'b'),
            keptA: byId(after, 'a') === byId(before, 'a'),
            keptC: byId(after, 'c') === byId(before, 'c'),
            newB: byId(after, 'b') !== byId(before, 'b'),
            titleB: byId(after, 'b').title,
          };
        })().catch((error) => 'failed: ' + String(error && error.message || error));)JS",
                                         Json::array({"Aspas \"x\" \\ barra, [colchete] {chave} é ✓"}));
    // A failure inside the script comes back as a 'failed: ...' string, so this check stops the
    // test with that message before the fields are read.
    ASSERT_TRUE(result.value.is_object()) << result.value.dump();
    for (const char* check : {"same", "keptA", "keptC", "newB", "removed", "keptAfterRemoval"})
        EXPECT_EQ(result.value[check], true) << check << ": " << result.value.dump();
    EXPECT_EQ(result.value["titleB"], "Aspas \"x\" \\ barra, [colchete] {chave} é ✓");
}

// A large list asked for right after its event (a rename's) comes by the same address: the answer and
// the page's listeners hold the same items, and after another rename the answer is the renamed list.
TEST_F(AppTest, ALargeListAnsweredByAddressIsTheListTheListenersHold) {
    std::string list = "[";
    // Each entry takes roughly 260 bytes, so 400 of them make about 100 kB of JSON, well past the
    // seventy kilobytes the titles speak of. Fewer items or shorter titles could bring the list
    // under that size.
    for (int i = 0; i < 400; ++i) {
        const std::string id = "item-" + std::to_string(i);
        qv::testing::write_test_file(data_root() / "content" / (id + ".mp4"), "not a video");
        list += std::string(i > 0 ? "," : "") + R"({"id":")" + id + R"(","title":"Item )" + id +
                R"( com um título longo o bastante para que a lista passe de setenta quilobytes","fileName":")" +
                id + R"(.mp4","type":"download","status":"complete","date":"2026-05-14T12:00:00+00:00",)" +
                R"("durationSeconds":1.0,"width":320,"height":240})";
    }
    qv::testing::write_test_file(data_root() / "content" / "library.json", list + "]");
    install_stand_in_tools();
    start();
    // Positions stand for ids here: index 3 is item-3 and index 8 is item-8, the unchanged
    // neighbour of the renamed item-7. The event for the first rename is awaited before
    // get_library is called, so the answer and the last heard list describe the same state. After
    // the second rename nothing is awaited, so the answer itself must already carry the new title.
    const auto result = session->execute(R"JS(
        const lists = [];
        window.core.listen('library://changed', (list) => lists.push(list));
        const until = async (check) => {
          const started = performance.now();
          while (!check()) {
            if (performance.now() - started > 20000) throw new Error('timed out');
            await new Promise((r) => setTimeout(r, 20));
          }
        };
        return (async () => {
          await window.core.invoke('rename_item', { id: 'item-3', newTitle: 'Primeiro' });
          await until(() => lists.length > 0 && lists[lists.length - 1][3].title === 'Primeiro');
          const answered = await window.core.invoke('get_library');
          const heard = lists[lists.length - 1];
          await window.core.invoke('rename_item', { id: 'item-7', newTitle: 'Renomeado' });
          const renamed = await window.core.invoke('get_library');
          return {
            count: answered.length,
            same: JSON.stringify(answered) === JSON.stringify(heard),
            sameObjects: answered.every((item, i) => item === heard[i]),
            renamed: renamed.find((item) => item.id === 'item-7').title,
            keptAfterRename: renamed[8] === answered[8],
          };
        })().catch((error) => 'failed: ' + String(error && error.message || error));)JS");
    ASSERT_TRUE(result.value.is_object()) << result.value.dump();
    EXPECT_EQ(result.value["count"], 400);
    for (const char* check : {"same", "sameObjects", "keptAfterRename"})
        EXPECT_EQ(result.value[check], true) << check << ": " << result.value.dump();
    EXPECT_EQ(result.value["renamed"], "Renomeado");
}

TEST_F(AppTest, ALibraryCardPlaysItsVideoAndSeeks) {
    const fs::path job = data_root() / "content" / "job-1";
    fs::create_directories(job);
    // Both lavfi sources are endless, so -t 10 sets the length. yuv420p is the pixel format H.264
    // decoders commonly support, and faststart moves the index to the front of the file so that
    // playback can begin before the end is read.
    const std::string command =
        "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
        "sine=frequency=440 -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart '" +
        (job / "video.mp4").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // fileName is relative to the content folder, which is how the card finds the clip made above.
    // No config.json is written, so the encoder question appears first and has to be answered.
    std::ofstream(data_root() / "content" / "library.json")
        << R"([{"id":"done","title":"Vídeo pronto","fileName":"job-1/video.mp4","type":"download",)"
        << R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":10.0}])";
    install_stand_in_tools();
    start();

    // A first run asks for the encoder before anything else.
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-testid=encoder-setup] [data-encoder=cpu]')", 20000));
    session->execute(
        "document.querySelector('[data-testid=encoder-setup] [data-encoder=cpu]').click(); return true");
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=encoder-setup]')", 10000));
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-card-id=\"done\"] .play-overlay')", 20000));
    session->execute("document.querySelector('[data-card-id=\"done\"] .play-overlay').click(); return true");
    // Before the metadata is loaded, duration is NaN and the comparison is false, so the poll
    // simply continues. currentTime above 0.2 shows that frames advance, not merely that the file
    // opened. The diagnostic script after << runs only when the wait fails.
    ASSERT_TRUE(
        session->wait_until("const v = document.querySelector('[data-testid=player-dialog] video');"
                            "return !!v && v.currentTime > 0.2 && v.duration > 9",
                            30000))
        << "the card's video did not play: "
        << session
               ->execute(
                   "const v = document.querySelector('[data-testid=player-dialog] video');"
                   "return v ? [v.src, v.currentTime, v.duration, v.paused, v.readyState, v.networkState,"
                   " v.error && v.error.code] : document.body.innerText.slice(0, 500)")
               .value.dump();
    // onseeked is set before currentTime, so the event cannot be missed. Playback may move on
    // around the seek, hence the accepted range of 6.5 to 7.5 seconds.
    auto seeked = session->execute(R"JS(
        const v = document.querySelector('[data-testid=player-dialog] video');
        return new Promise((resolve) => { v.onseeked = () => resolve(v.currentTime); v.currentTime = 7; });)JS");
    ASSERT_TRUE(seeked.value.is_number()) << seeked.value.dump();
    EXPECT_NEAR(seeked.value.get<double>(), 7.0, 0.5);
}

}  // namespace
}  // namespace qv::e2e
