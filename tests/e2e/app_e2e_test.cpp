// The real program under Xvfb and a private D-Bus session, driven through WebKitWebDriver.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include "support/test_paths.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/app_fixture.h"
#include "e2e/webdriver.h"
#include "support/minisign_key.h"
#include "support/stub_server.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

// Serves one fixed page on 127.0.0.1, like the local embed server does.
class LoopbackPage {
  public:
    // Port 0, left by the zeroed address, lets the kernel pick a free port, and getsockname reads
    // that choice back for url(). The socket is listening before the thread starts, so a
    // connection made right after construction waits in the backlog instead of being refused.
    LoopbackPage() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_fd, 8);
        // The thread takes the descriptor by value rather than `this`, so it touches no member of
        // the object while it runs.
        m_thread = std::jthread([fd = m_fd](std::stop_token stop) {
            while (!stop.stop_requested()) {
                int client = accept(fd, nullptr, nullptr);
                // This is also the way out of a blocked wait: once the destructor shuts the socket
                // down, accept fails and the thread returns.
                if (client < 0) return;
                char buffer[4096];
                // The request is read but not looked at, so any path gets the same page. That lets
                // a test add a path such as "clicked" to tell two addresses apart.
                [[maybe_unused]] auto got = read(client, buffer, sizeof buffer);
                std::string body = "<!doctype html><html><body><p id='remote'>remote</p></body></html>";
                // The length is taken from the body itself, so the two cannot drift apart when the
                // page is edited. One answer is sent per connection, which "Connection: close"
                // announces.
                std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
                [[maybe_unused]] auto sent = write(client, answer.data(), answer.size());
                close(client);
            }
        });
    }
    // A stop request alone does not wake a thread blocked in accept; the shutdown does. The thread
    // is joined after this body, when the members are destroyed, so the socket must be shut down
    // here or the join would wait forever.
    ~LoopbackPage() {
        m_thread.request_stop();
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

  private:
    int m_fd = -1;
    int m_port = 0;
    // Declared last, so it is destroyed, and thereby joined, before the other members.
    std::jthread m_thread;
};

// A stand-in default browser for `scheme` addresses that appends each address it is given to the file
// it answers.
fs::path install_stand_in_browser(const fs::path& home, const std::string& scheme) {
    // The files go where app_environment() points XDG_DATA_HOME and XDG_CONFIG_HOME, so `home`
    // must be the fixture's own. Both tests that use this call it before start(), so the handler
    // is in place when the program launches. The returned file does not exist until a first
    // address is opened.
    fs::path handled = home / "opened.txt";
    fs::create_directories(home / "data" / "applications");
    fs::create_directories(home / "config");
    // In the Exec line the word after the quoted script becomes $0 and the address in %u becomes
    // $1. Appending with >> gives one line per opened address, so a test can count them. The
    // unnamed stream closes at the end of the statement, which flushes the file.
    std::ofstream(home / "data" / "applications" / "qv-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=/bin/sh -c 'echo \"$1\" >> "
        << handled.string() << "' sh %u\nMimeType=x-scheme-handler/" << scheme << ";\n";
    // The desktop entry only says it can handle the scheme; this list makes it the default for it.
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/" << scheme << "=qv-test-browser.desktop\n";
    return handled;
}

TEST_F(AppTest, MainWindowAnswersCommandsAndEvents) {
    start();
    auto rect = session->request("GET", "/window/rect").value;
    EXPECT_EQ(rect["width"], 1280);
    EXPECT_EQ(rect["height"], 800);

    EXPECT_EQ(session->execute("return window.core.invoke('get_app_version')").value, "1.31.2");
    // The name is misspelt on purpose: an unknown command must reject its promise with a readable
    // text. The catch turns that rejection into a plain value, so it can be compared like any
    // other answer.
    EXPECT_EQ(
        session->execute("return window.core.invoke('get_app_versio').catch(e => 'rejected: ' + e)").value,
        "rejected: Command get_app_versio not found");
    EXPECT_EQ(session->execute("return window.core.invoke('get_backend_status')").value,
              Json({{"connected", true}}));
    // Polled, because the page may show the status some time after the document is complete.
    // Values in dataset are text, hence the comparison with 'true' in quotes.
    EXPECT_TRUE(
        session->wait_until("const e = document.querySelector('[data-testid=backend-status]'); return !!e && "
                            "e.dataset.connected === 'true'",
                            10000));

    // An event emitted by a page reaches every window's listeners, the sender's too.
    auto echoed = session->execute(
        "return new Promise(resolve => { const stop = window.core.listen('test://ping', p => { stop(); "
        "resolve(p); });"
        " window.core.emit('test://ping', {n: 7}); })");
    // The listener is registered before the emit in the same script, so the event cannot slip past
    // it. It removes itself on the first event and leaves nothing behind for later scripts.
    EXPECT_EQ(echoed.value, Json({{"n", 7}}));

    // Many calls in flight at once are each answered exactly once.
    auto many = session->execute(
        "return Promise.all(Array.from({length: 50}, () => window.core.invoke('get_app_version')))"
        ".then(all => all.every(v => v === '1.31.2') && all.length)");
    // The script yields the array's length only if all the answers match, and false otherwise, so
    // 50 proves both the count and the contents.
    EXPECT_EQ(many.value, 50);

    // Two asynchronous calls made at once are both answered.
    auto both = session->execute(
        "return Promise.all([window.core.invoke('updater_release_notes'), "
        "window.core.invoke('updater_release_notes')])");
    // Promise.all settles with a list only when both calls are answered, so one lost reply would
    // show up as a missing result rather than as two nulls.
    EXPECT_EQ(both.value, Json::array({nullptr, nullptr}));
}

// Another origin never loads in the program's windows: it would get the bridge and the media address
// with its token. A followed link goes to the system's browser instead.
TEST_F(AppTest, ForeignPagesNeverLoadInTheAppsWindows) {
    const fs::path handled = install_stand_in_browser(home, "http");
    LoopbackPage page;
    start();

    // The move is put off to a timer so that the script can return its answer first; changing the
    // address directly could tear down the page the driver is waiting on.
    session->execute("setTimeout(() => { location.href = arguments[0]; }, 0); return true",
                     Json::array({page.url()}));
    // A fixed wait, since the expected outcome is that nothing changes and there is no event to
    // poll for.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Two separate signs are checked: the address is still the program's own, and the element with
    // id 'remote', which LoopbackPage puts in its body, is absent.
    auto where = session->execute(
        "return [location.href.startsWith('app://localhost/'), "
        "!!document.getElementById('remote')]");
    EXPECT_EQ(where.value, Json::array({true, false})) << "the foreign page was shown";
    EXPECT_EQ(session->execute("return window.core.invoke('get_app_version')").value, "1.31.2")
        << "the program's page keeps its bridge";

    // The added "clicked" sets this address apart from the one tried above. The loop below
    // compares the first line of the file, so if the earlier scripted move had also been handed to
    // the browser, that line would be the bare address and the test would fail.
    session->execute(
        "const a = document.createElement('a'); a.href = arguments[0]; a.textContent = 'x';"
        "document.body.appendChild(a); a.click(); a.remove(); return true",
        Json::array({page.url() + "clicked"}));
    bool opened = false;
    // Up to 50 tries, 100 ms apart, give the browser about five seconds. The file is reopened on
    // each pass because it may not exist yet.
    for (int i = 0; i < 50 && !opened; ++i) {
        std::ifstream in(handled);
        std::string line;
        opened = std::getline(in, line) && line == page.url() + "clicked";
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(opened) << "the followed link did not reach the browser";
    EXPECT_EQ(session->execute("return location.href.startsWith('app://localhost/')").value, true);
}

// A message nested beyond the records' limit is refused before any copy of it, from any page, and
// nothing is stored.
TEST_F(AppTest, DeeplyNestedMessagesAreRefusedWhole) {
    start();
    // deep(3) gives '[[[]]]'. The text is posted straight to the message handler instead of
    // through window.core.invoke, so the test controls exactly what arrives, and the reply is
    // parsed here because it comes back as JSON text.
    const std::string post =
        "const deep = (n) => '['.repeat(n) + ']'.repeat(n);"
        "return window.webkit.messageHandlers.bridge.postMessage("
        "  '{\"op\":\"invoke\",\"cmd\":\"' + arguments[0] + '\",\"args\":{\"model\":' + deep(arguments[1]) +"
        "  ',\"style\":' + deep(arguments[1]) + '}}').then(text => JSON.parse(text))";
    // The same nesting is sent twice, as model and as style, which makes 400,000 brackets in all.
    // The command is one the other tests call without arguments, so the refusal must come from the
    // message's shape and not from the command.
    auto deep = session->execute(post, Json::array({"get_app_version", 100000}));
    EXPECT_EQ(deep.value, Json({{"error", "Mensagem recusada: aninhada em mais de 128 níveis"}}));
    // A command that would save settings gets the same refusal, and the missing caption.json below
    // shows that it had no effect on disk.
    auto prefs = session->execute(post, Json::array({"set_caption_prefs", 10000}));
    EXPECT_EQ(prefs.value, Json({{"error", "Mensagem recusada: aninhada em mais de 128 níveis"}}));
    EXPECT_FALSE(fs::exists(data_root() / "caption.json"));
    EXPECT_EQ(session->execute("return window.core.invoke('get_app_version')").value, "1.31.2")
        << "the core still answers";
}

TEST_F(AppTest, ClosingMainKillsTheRunningJobAndEndsTheProcess) {
    start({{"QV_AUTOMATION_STAND_IN_JOB", "1"}});
    std::vector<pid_t> jobs;
    for (int i = 0; i < 50 && jobs.empty(); ++i) {
        jobs = find_processes("/bin/sleep", home_entry());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Asserted rather than expected, because jobs[0] is read right after and an empty list must
    // end the test here.
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(getpgid(jobs[0]), jobs[0]) << "the job leads its own process group";
    auto apps = find_processes(binary, home_entry());
    ASSERT_EQ(apps.size(), 1u);

    // The script returns at once and the session is not used again, since its window is going
    // away. From here on the test watches the processes themselves.
    session->execute("window.core.shell('window|close'); return true");
    bool ended = false;
    // Waits up to about ten seconds for both to be gone. They are then checked one by one, so a
    // failure says which of the two outlived the window.
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = process_gone(jobs[0]) && process_gone(apps[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(process_gone(jobs[0])) << "the running job was not killed";
    EXPECT_TRUE(process_gone(apps[0])) << "the program did not end with its last window";
}

TEST_F(AppTest, LinksAndDialogsGoThroughTheShell) {
    const fs::path handled = install_stand_in_browser(home, "https");
    start();

    // The markup travels as a script argument, so its quotes need no escaping. The result is true
    // when the click left the page's address unchanged.
    auto click = [&](const std::string& html) {
        return session->execute(
            "const holder = document.createElement('div'); holder.innerHTML = arguments[0];"
            "document.body.appendChild(holder); const a = holder.querySelector('a');"
            "const before = location.href; a.click(); holder.remove(); return before === location.href;",
            Json::array({html}));
    };
    EXPECT_EQ(click("<a href='https://example.com/page' target='_blank'>x</a>").value, true);
    bool opened = false;
    for (int i = 0; i < 50 && !opened; ++i) {
        std::ifstream in(handled);
        std::string line;
        opened = std::getline(in, line) && line == "https://example.com/page";
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(opened) << "the https link did not reach the default handler";
    // A file: link is not taken over (it is left to the page and goes nowhere in a new window).
    click("<a href='file:///etc/hostname' target='_blank'>x</a>");
    // Gives a wrongly forwarded address time to reach the file before the lines are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ifstream in(handled);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    // The one line is the https address from above; a second would mean that the file: link was
    // handed over too.
    EXPECT_EQ(lines, 1);

    // A dialog that blocked the page would hold up the script until someone answered it, so
    // returning within a second shows that alert does not wait.
    EXPECT_EQ(
        session->execute("const t = performance.now(); alert('oi'); return performance.now() - t < 1000")
            .value,
        true);
    // The browser's own confirm returns a boolean, while this one returns a promise. Page code
    // must await it, because a promise tested directly counts as true whatever the user picks.
    EXPECT_EQ(session->execute("return window.confirm('Continuar?') instanceof Promise").value, true);
}

TEST_F(AppTest, MediaOfTheContentFolderPlaysAndSeeks) {
    fs::path item = home / "data" / "QuorVantoSoftware" / "content" / "item";
    fs::create_directories(item);
    fs::path video = item / "clip.mp4";
    // Ten seconds of test picture and tone, made on the spot. The length matters: the checks below
    // expect a duration of 10 and seek to second 7. The faststart flag moves the index to the
    // front of the file.
    std::string command =
        "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
        "sine=frequency=440 -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart '" +
        video.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The file really exists in this test, so the 403 answers at the end are refusals and not the
    // result of a missing file.
    std::ofstream(home / "data" / "QuorVantoSoftware" / "auth.json") << "{}";
    start();

    // The seek handler is set before currentTime is changed, so its event cannot be missed.
    // Success resolves with a list and a media error with a text, which is why the assertion below
    // checks for an array and prints what came instead.
    auto played = session
                      ->execute(R"JS(
        const v = document.createElement('video');
        v.muted = true;
        v.src = window.core.fileUrl(arguments[0]);
        document.body.appendChild(v);
        return new Promise((resolve) => {
          v.onerror = () => resolve('error ' + (v.error && v.error.code));
          v.onloadedmetadata = () => { v.onseeked = () => resolve([v.duration, v.currentTime]); v.currentTime = 7; };
        });)JS",
                                Json::array({video.string()}))
                      .value;
    ASSERT_TRUE(played.is_array()) << played.dump();
    EXPECT_NEAR(played[0].get<double>(), 10.0, 0.1);
    EXPECT_NEAR(played[1].get<double>(), 7.0, 0.1);

    // Both ends of a byte range are included, so 0-99 is 100 bytes. A partial answer carries
    // status 206 and names the full size after the slash.
    auto ranged = session->execute(
        "return fetch(window.core.fileUrl(arguments[0]), {headers: {Range: 'bytes=0-99'}})"
        ".then(r => r.arrayBuffer().then(b => [r.status, b.byteLength, r.headers.get('Content-Range')]))",
        Json::array({video.string()}));
    ASSERT_TRUE(ranged.value.is_array()) << ranged.value.dump();
    EXPECT_EQ(ranged.value[0], 206);
    EXPECT_EQ(ranged.value[1], 100);
    EXPECT_EQ(ranged.value[2], "bytes 0-99/" + std::to_string(fs::file_size(video)));

    // Yields the HTTP status, or 'failed' when the fetch itself is rejected, so a refusal with a
    // status is told apart from a request that got no answer.
    auto status_of = [&](const std::string& path) {
        return session
            ->execute("return fetch(window.core.fileUrl(arguments[0])).then(r => r.status, () => 'failed')",
                      Json::array({path}))
            .value;
    };
    EXPECT_EQ(status_of("/etc/hostname"), 403);
    // Two steps up from content/item lead to the data root, so this is the same auth.json as in
    // the next line, reached by climbing out of a served folder.
    EXPECT_EQ(status_of((item / ".." / ".." / "auth.json").string()), 403);
    EXPECT_EQ(status_of((home / "data" / "QuorVantoSoftware" / "auth.json").string()), 403);
}

TEST_F(AppTest, FolderDirectoriesAreServedButNeverTheProgramsSecrets) {
    const fs::path root = home / "data" / "QuorVantoSoftware";
    const fs::path stored_dir = home / "Midia";
    fs::create_directories(stored_dir);
    std::ofstream(stored_dir / "a.txt") << "stored";
    std::ofstream(root / "auth.json") << "{}";
    // An old "folders.json" may name the data root itself: it is never opened to the web view.
    fs::create_directories(root / "content");
    // Two stored folders: fld-1 lies outside the data root and must be served, while fld-2 is the
    // data root itself. The list is written before start(), so the program finds it at launch.
    Json stored = Json::array();
    for (const auto& [id, dir] : {std::pair{"fld-1", stored_dir}, std::pair{"fld-2", root}})
        stored.push_back({{"id", id},
                          {"name", "N"},
                          {"color", "c"},
                          {"icon", "i"},
                          {"createdAt", "t"},
                          {"customPath", dir.string()}});
    std::ofstream(root / "content" / "folders.json") << stored.dump();
    start();

    auto status_of = [&](const fs::path& path) {
        return session
            ->execute("return fetch(window.core.fileUrl(arguments[0])).then(r => r.status, () => 'failed')",
                      Json::array({path.string()}))
            .value;
    };
    EXPECT_EQ(status_of(stored_dir / "a.txt"), 200);
    EXPECT_EQ(status_of(root / "auth.json"), 403);

    // A folder created now is served at once; one that would open the secrets is refused.
    const fs::path created = home / "Novos";
    // The test does not create this folder itself, and opening a file for writing does not create
    // directories. The b.txt written below can therefore only be there if the command made the
    // folder.
    auto answer = session->execute(
        "return window.core.invoke('create_folder', {args: {name: 'Novos', color: 'c', icon: 'i', "
        "customPath: "
        "arguments[0]}}).then(f => f.customPath, e => 'rejected: ' + e)",
        Json::array({created.string()}));
    EXPECT_EQ(answer.value, created.string());
    std::ofstream(created / "b.txt") << "new";
    EXPECT_EQ(status_of(created / "b.txt"), 200);
    // This path lies inside the data root. The second handler turns the refusal into text, so an
    // accepted folder would show up as its path instead.
    auto refused = session->execute(
        "return window.core.invoke('create_folder', {args: {name: 'X', color: 'c', icon: 'i', customPath: "
        "arguments[0]}}).then(f => f.customPath, e => 'rejected: ' + e)",
        Json::array({(root / "auth").string()}));
    EXPECT_EQ(refused.value, "rejected: Essa é a pasta interna do programa. Escolha outro local.");
}

TEST_F(AppTest, SignedUpdateInstallsAndRestartsIntoTheNewVersion) {
    if (!fs::exists("/usr/bin/minisign")) GTEST_SKIP() << "minisign is not installed";
    // The program is copied, since the update replaces the file it runs from.
    fs::path installed = home / "app" / "quorvanto";
    fs::create_directories(installed.parent_path());
    fs::copy_file(binary, installed);
    // start() launches whatever `binary` names, so from here on the copy runs. SetUp sets it
    // afresh for the next test.
    binary = installed.string();

    testing::MinisignKey key(home / "key");
    fs::path marker = home / "new-version-started";
    // The "new version" is a shell script that writes its arguments to the marker, so the test
    // sees both that it was started and how.
    std::string new_version = "#!/bin/sh\necho \"$@\" > " + marker.string() + "\n";
    std::string broken = new_version;
    // Flips one bit of one character: the 'n' of "#!/bin/sh" becomes 'o'. The length stays the
    // same, so size alone cannot give the change away.
    broken[5] ^= 1;
    testing::StubServer service;
    service.on("GET", "/package", testing::StubResponse::text(200, new_version, "application/octet-stream"));
    service.on("GET", "/broken", testing::StubResponse::text(200, broken, "application/octet-stream"));
    // Both offers carry a signature over the intact package, so the one pointing at /broken must
    // fail the check and the one pointing at /package must pass it.
    auto offer = [&](const std::string& path) {
        return testing::StubResponse::json(200, Json{{"version", "1.32.0"},
                                                     {"url", service.url(path)},
                                                     {"signature", key.sign_release(new_version, "1.32.0")}}
                                                    .dump());
    };
    service.on("GET", "/api/updates/linux-x86_64-bin/1.31.2", offer("/broken"));
    // Passing QV_SERVICE_URLS replaces the fixture's whole closed-port list, not just its account
    // entry. The public key belongs to the key pair made above, without which the test's own
    // signatures would not verify.
    start({{"QV_SERVICE_URLS", Json{{"account", service.base_url()}}.dump()},
           {"QV_UPDATER_PUBKEY", testing::base64(key.public_key())}});

    // Installing is tried only after the program itself reports the update as available.
    ASSERT_TRUE(
        session->wait_until("return window.core.invoke('updater_get_state').then(s => s.status === "
                            "'available' && s.blockAtLaunch)",
                            10000));
    auto refused =
        session->execute("return window.core.invoke('updater_install').catch(e => 'rejected: ' + e)").value;
    EXPECT_EQ(refused, "rejected: Assinatura inválida: o pacote não confere com a assinatura");
    // After a failed install the offered version is still known and the progress is cleared, which
    // leaves room for the second try below.
    auto state = session->execute("return window.core.invoke('updater_get_state')").value;
    EXPECT_EQ(state["status"], "error");
    EXPECT_EQ(state["availableVersion"], "1.32.0");
    EXPECT_EQ(state["progress"], nullptr);
    // Compared with the build folder's program, because `binary` now names the copy. The script is
    // far shorter, so a replaced file would show in its size.
    EXPECT_EQ(fs::file_size(installed), fs::file_size(qv::testing::build_dir().string() + "/quorvanto"))
        << "nothing installed";

    service.on("GET", "/api/updates/linux-x86_64-bin/1.31.2", offer("/package"));
    // The promise is not awaited: a successful install restarts the program, and the page that
    // would get the answer goes with it.
    session->execute("window.core.invoke('updater_install'); return true");
    // The marker is whole once its line ends: the shell creates the file before it writes to it.
    bool restarted = false;
    for (int i = 0; i < 100 && !restarted; ++i) {
        std::ifstream partial(marker);
        std::string text((std::istreambuf_iterator<char>(partial)), {});
        restarted = text.find('\n') != std::string::npos;
        if (!restarted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(restarted) << "the new version did not start";
    std::ifstream in(marker);
    std::string arguments;
    std::getline(in, arguments);
    // An exact match, so a lost argument or an extra one fails the test.
    EXPECT_EQ(arguments, "--automation");
}

}  // namespace
}  // namespace qv::e2e
